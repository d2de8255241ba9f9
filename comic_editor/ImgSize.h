#pragma once
// The pixel size of a BMP, GIF, PNG or JPEG file, read from its header only.
// Each reader sets both sizes to 0 first and returns whether it found them;
// a file that cannot be opened or ends early gives False, never an error.
// Sizes are 64-bit: the headers hold values that do not fit a signed 32-bit
// integer once made positive (a BMP height of -2^31, a PNG side of 2^31).
#include <cstdint>
#include <string>

// By the file name's extension, without regard to case: ".bmp", ".gif",
// ".jpg" or ".jpeg", ".png"; any other name gives 0 by 0 and False without
// opening the file.
bool GetImageSize(const std::string& fileName, int64_t& width, int64_t& height);

// Info headers of 12 (core), 40, 108, 124 and 240 bytes; bit counts 1, 4, 8,
// 16, 24 and 32. A bottom-up picture has a negative stored height and a
// top-down one a positive height: both give the height as a count of rows.
// A negative width gives False.
bool GetBMPSize(const std::string& fileName, int64_t& width, int64_t& height);
// The logical screen of a GIF87a or GIF89a file.
bool GetGIFSize(const std::string& fileName, int64_t& width, int64_t& height);
// The size in the IHDR chunk, which must come first.
bool GetPNGSize(const std::string& fileName, int64_t& width, int64_t& height);
// The size in the first SOF0, SOF1 or SOF2 frame header before the scan.
// Sizes found are kept even when the file ends right after that header
// (the result is then False).
bool GetJPGSize(const std::string& fileName, int64_t& width, int64_t& height);

// The four bytes of value in reverse order.
uint32_t SwapDWord(uint32_t value);
