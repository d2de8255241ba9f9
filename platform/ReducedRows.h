#pragma once
// The rows of a picture gathered into its reduced copy as a decoder hands
// them over: k by k blocks of pixels averaged into one, so the decoder never
// holds the picture at its full size. With k = 1 the rows are copied as
// they come.
#include "platform/Codecs.h"

#include <cstdint>
#include <vector>

// Largest factor handed to the reducer: a block's channel sums stay within
// 32 bits (4096 · 4096 · 255 < 2^32).
constexpr int64_t MaxReduction = 4096;

// The factor that keeps at least minWidth by minHeight of a width by height
// picture (1 when the picture is no larger), at most MaxReduction.
int64_t ReductionAtLeast(int64_t width, int64_t height, int64_t minWidth, int64_t minHeight);
// The smallest factor that brings a width by height picture within
// maxPixels pixels.
int64_t ReductionAtMost(int64_t width, int64_t height, int64_t maxPixels);

class TReducedRows {
public:
    enum class TOrder {
        TopDown,  // rows given from the top down, each once
        BottomUp, // from the bottom up, each once
        // Any order, as an interlaced picture gives them: each reduced row
        // is the average across of the first row given for its block (a
        // reduced row no row was given for repeats the one above it).
        Interlaced,
    };

    // The result is ceil(width / k) by ceil(height / k), built in target
    // when one is given (its buffer is kept when large enough); raises
    // EInvalidGraphic for a size CheckImageSize refuses.
    TReducedRows(int64_t width, int64_t height, int64_t k, TOrder order,
                 TRasterImage* target = nullptr);

    // Row y of the picture: width pixels 0xAARRGGBB.
    void Row(int64_t y, const uint32_t* pixels);
    // Rows y to y + count - 1, all of one colour (runs that skip whole rows
    // of a run-length picture, a GIF frame's surroundings).
    void Uniform(int64_t y, int64_t count, uint32_t argb);

    // The reduced picture; call once every row was given.
    TRasterImage& Finish();

private:
    void addUniformBlock(int64_t y, int64_t count, uint32_t argb);
    void flushBlock(int64_t block);
    int64_t rowsOf(int64_t block) const;
    int64_t colsOf(int64_t x) const;

    int64_t width_, height_, k_;
    TOrder order_;
    TRasterImage own_;
    TRasterImage& result_;
    std::vector<uint32_t> sums_; // one held block row, four channels a pixel
    int64_t block_ = -1;         // the block row the sums hold
    int64_t rowsIn_ = 0;
    std::vector<bool> given_; // Interlaced: reduced rows already written
};
