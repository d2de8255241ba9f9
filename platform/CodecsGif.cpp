// GIF reader of our own: the first picture of the file, laid on the logical
// screen its header announces. Rows are handed over one by one as the LZW
// codes give them, so a picture can be reduced while it is read; a screen
// the picture does not cover, and pixels its codes never reach (a cut
// file), stay transparent.
#include "platform/Codecs.h"
#include "platform/ReducedRows.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

[[noreturn]] void bad(const char* why) {
    throw EInvalidGraphic(std::string("Fichier GIF incorrect : ") + why);
}

uint16_t u16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

struct Cursor {
    const uint8_t* p;
    const uint8_t* end;
    size_t left() const { return size_t(end - p); }
    const uint8_t* take(size_t n) {
        if (left() < n) throw EInvalidGraphic("Image GIF tronquée");
        const uint8_t* at = p;
        p += n;
        return at;
    }
    // Skips a chain of data sub-blocks up to its empty block.
    void skipSubBlocks() {
        for (;;) {
            const uint8_t n = *take(1);
            if (n == 0) return;
            take(n);
        }
    }
};

struct Frame {
    int64_t left = 0, top = 0, width = 0, height = 0;
    bool interlaced = false;
    uint32_t colors[256];
    int transparent = -1;
};

// The LZW code stream of the picture's data sub-blocks, decoded into colour
// indices one row at a time.
class LzwRows {
public:
    LzwRows(Cursor& in, int minCodeSize) : in_(in), minSize_(minCodeSize) {
        if (minCodeSize < 1 || minCodeSize > 11) bad("taille de code incorrecte");
        clear_ = 1 << minCodeSize;
        reset();
    }

    // Fills count indices; false once the codes end (the rest is left as
    // it was).
    bool read(uint8_t* out, int64_t count) {
        int64_t i = 0;
        while (i < count) {
            if (stackTop_ > 0) {
                const int64_t n = std::min<int64_t>(stackTop_, count - i);
                for (int64_t j = 0; j < n; ++j)
                    out[i++] = stack_[--stackTop_];
                continue;
            }
            if (!nextString()) return false;
        }
        return true;
    }

private:
    void reset() {
        size_ = minSize_ + 1;
        next_ = clear_ + 2;
        prev_ = -1;
    }

    int code() {
        while (bits_ < size_) {
            if (blockLeft_ == 0) {
                if (ended_ || in_.left() == 0) return -1;
                blockLeft_ = *in_.take(1);
                if (blockLeft_ == 0) {
                    ended_ = true;
                    return -1;
                }
            }
            if (in_.left() == 0) return -1;
            acc_ |= uint32_t(*in_.take(1)) << bits_;
            bits_ += 8;
            --blockLeft_;
        }
        const int c = int(acc_ & ((1u << size_) - 1));
        acc_ >>= size_;
        bits_ -= size_;
        return c;
    }

    // Pushes the next code's string on the stack (reversed); false at the
    // end of the codes.
    bool nextString() {
        for (;;) {
            if (done_) return false;
            const int c = code();
            if (c < 0 || c == clear_ + 1) {
                done_ = true;
                return false;
            }
            if (c == clear_) {
                reset();
                continue;
            }
            if (prev_ < 0) {
                if (c >= clear_) bad("données d'image corrompues");
                stack_[stackTop_++] = uint8_t(c);
                first_ = uint8_t(c);
                prev_ = c;
                return true;
            }
            int cur = c;
            if (c > next_ || (c == next_ && next_ >= 4096)) bad("données d'image corrompues");
            if (c == next_) {
                stack_[stackTop_++] = first_;
                cur = prev_;
            }
            while (cur >= clear_) {
                stack_[stackTop_++] = suffix_[cur];
                cur = prefix_[cur];
            }
            stack_[stackTop_++] = uint8_t(cur);
            first_ = uint8_t(cur);
            if (next_ < 4096) {
                prefix_[next_] = uint16_t(prev_);
                suffix_[next_] = first_;
                ++next_;
                if (next_ == (1 << size_) && size_ < 12) ++size_;
            }
            prev_ = c;
            return true;
        }
    }

    Cursor& in_;
    int minSize_, clear_ = 0, size_ = 0, next_ = 0, prev_ = -1;
    uint8_t first_ = 0;
    uint32_t acc_ = 0;
    int bits_ = 0;
    int blockLeft_ = 0;
    bool ended_ = false, done_ = false;
    uint16_t prefix_[4096] = {};
    uint8_t suffix_[4096] = {};
    uint8_t stack_[4097] = {};
    int stackTop_ = 0;
};

void readPalette(Cursor& in, int bits, uint32_t* colors) {
    const int n = 1 << bits;
    const uint8_t* p = in.take(size_t(n) * 3);
    for (int i = 0; i < n; ++i)
        colors[i] = 0xFF000000u | uint32_t(p[3 * i]) << 16 | uint32_t(p[3 * i + 1]) << 8 |
                    p[3 * i + 2];
}

// The header and the blocks up to the first picture's data, which in is
// left at.
void readUpToPicture(Cursor& in, int64_t& screenWidth, int64_t& screenHeight, Frame& frame) {
    const uint8_t* h = in.take(13);
    if (std::memcmp(h, "GIF87a", 6) != 0 && std::memcmp(h, "GIF89a", 6) != 0)
        bad("signature absente");
    screenWidth = u16(h + 6);
    screenHeight = u16(h + 8);
    uint32_t global[256];
    std::fill_n(global, 256, 0xFF000000u);
    if (h[10] & 0x80) readPalette(in, (h[10] & 7) + 1, global);
    for (;;) {
        const uint8_t kind = *in.take(1);
        if (kind == 0x21) {
            const uint8_t label = *in.take(1);
            if (label == 0xF9) {
                // Graphic control: the transparent colour of the next picture.
                const uint8_t n = *in.take(1);
                const uint8_t* g = in.take(n);
                if (n >= 4 && (g[0] & 1)) frame.transparent = g[3];
            }
            in.skipSubBlocks();
        } else if (kind == 0x2C) {
            const uint8_t* d = in.take(9);
            frame.left = u16(d);
            frame.top = u16(d + 2);
            frame.width = u16(d + 4);
            frame.height = u16(d + 6);
            frame.interlaced = (d[8] & 0x40) != 0;
            std::copy_n(global, 256, frame.colors);
            if (d[8] & 0x80) {
                std::fill_n(frame.colors, 256, 0xFF000000u);
                readPalette(in, (d[8] & 7) + 1, frame.colors);
            }
            if (frame.transparent >= 0) frame.colors[frame.transparent] = 0;
            return;
        } else if (kind == 0x3B) {
            bad("aucune image");
        } else {
            bad("bloc inconnu");
        }
    }
}

// The frame row that comes n-th in an interlaced picture.
int64_t interlacedRow(int64_t n, int64_t height) {
    const int64_t pass1 = (height + 7) / 8, pass2 = (height + 3) / 8, pass3 = (height + 1) / 4;
    if (n < pass1) return n * 8;
    n -= pass1;
    if (n < pass2) return 4 + n * 8;
    n -= pass2;
    if (n < pass3) return 2 + n * 4;
    n -= pass3;
    return 1 + n * 2;
}

void decodeGif(const uint8_t* data, size_t size, int64_t k, TRasterImage& image) {
    Cursor in{data, data + size};
    int64_t screenWidth = 0, screenHeight = 0;
    Frame frame;
    readUpToPicture(in, screenWidth, screenHeight, frame);
    CheckImageSize(screenWidth, screenHeight);
    LzwRows codes(in, *in.take(1));

    // The part of the picture on the screen.
    const int64_t x0 = std::min(frame.left, screenWidth);
    const int64_t x1 = std::min(frame.left + frame.width, screenWidth);
    const int64_t y0 = std::min(frame.top, screenHeight);
    const int64_t y1 = std::min(frame.top + frame.height, screenHeight);
    using TOrder = TReducedRows::TOrder;
    TReducedRows rows(screenWidth, screenHeight, k,
                      frame.interlaced ? TOrder::Interlaced : TOrder::TopDown);
    rows.Uniform(0, y0, 0);
    std::vector<uint8_t> indices(size_t(frame.width));
    std::vector<uint32_t> line(size_t(screenWidth), 0);
    bool more = true;
    for (int64_t n = 0; n < frame.height; ++n) {
        const int64_t fy = frame.interlaced ? interlacedRow(n, frame.height) : n;
        const int64_t y = frame.top + fy;
        if (more) more = codes.read(indices.data(), frame.width);
        if (!more) {
            // The codes ended: what they did not reach stays transparent.
            if (!frame.interlaced) {
                rows.Uniform(y, y1 - y, 0);
                break;
            }
            rows.Uniform(y, 1, 0);
            continue;
        }
        if (y >= y1) continue;
        for (int64_t x = x0; x < x1; ++x)
            line[size_t(x)] = frame.colors[indices[size_t(x - frame.left)]];
        rows.Row(y, line.data());
    }
    rows.Uniform(y1, screenHeight - y1, 0);
    TRasterImage& result = rows.Finish();
    result.SetHasAlpha(frame.transparent >= 0 || !more || x0 > 0 || y0 > 0 ||
                       x1 < screenWidth || y1 < screenHeight);
    image.swap(result);
}

} // namespace

void DecodeGif(const uint8_t* data, size_t size, TRasterImage& image) {
    decodeGif(data, size, 1, image);
}

void DecodeGifReduced(const uint8_t* data, size_t size, int64_t k, TRasterImage& image) {
    decodeGif(data, size, k, image);
}

void ProbeGifSize(const uint8_t* data, size_t size, int& width, int& height) {
    Cursor in{data, data + size};
    int64_t screenWidth = 0, screenHeight = 0;
    Frame frame;
    if (size >= 10) {
        // The header alone gives the size: a probe reads no further.
        if (std::memcmp(data, "GIF87a", 6) != 0 && std::memcmp(data, "GIF89a", 6) != 0)
            bad("signature absente");
        screenWidth = u16(data + 6);
        screenHeight = u16(data + 8);
    } else {
        readUpToPicture(in, screenWidth, screenHeight, frame);
    }
    CheckImageSize(screenWidth, screenHeight);
    width = int(screenWidth);
    height = int(screenHeight);
}
