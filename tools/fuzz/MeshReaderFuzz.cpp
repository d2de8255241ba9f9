// The mesh reader either takes a whole, valid mesh or raises and leaves the
// map exactly as it was.
#include "platform/SysUtils.h"
#include "warper/VectorMaps.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TVectorMap map;
    map.SetSize(3, 2);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 3; ++x)
            map.SetVectorAt(x, y, {x * 65536 + 7, y * -65536 - 3});
    TFixedPoint before[6];
    std::memcpy(before, map.Vectors(), sizeof before);
    try {
        map.LoadFromBuffer(data, size, "fuzz.msh");
    } catch (const Exception&) {
        if (map.Width() != 3 || map.Height() != 2 ||
            std::memcmp(before, map.Vectors(), sizeof before) != 0)
            std::abort(); // a failed load changed the map
        return 0;
    }
    // Accepted: the file held every announced vector, each below 32768 pixels.
    const uint64_t cells = uint64_t(map.Width()) * uint64_t(map.Height());
    if (size < 24 + 8 * cells) std::abort();
    for (uint64_t i = 0; i < cells; ++i) {
        const TFixedPoint v = map.Vectors()[i];
        if (v.X == INT32_MIN || v.Y == INT32_MIN) std::abort();
        // Cell origin plus vector in 16.16, wrapping as the warper's own sums
        // do: a mesh wider than 32767 cells goes past the 32-bit range here,
        // and the reader must answer for any position.
        const TFixed x = FixedAdd(TFixed(uint32_t(i % uint64_t(map.Width())) << 16), v.X);
        const TFixed y = FixedAdd(TFixed(uint32_t(i / uint64_t(map.Width())) << 16), v.Y);
        (void)map.SafeInterpolatedVectorAt(x, y);
    }
    return 0;
}
