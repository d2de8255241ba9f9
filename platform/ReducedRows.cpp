/*
 * Shrinks a picture by an integer factor k while a decoder delivers its rows, averaging each k by
 * k block into one pixel per channel with rounding. The constructor sizes the result and its
 * bookkeeping, and Row and Uniform feed rows. In TopDown and BottomUp order, sums_ gathers one
 * block row until all its rows have come, and flushBlock then writes it. Interlaced averages only
 * across the first row given per block. Finish fills reduced rows nothing reached, and
 * ReductionAtLeast and ReductionAtMost pick k.
 */
#include "platform/ReducedRows.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Example: 1000 by 800 with at least 100 by 100 gives min(10, 8) = 8; a zero minimum counts as 1.
int64_t ReductionAtLeast(int64_t width, int64_t height, int64_t minWidth, int64_t minHeight) {
    const int64_t k = std::min(width / std::max<int64_t>(minWidth, 1),
                               height / std::max<int64_t>(minHeight, 1));
    return std::clamp<int64_t>(k, 1, MaxReduction);
}

int64_t ReductionAtMost(int64_t width, int64_t height, int64_t maxPixels) {
    maxPixels = std::max<int64_t>(maxPixels, 1);
    // From below the exact factor, upwards while the rounded-up sides keep
    // the result too large (a few steps but for long thin pictures).
    int64_t k = std::max<int64_t>(
        1, int64_t(std::floor(std::sqrt(double(width) * double(height) / double(maxPixels)))));
    // Example: 100000 by 1 within 10 pixels starts at floor(sqrt(10000)) = 100, whose 1000 by 1
    // result is too large, and climbs to 10000.
    while (k < MaxReduction && ((width + k - 1) / k) * ((height + k - 1) / k) > maxPixels)
        ++k;
    return std::min(k, MaxReduction);
}

TReducedRows::TReducedRows(int64_t width, int64_t height, int64_t k, TOrder order,
                           TRasterImage* target)
    : width_(width), height_(height), k_(std::clamp<int64_t>(k, 1, MaxReduction)), order_(order),
      result_(target ? *target : own_) {
    CheckImageSize(width, height);
    // Example: width 10 with k = 4 gives 3 columns, the last averaging only 2 pixels (colsOf).
    const int64_t outWidth = (width + k_ - 1) / k_, outHeight = (height + k_ - 1) / k_;
    result_.SetSize(int(outWidth), int(outHeight));
    given_.assign(size_t(outHeight), false);
    if (k_ > 1 && order_ != TOrder::Interlaced) sums_.assign(size_t(outWidth) * 4, 0);
}

int64_t TReducedRows::rowsOf(int64_t block) const {
    // The last block is shorter: height 10, k 4, block 2 holds min(4, 2) = 2 rows.
    return std::min(k_, height_ - block * k_);
}

int64_t TReducedRows::colsOf(int64_t x) const {
    return std::min(k_, width_ - x * k_);
}

void TReducedRows::Row(int64_t y, const uint32_t* pixels) {
    if (y < 0 || y >= height_) return;
    const int64_t outWidth = result_.Width();
    if (k_ == 1) {
        std::memcpy(result_.Scanline(int(y)), pixels, size_t(width_) * 4);
        given_[size_t(y)] = true;
        return;
    }
    const int64_t b = y / k_;
    if (order_ == TOrder::Interlaced) {
        // Only the first row given for a block counts; later ones for it are dropped.
        if (given_[size_t(b)]) return;
        uint32_t* out = result_.Scanline(int(b));
        for (int64_t x = 0; x < outWidth; ++x) {
            const int64_t n = colsOf(x);
            uint32_t s[4] = {};
            for (int64_t i = 0; i < n; ++i) {
                const uint32_t px = pixels[x * k_ + i];
                for (int c = 0; c < 4; ++c)
                    s[c] += (px >> (8 * c)) & 0xFF;
            }
            uint32_t v = 0;
            for (int c = 0; c < 4; ++c)
                v |= uint32_t((s[c] + n / 2) / n) << (8 * c);
            out[x] = v;
        }
        given_[size_t(b)] = true;
        return;
    }
    // Moving to another block discards the sums of one left unfinished.
    if (b != block_) {
        block_ = b;
        rowsIn_ = 0;
        std::fill(sums_.begin(), sums_.end(), 0);
    }
    uint32_t* s = sums_.data();
    for (int64_t x = 0; x < outWidth; ++x, s += 4) {
        const uint32_t* p = pixels + x * k_;
        const int64_t n = colsOf(x);
        for (int64_t i = 0; i < n; ++i) {
            s[0] += p[i] & 0xFF;
            s[1] += (p[i] >> 8) & 0xFF;
            s[2] += (p[i] >> 16) & 0xFF;
            s[3] += p[i] >> 24;
        }
    }
    // Each row comes once, so the count reaches the block's height exactly when the block is
    // complete.
    if (++rowsIn_ == rowsOf(b)) flushBlock(b);
}

void TReducedRows::Uniform(int64_t y, int64_t count, uint32_t argb) {
    const int64_t from = std::max<int64_t>(y, 0), to = std::min(y + count, height_);
    if (from >= to) return;
    // Here each covered reduced row not yet written is filled whole, even when the run covers only
    // part of its block.
    if (k_ == 1 || order_ == TOrder::Interlaced) {
        for (int64_t b = from / k_; b <= (to - 1) / k_; ++b)
            if (!given_[size_t(b)]) {
                std::fill_n(result_.Scanline(int(b)), result_.Width(), argb);
                given_[size_t(b)] = true;
            }
        return;
    }
    // Block by block, in the order the rows come.
    if (order_ == TOrder::TopDown) {
        for (int64_t r = from; r < to;) {
            // Example: k = 4, rows 2 to 10 go as [2,4), [4,8), [8,11).
            const int64_t end = std::min(to, (r / k_ + 1) * k_);
            addUniformBlock(r, end - r, argb);
            r = end;
        }
    } else {
        for (int64_t r = to; r > from;) {
            // The same run bottom up goes as [8,11), [4,8), [2,4), matching the order rows come
            // in.
            const int64_t start = std::max(from, (r - 1) / k_ * k_);
            addUniformBlock(start, r - start, argb);
            r = start;
        }
    }
}

void TReducedRows::addUniformBlock(int64_t y, int64_t count, uint32_t argb) {
    const int64_t b = y / k_;
    if (b != block_) {
        block_ = b;
        rowsIn_ = 0;
        std::fill(sums_.begin(), sums_.end(), 0);
    }
    uint32_t* s = sums_.data();
    for (int64_t x = 0; x < result_.Width(); ++x, s += 4) {
        // Count rows of colsOf(x) equal pixels each add count times that colour per channel.
        const uint32_t n = uint32_t(count * colsOf(x));
        for (int c = 0; c < 4; ++c)
            s[c] += ((argb >> (8 * c)) & 0xFF) * n;
    }
    rowsIn_ += count;
    if (rowsIn_ == rowsOf(b)) flushBlock(b);
}

void TReducedRows::flushBlock(int64_t block) {
    uint32_t* out = result_.Scanline(int(block));
    const int64_t rows = rowsOf(block);
    uint32_t* s = sums_.data();
    for (int64_t x = 0; x < result_.Width(); ++x, s += 4) {
        const uint32_t n = uint32_t(rows * colsOf(x));
        uint32_t v = 0;
        for (int c = 0; c < 4; ++c) {
            // Sums are zeroed as they are read, ready for the next block.
            v |= ((s[c] + n / 2) / n) << (8 * c);
            s[c] = 0;
        }
        out[x] = v;
    }
    given_[size_t(block)] = true;
    block_ = -1;
    rowsIn_ = 0;
}

TRasterImage& TReducedRows::Finish() {
    // A row the decoder never reached (a block of an interlaced picture
    // without a full row of its own) repeats the one above it.
    for (int y = 0; y < result_.Height(); ++y)
        if (!given_[size_t(y)]) {
            // With nothing above it, row 0 becomes all zero bits, transparent black. Later missing
            // rows copy the row above, which is already filled, so a run of them repeats the last
            // given row.
            if (y == 0)
                std::fill_n(result_.Scanline(0), result_.Width(), 0u);
            else
                std::memcpy(result_.Scanline(y), result_.Scanline(y - 1),
                            size_t(result_.Width()) * 4);
        }
    return result_;
}
