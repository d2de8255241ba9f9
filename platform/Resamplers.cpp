#include "platform/Resamplers.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

double LanczosKernel3(double x) {
    constexpr double radius = 3.0;
    x = std::fabs(x);
    if (x < 1e-12) return 1.0;
    if (x >= radius) return 0.0;
    double px = std::numbers::pi * x;
    return radius * std::sin(px) * std::sin(px / radius) / (px * px);
}

namespace {

// Weights are integers scaled by 2^14 so that a tap product of a byte and a
// weight, summed over the widest kernel, fits a 32-bit accumulator with room
// for the negative lobes.
constexpr int WeightBits = 14;
constexpr int WeightOne = 1 << WeightBits;

// For every target index, the first source index and its run of weights.
struct Contributions {
    std::vector<int> first;
    std::vector<int> count;
    std::vector<int> offset; // into weights
    std::vector<int32_t> weights;
};

Contributions contributions(int sourceSize, int targetSize) {
    Contributions c;
    c.first.resize(targetSize);
    c.count.resize(targetSize);
    c.offset.resize(targetSize);
    double factor = double(sourceSize) / targetSize;
    double stretch = std::max(factor, 1.0); // kernel widened when reducing
    double support = 3.0 * stretch;
    std::vector<double> w;
    for (int i = 0; i < targetSize; ++i) {
        double centre = (i + 0.5) * factor; // in source pixel edges
        int lo = std::max(0, int(std::floor(centre - support)));
        int hi = std::min(sourceSize - 1, int(std::ceil(centre + support)));
        w.clear();
        double sum = 0;
        for (int s = lo; s <= hi; ++s) {
            double v = LanczosKernel3((s + 0.5 - centre) / stretch);
            w.push_back(v);
            sum += v;
        }
        // Trim zero taps at both ends so loops do no dead work.
        int a = 0, b = int(w.size());
        while (a < b && w[a] == 0)
            ++a;
        while (b > a && w[b - 1] == 0)
            --b;
        if (a == b || sum == 0) { // a degenerate kernel: nearest source pixel
            int s = std::clamp(int(centre), 0, sourceSize - 1);
            c.first[i] = s;
            c.count[i] = 1;
            c.offset[i] = int(c.weights.size());
            c.weights.push_back(WeightOne);
            continue;
        }
        c.first[i] = lo + a;
        c.count[i] = b - a;
        c.offset[i] = int(c.weights.size());
        // Rounded weights are corrected on the largest tap so that they sum
        // to exactly one: flat areas come out unchanged.
        int32_t total = 0;
        int largest = a;
        for (int k = a; k < b; ++k) {
            int32_t q = int32_t(std::lround(w[k] / sum * WeightOne));
            c.weights.push_back(q);
            total += q;
            if (w[k] > w[largest]) largest = k;
        }
        c.weights[c.offset[i] + (largest - a)] += WeightOne - total;
    }
    return c;
}

inline uint8_t clampByte(int32_t v) {
    v = (v + (WeightOne / 2)) >> WeightBits;
    return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v));
}

} // namespace

void ResampleLanczos(const TRasterImage& source, TRasterImage& target) {
    if (source.Empty() || target.Empty()) return;
    const int sw = source.Width(), sh = source.Height();
    const int tw = target.Width(), th = target.Height();
    const Contributions cx = contributions(sw, tw);
    const Contributions cy = contributions(sh, th);

    // Only the source rows some target row reads are filtered horizontally.
    const int rowFirst = cy.first.front();
    const int rowLast = cy.first.back() + cy.count.back() - 1;
    const int rows = rowLast - rowFirst + 1;

    // Horizontal pass: source rows to rows of target width, 4 bytes a pixel
    // in the B, G, R, A order of memory.
    std::vector<uint8_t> middle(size_t(rows) * size_t(tw) * 4);
    for (int y = 0; y < rows; ++y) {
        const auto* in = reinterpret_cast<const uint8_t*>(source.Scanline(rowFirst + y));
        uint8_t* out = middle.data() + size_t(y) * size_t(tw) * 4;
        for (int x = 0; x < tw; ++x) {
            const int32_t* w = cx.weights.data() + cx.offset[x];
            const uint8_t* p = in + size_t(cx.first[x]) * 4;
            int32_t b = 0, g = 0, r = 0, a = 0;
            for (int k = 0, n = cx.count[x]; k < n; ++k, p += 4) {
                b += w[k] * p[0];
                g += w[k] * p[1];
                r += w[k] * p[2];
                a += w[k] * p[3];
            }
            out[4 * x] = clampByte(b);
            out[4 * x + 1] = clampByte(g);
            out[4 * x + 2] = clampByte(r);
            out[4 * x + 3] = clampByte(a);
        }
    }

    // Vertical pass: each target row accumulates its weighted middle rows,
    // walked in memory order.
    const size_t rowBytes = size_t(tw) * 4;
    std::vector<int32_t> sum(rowBytes);
    for (int y = 0; y < th; ++y) {
        std::fill(sum.begin(), sum.end(), 0);
        const int32_t* w = cy.weights.data() + cy.offset[y];
        for (int k = 0, n = cy.count[y]; k < n; ++k) {
            const uint8_t* row = middle.data() + size_t(cy.first[y] + k - rowFirst) * rowBytes;
            const int32_t wk = w[k];
            for (size_t i = 0; i < rowBytes; ++i)
                sum[i] += wk * row[i];
        }
        auto* out = reinterpret_cast<uint8_t*>(target.Scanline(y));
        for (size_t i = 0; i < rowBytes; ++i)
            out[i] = clampByte(sum[i]);
    }
    target.SetHasAlpha(source.HasAlpha());
}
