/*
 * Reads image dimensions from the first bytes of a file without decoding the picture. GetImageSize
 * picks a reader by the upper-cased extension. Each reader opens the file through HeaderFile and
 * either reads a fixed header or, for JPEG, walks the markers. It then decodes little- or
 * big-endian fields at fixed offsets.
 */
#include "comic_editor/ImgSize.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A file read in blocks; a short read is an I/O failure, reported by ok().
// Only a regular file is read, and it is opened without blocking: a FIFO
// would otherwise wait for a writer and freeze the window.
class HeaderFile {
public:
    explicit HeaderFile(const std::string& fileName) {
        // Opened non-blocking, then checked to be a regular file before the flag is cleared so
        // later reads wait normally; if any step fails the descriptor is closed and in_ stays
        // null, so ok() is false and every read fails.
        const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        struct stat st;
        if (fd < 0) return;
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0 ||
            !(in_ = ::fdopen(fd, "rb")))
            ::close(fd);
    }
    HeaderFile(const HeaderFile&) = delete;
    HeaderFile& operator=(const HeaderFile&) = delete;
    ~HeaderFile() {
        if (in_) std::fclose(in_);
    }
    bool ok() const { return in_ && !failed_; }
    bool read(void* buffer, size_t count) {
        if (!ok()) return false;
        if (std::fread(buffer, 1, count, in_) != count) failed_ = true;
        return !failed_;
    }
    bool readByte(uint8_t& b) { return read(&b, 1); }
    bool skip(size_t count) {
        char scratch[4096];
        while (count > 0 && ok()) {
            const size_t n = std::min(count, sizeof scratch);
            // A short read inside read() sets failed_, which ends the loop; 10000 bytes go as
            // 4096, 4096 and 1808.
            read(scratch, n);
            count -= n;
        }
        return ok();
    }
    bool atEnd() {
        // Peeks one byte and pushes it back, so the next read still sees it.
        if (!in_) return true;
        const int c = std::fgetc(in_);
        if (c == EOF) return true;
        std::ungetc(c, in_);
        return false;
    }

private:
    FILE* in_ = nullptr;
    bool failed_ = false;
};

uint16_t le16(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}
uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
uint16_t be16(const uint8_t* p) {
    return uint16_t((p[0] << 8) | p[1]);
}

std::string upperExtension(const std::string& fileName) {
    size_t dot = fileName.find_last_of('.');
    size_t slash = fileName.find_last_of("/\\");
    // A dot before the last slash belongs to a folder name, so "a.d/file" has no extension. The
    // dot is kept: "x.Jpeg" gives ".JPEG".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string ext = fileName.substr(dot);
    for (char& c : ext)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return ext;
}

} // namespace

uint32_t SwapDWord(uint32_t value) {
    // 0x11223344 gives 0x44332211.
    return (value >> 24) | ((value >> 8) & 0xFF00u) | ((value << 8) & 0xFF0000u) | (value << 24);
}

bool GetBMPSize(const std::string& fileName, int64_t& width, int64_t& height) {
    width = height = 0;
    HeaderFile file(fileName);
    // 54 bytes cover the 14-byte file header and a 40-byte info header; the info header's size is
    // at offset 14.
    std::array<uint8_t, 54> h{};
    if (!file.ok() || !file.read(h.data(), h.size())) return false;
    if (h[0] != 'B' || h[1] != 'M') return false;
    uint32_t infoSize = le32(&h[14]);
    uint16_t bits;
    int64_t w, ht;
    if (infoSize == 12) {
        // Core header: 16-bit width at 18, height at 20, bit count at 24.
        w = le16(&h[18]);
        ht = le16(&h[20]);
        bits = le16(&h[24]);
    } else if (infoSize == 40 || infoSize == 108 || infoSize == 124 || infoSize == 240) {
        // Other headers: signed 32-bit width at 18 and height at 22, bit count at 28; the int32_t
        // cast keeps the sign when the value is widened to 64 bits.
        w = int32_t(le32(&h[18]));
        ht = int32_t(le32(&h[22]));
        bits = le16(&h[28]);
    } else {
        return false;
    }
    static constexpr uint16_t bitCounts[] = {1, 4, 8, 16, 24, 32};
    if (std::find(std::begin(bitCounts), std::end(bitCounts), bits) == std::end(bitCounts))
        return false;
    // Only the height's sign has a meaning (the order of the rows); a negative
    // width is no size at all.
    if (w < 0) return false;
    width = w;
    // A height of -2^31 becomes 2^31, which fits in int64_t.
    height = ht < 0 ? -ht : ht; // top-down storage: same number of rows
    return true;
}

bool GetGIFSize(const std::string& fileName, int64_t& width, int64_t& height) {
    width = height = 0;
    HeaderFile file(fileName);
    std::array<uint8_t, 10> h{};
    if (!file.ok() || !file.read(h.data(), h.size())) return false;
    // The six signature bytes are upper-cased, so "gif89a" passes as well.
    std::string sig(reinterpret_cast<const char*>(h.data()), 6);
    for (char& c : sig)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    if (sig != "GIF87A" && sig != "GIF89A") return false;
    width = le16(&h[6]);
    height = le16(&h[8]);
    return true;
}

bool GetPNGSize(const std::string& fileName, int64_t& width, int64_t& height) {
    width = height = 0;
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    HeaderFile file(fileName);
    std::array<uint8_t, 32> h{};
    if (!file.ok() || !file.read(h.data(), h.size())) return false;
    // Eight signature bytes and the 4-byte chunk length put the first chunk's type at 12, with the
    // width at 16 and the height at 20.
    if (std::memcmp(h.data(), signature, 8) != 0 || std::memcmp(&h[12], "IHDR", 4) != 0)
        return false;
    uint32_t w, ht;
    std::memcpy(&w, &h[16], 4);
    std::memcpy(&ht, &h[20], 4);
    // The fields are big-endian; on a little-endian host, reversing the bytes that memcpy copied
    // gives their value.
    width = SwapDWord(w);
    height = SwapDWord(ht);
    return true;
}

bool GetJPGSize(const std::string& fileName, int64_t& width, int64_t& height) {
    width = height = 0;
    HeaderFile file(fileName);
    uint8_t soi[2];
    if (!file.ok() || !file.read(soi, 2) || soi[0] != 0xFF || soi[1] != 0xD8) return false;
    uint8_t b;
    if (!file.readByte(b)) return false;
    bool found = false;
    // Each round needs b to be the FF that starts a marker; any other byte ends the search with
    // found false.
    while (!file.atEnd() && b == 0xFF && !found) {
        uint8_t m;
        if (!file.readByte(m)) return false;
        // Any number of FF fill bytes may stand before a marker.
        while (m == 0xFF)
            if (!file.readByte(m)) return false;
        if (m == 0xC0 || m == 0xC1 || m == 0xC2) {
            uint8_t frame[8];
            if (!file.read(frame, 8)) return false;
            // The frame header after the marker holds length (2), precision (1), height (2), width
            // (2) and component count; 3 bytes per component finish the segment.
            if (!file.skip(size_t(frame[7]) * 3)) return false;
            height = be16(&frame[3]);
            width = be16(&frame[5]);
            found = true;
        } else if (m == 0x01 || (m >= 0xD0 && m <= 0xD7)) {
            // no length follows
        } else if (m == 0xD9 || m == 0xDA) {
            break;
        } else {
            uint8_t len[2];
            if (!file.read(len, 2)) return false;
            // The length counts its own two bytes: an APP0 of length 16 skips 14 more, and a
            // length of 2 or less skips nothing.
            uint16_t l = be16(len);
            if (l > 2 && !file.skip(l - 2)) return false;
        }
        if (m != 0xD9 && m != 0xDA && !file.readByte(b)) return false;
    }
    return found;
}

bool GetImageSize(const std::string& fileName, int64_t& width, int64_t& height) {
    width = height = 0;
    std::string ext = upperExtension(fileName);
    if (ext == ".BMP") return GetBMPSize(fileName, width, height);
    if (ext == ".GIF") return GetGIFSize(fileName, width, height);
    if (ext == ".JPG" || ext == ".JPEG") return GetJPGSize(fileName, width, height);
    if (ext == ".PNG") return GetPNGSize(fileName, width, height);
    return false;
}
