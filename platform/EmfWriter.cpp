/*
 * Builds an enhanced metafile in memory, one record per call: each drawing, state or object call
 * assembles its fields with Rec, and put appends them to body_, pads them to four bytes, patches
 * the size and counts the record. Create* calls take the lowest free slot in handles_, and
 * DeleteObject frees that slot again, so a handle number can come back after its object was
 * deleted. Finish puts a header before a copy of body_, built from the frame size, the
 * description, the record count and the handle table size, and appends the end record. Because
 * body_ is copied, more records can still be added after Finish.
 */
#include "platform/EmfWriter.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#include "platform/Codecs.h"
#include "platform/MetafileFormat.h"
#include "platform/SysUtils.h"

namespace {
// Rebuilds each code point from its UTF-8 lead byte and continuation bytes. It then writes the
// code point as one UTF-16 unit, or as a surrogate pair above 0xFFFF. For example, U+1F600 minus
// 0x10000 is 0xF600, which gives 0xD800+0x3D = 0xD83D and 0xDC00+0x200 = 0xDE00.
std::u16string toUtf16(const std::string& s) {
    std::u16string out;
    size_t i = 0;
    while (i < s.size()) {
        uint32_t c = uint8_t(s[i]);
        int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
        // Keeps only the payload bits of the lead byte: 0x1F for a two-byte sequence, 0x0F for
        // three bytes and 0x07 for four.
        if (c >= 0x80) c &= (0x3F >> extra);
        ++i;
        // A sequence cut short by the end of the string keeps only the bits read so far.
        for (int k = 0; k < extra && i < s.size(); ++k, ++i)
            c = (c << 6) | (uint8_t(s[i]) & 0x3F);
        if (c >= 0x10000) {
            c -= 0x10000;
            out.push_back(char16_t(0xD800 + (c >> 10)));
            out.push_back(char16_t(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(char16_t(c));
        }
    }
    return out;
}

// Also true for an empty span, so an empty point list gets the 16-bit record type.
bool fits16(std::span<const TPoint> pts) {
    return std::all_of(pts.begin(), pts.end(), [](const TPoint& p) {
        return p.X >= INT16_MIN && p.X <= INT16_MAX && p.Y >= INT16_MIN && p.Y <= INT16_MAX;
    });
}

// Inclusive bounding box of the points; an empty span gives a default TRect.
TRect boundsOf(std::span<const TPoint> pts) {
    if (pts.empty()) return {};
    TRect r(pts[0].X, pts[0].Y, pts[0].X, pts[0].Y);
    for (const TPoint& p : pts) {
        r.Left = std::min(r.Left, p.X);
        r.Top = std::min(r.Top, p.Y);
        r.Right = std::max(r.Right, p.X);
        r.Bottom = std::max(r.Bottom, p.Y);
    }
    return r;
}
} // namespace

// One record being built: type, a size patched when emitted, then fields.
class TEmfWriter::Rec {
public:
    // The second word is a zero placeholder for the record size, which put overwrites at byte
    // offset 4 after padding.
    explicit Rec(uint32_t type) {
        u32(type);
        u32(0);
    }
    // Writes little-endian bytes whatever the host byte order.
    Rec& u32(uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b.push_back(uint8_t(v >> (8 * i)));
        return *this;
    }
    Rec& i32(int32_t v) { return u32(uint32_t(v)); }
    Rec& i16(int16_t v) {
        b.push_back(uint8_t(uint16_t(v)));
        b.push_back(uint8_t(uint16_t(v) >> 8));
        return *this;
    }
    Rec& f32(float v) { return u32(std::bit_cast<uint32_t>(v)); }
    Rec& rect(const TRect& r) { return i32(r.Left).i32(r.Top).i32(r.Right).i32(r.Bottom); }
    Rec& point(TPoint p) { return i32(p.X).i32(p.Y); }
    Rec& bytes(const void* p, size_t n) {
        const auto* c = static_cast<const uint8_t*>(p);
        b.insert(b.end(), c, c + n);
        return *this;
    }
    Rec& pad() {
        while (b.size() % 4)
            b.push_back(0);
        return *this;
    }
    size_t size() const { return b.size(); }
    std::vector<uint8_t> b;
};

// Clamping to at least one pixel keeps the header bounds (0, 0, width-1, height-1) from going
// negative. A description is stored as UTF-16 followed by two zero units; an empty one stays
// empty, and Finish then writes no offset for it.
TEmfWriter::TEmfWriter(int widthPx, int heightPx, const std::string& description)
    : width_(std::max(1, widthPx)), height_(std::max(1, heightPx)) {
    if (!description.empty()) {
        description_ = toUtf16(description);
        description_.push_back(0);
        description_.push_back(0);
    }
}

void TEmfWriter::put(const Rec& r) {
    const size_t start = body_.size();
    body_.insert(body_.end(), r.b.begin(), r.b.end());
    // The size is taken after padding, so it is a multiple of four and includes the eight bytes of
    // type and size.
    while ((body_.size() - start) % 4)
        body_.push_back(0);
    const uint32_t size = uint32_t(body_.size() - start);
    std::memcpy(&body_[start + 4], &size, 4);
    ++records_;
}

uint32_t TEmfWriter::allocHandle() {
    // Slot 0 is held by the metafile, so the search starts at 1, and a freed slot is reused before
    // the table grows.
    for (size_t i = 1; i < handles_.size(); ++i)
        if (!handles_[i]) {
            handles_[i] = true;
            return uint32_t(i);
        }
    // The header stores the table size in sixteen bits, so the table may not grow past 0xFFFF
    // entries.
    if (handles_.size() >= 0xFFFF) throw Exception("Trop d'objets dans le métafichier");
    handles_.push_back(true);
    return uint32_t(handles_.size() - 1);
}

void TEmfWriter::SetMapMode(uint32_t mode) {
    put(Rec(emf::SETMAPMODE).u32(mode));
}
void TEmfWriter::SetWindowOrg(int x, int y) {
    put(Rec(emf::SETWINDOWORGEX).i32(x).i32(y));
}
void TEmfWriter::SetWindowExt(int cx, int cy) {
    put(Rec(emf::SETWINDOWEXTEX).i32(cx).i32(cy));
}
void TEmfWriter::SetViewportOrg(int x, int y) {
    put(Rec(emf::SETVIEWPORTORGEX).i32(x).i32(y));
}
void TEmfWriter::SetViewportExt(int cx, int cy) {
    put(Rec(emf::SETVIEWPORTEXTEX).i32(cx).i32(cy));
}
void TEmfWriter::SetWorldTransform(const TXForm& x) {
    put(Rec(emf::SETWORLDTRANSFORM)
            .f32(x.M11)
            .f32(x.M12)
            .f32(x.M21)
            .f32(x.M22)
            .f32(x.Dx)
            .f32(x.Dy));
}
void TEmfWriter::ModifyWorldTransform(const TXForm& x, uint32_t mode) {
    put(Rec(emf::MODIFYWORLDTRANSFORM)
            .f32(x.M11)
            .f32(x.M12)
            .f32(x.M21)
            .f32(x.M22)
            .f32(x.Dx)
            .f32(x.Dy)
            .u32(mode));
}
void TEmfWriter::SaveDC() {
    put(Rec(emf::SAVEDC));
}
void TEmfWriter::RestoreDC(int relative) {
    put(Rec(emf::RESTOREDC).i32(relative));
}

uint32_t TEmfWriter::CreatePen(uint32_t style, int width, TColor color) {
    const uint32_t h = allocHandle();
    // The pen width is written as a point whose y is zero.
    put(Rec(emf::CREATEPEN).u32(h).u32(style).i32(width).i32(0).u32(uint32_t(color)));
    return h;
}

uint32_t TEmfWriter::ExtCreatePen(uint32_t style, int width, TColor color,
                                  std::span<const uint32_t> dashes) {
    const uint32_t h = allocHandle();
    Rec r(emf::EXTCREATEPEN);
    // Handle, then the offset and size of a brush bitmap header and of its bits, all zero.
    r.u32(h).u32(0).u32(0).u32(0).u32(0); // no brush bitmap
    // Dash lengths replace the style's pattern bits with the user-style flag. PS_GEOMETRIC is
    // always added.
    if (!dashes.empty()) style = (style & ~gdi::PS_STYLE_MASK) | gdi::PS_USERSTYLE;
    r.u32(style | gdi::PS_GEOMETRIC).u32(uint32_t(width)).u32(gdi::BS_SOLID).u32(uint32_t(color));
    // A hatch of zero, then the count of dash entries, each of which follows.
    r.u32(0).u32(uint32_t(dashes.size()));
    for (uint32_t d : dashes)
        r.u32(d);
    put(r);
    return h;
}

uint32_t TEmfWriter::CreateBrush(uint32_t style, TColor color, uint32_t hatch) {
    const uint32_t h = allocHandle();
    put(Rec(emf::CREATEBRUSHINDIRECT).u32(h).u32(style).u32(uint32_t(color)).u32(hatch));
    return h;
}

uint32_t TEmfWriter::CreateFont(const TLogFont& f) {
    const uint32_t h = allocHandle();
    Rec r(emf::EXTCREATEFONTINDIRECTW);
    // Height, width 0, then Escapement written twice (as escapement and as orientation), then
    // weight.
    r.u32(h).i32(f.Height).i32(0).i32(f.Escapement).i32(f.Escapement).i32(f.Weight);
    const uint8_t flags[8] = {uint8_t(f.Italic),
                              uint8_t(f.Underline),
                              uint8_t(f.StrikeOut),
                              f.Charset,
                              0,
                              0,
                              4 /* antialiased */,
                              0};
    r.bytes(flags, 8);
    std::u16string face = toUtf16(f.FaceName);
    // The face takes exactly 32 UTF-16 units: a short name is zero-filled, a long one is cut, and
    // the last unit is forced to zero.
    face.resize(32, 0);
    face[31] = 0;
    for (char16_t c : face)
        r.b.push_back(uint8_t(c)), r.b.push_back(uint8_t(c >> 8));
    put(r);
    return h;
}

void TEmfWriter::SelectObject(uint32_t handle) {
    put(Rec(emf::SELECTOBJECT).u32(handle));
}
void TEmfWriter::SelectStock(uint32_t stock) {
    // A stock object is named by setting the STOCK bit on its index, so it takes no slot from
    // allocHandle.
    put(Rec(emf::SELECTOBJECT).u32(emf::STOCK | stock));
}
void TEmfWriter::DeleteObject(uint32_t handle) {
    // Only a slot this writer handed out is freed; the delete record is written either way.
    if (handle > 0 && handle < handles_.size()) handles_[handle] = false;
    put(Rec(emf::DELETEOBJECT).u32(handle));
}

void TEmfWriter::SetPolyFillMode(uint32_t mode) {
    put(Rec(emf::SETPOLYFILLMODE).u32(mode));
}
void TEmfWriter::SetBkMode(uint32_t mode) {
    put(Rec(emf::SETBKMODE).u32(mode));
}
void TEmfWriter::SetBkColor(TColor c) {
    put(Rec(emf::SETBKCOLOR).u32(uint32_t(c)));
}
void TEmfWriter::SetTextColor(TColor c) {
    put(Rec(emf::SETTEXTCOLOR).u32(uint32_t(c)));
}
void TEmfWriter::SetTextAlign(uint32_t a) {
    put(Rec(emf::SETTEXTALIGN).u32(a));
}
void TEmfWriter::SetMiterLimit(float limit) {
    // The limit is raised to at least one and then truncated: 2.7 is written as 2 and 0.5 as 1.
    put(Rec(emf::SETMITERLIMIT).u32(uint32_t(std::max(1.0f, limit))));
}
void TEmfWriter::IntersectClipRect(const TRect& r) {
    put(Rec(emf::INTERSECTCLIPRECT).rect(r));
}
void TEmfWriter::ResetClip() {
    // A region data size of zero with RGN_COPY.
    put(Rec(emf::EXTSELECTCLIPRGN).u32(0).u32(gdi::RGN_COPY));
}

void TEmfWriter::SelectClipRects(std::span<const TRect> rects) {
    Rec r(emf::EXTSELECTCLIPRGN);
    TRect bound;
    for (const TRect& x : rects)
        UnionRect(bound, bound, x);
    // The data size is a 32-byte region header plus 16 bytes per rectangle, so three rectangles
    // give 80. The header then holds its own size, type 1, the count, the rectangle bytes and the
    // union bound.
    r.u32(uint32_t(32 + rects.size() * 16)).u32(gdi::RGN_COPY);
    r.u32(32).u32(1).u32(uint32_t(rects.size())).u32(uint32_t(rects.size() * 16)).rect(bound);
    for (const TRect& x : rects)
        r.rect(x);
    put(r);
}

void TEmfWriter::MoveTo(int x, int y) {
    put(Rec(emf::MOVETOEX).i32(x).i32(y));
}
void TEmfWriter::LineTo(int x, int y) {
    put(Rec(emf::LINETO).i32(x).i32(y));
}

void TEmfWriter::polyRecord(uint32_t type32, uint32_t type16, std::span<const TPoint> pts) {
    // One record type covers the whole set: a single coordinate outside the int16 range makes
    // every point 32-bit.
    const bool small = fits16(pts);
    Rec r(small ? type16 : type32);
    r.rect(boundsOf(pts)).u32(uint32_t(pts.size()));
    for (const TPoint& p : pts)
        small ? r.i16(int16_t(p.X)).i16(int16_t(p.Y)) : r.point(p);
    put(r);
}

// A polygon of fewer than three points or a polyline of fewer than two
// encloses and draws nothing, and some readers drop more than the record
// for it: none is written.
void TEmfWriter::Polygon(std::span<const TPoint> p) {
    if (p.size() < 3) return;
    polyRecord(emf::POLYGON, emf::POLYGON16, p);
}
void TEmfWriter::Polyline(std::span<const TPoint> p) {
    if (p.size() < 2) return;
    polyRecord(emf::POLYLINE, emf::POLYLINE16, p);
}
void TEmfWriter::PolyBezier(std::span<const TPoint> p) {
    polyRecord(emf::POLYBEZIER, emf::POLYBEZIER16, p);
}
void TEmfWriter::PolyBezierTo(std::span<const TPoint> p) {
    polyRecord(emf::POLYBEZIERTO, emf::POLYBEZIERTO16, p);
}
void TEmfWriter::PolylineTo(std::span<const TPoint> p) {
    polyRecord(emf::POLYLINETO, emf::POLYLINETO16, p);
}

void TEmfWriter::PolyPolygon(const std::vector<std::vector<TPoint>>& polygons) {
    std::vector<TPoint> all;
    // Polygons under three points are dropped both from the points and from the counts, so the two
    // stay matched. For example, polygons of 4, 2 and 3 points give kept 2, counts 4 and 3, and
    // seven points.
    uint32_t kept = 0;
    for (const auto& poly : polygons)
        if (poly.size() >= 3) all.insert(all.end(), poly.begin(), poly.end()), ++kept;
    if (kept == 0) return;
    const bool small = fits16(all);
    Rec r(small ? emf::POLYPOLYGON16 : emf::POLYPOLYGON);
    r.rect(boundsOf(all)).u32(kept).u32(uint32_t(all.size()));
    for (const auto& poly : polygons)
        if (poly.size() >= 3) r.u32(uint32_t(poly.size()));
    for (const TPoint& p : all)
        small ? r.i16(int16_t(p.X)).i16(int16_t(p.Y)) : r.point(p);
    put(r);
}

void TEmfWriter::Rectangle(const TRect& r) {
    put(Rec(emf::RECTANGLE).rect(r));
}
void TEmfWriter::RoundRect(const TRect& r, int w, int h) {
    put(Rec(emf::ROUNDRECT).rect(r).i32(w).i32(h));
}
void TEmfWriter::Ellipse(const TRect& r) {
    put(Rec(emf::ELLIPSE).rect(r));
}
void TEmfWriter::boxRecord(uint32_t type, const TRect& box, TPoint s, TPoint e) {
    put(Rec(type).rect(box).point(s).point(e));
}
void TEmfWriter::Arc(const TRect& b, TPoint s, TPoint e) {
    boxRecord(emf::ARC, b, s, e);
}
void TEmfWriter::Chord(const TRect& b, TPoint s, TPoint e) {
    boxRecord(emf::CHORD, b, s, e);
}
void TEmfWriter::Pie(const TRect& b, TPoint s, TPoint e) {
    boxRecord(emf::PIE, b, s, e);
}
void TEmfWriter::SetPixel(int x, int y, TColor c) {
    put(Rec(emf::SETPIXELV).i32(x).i32(y).u32(uint32_t(c)));
}

void TEmfWriter::BeginPath() {
    put(Rec(emf::BEGINPATH));
}
void TEmfWriter::EndPath() {
    put(Rec(emf::ENDPATH));
}
void TEmfWriter::CloseFigure() {
    put(Rec(emf::CLOSEFIGURE));
}
void TEmfWriter::FillPath() {
    // The bounds are written as the inverted rectangle (0, 0, -1, -1) rather than measured.
    put(Rec(emf::FILLPATH).rect(TRect(0, 0, -1, -1)));
}
void TEmfWriter::StrokePath() {
    put(Rec(emf::STROKEPATH).rect(TRect(0, 0, -1, -1)));
}
void TEmfWriter::StrokeAndFillPath() {
    put(Rec(emf::STROKEANDFILLPATH).rect(TRect(0, 0, -1, -1)));
}

void TEmfWriter::ExtTextOut(int x, int y, const std::string& text) {
    const std::u16string s = toUtf16(text);
    Rec r(emf::EXTTEXTOUTW);
    // Empty bounds, graphics mode 2, then zero x and y scales.
    r.rect(TRect(0, 0, -1, -1)).u32(2 /* GM_ADVANCED */).f32(0).f32(0);
    // Reference point, character count, and then the offset of the string, which is 76. That is 36
    // bytes of record fields before the text block plus its 40 bytes. After the offset come no
    // options, an empty rectangle and a zero spacing offset.
    r.i32(x).i32(y).u32(uint32_t(s.size())).u32(76).u32(0).rect(TRect(0, 0, -1, -1)).u32(0);
    for (char16_t c : s)
        r.b.push_back(uint8_t(c)), r.b.push_back(uint8_t(c >> 8));
    // An odd character count leaves two bytes that must be padded.
    r.pad();
    put(r);
}

void TEmfWriter::StretchDIBits(const TRect& dest, const TRasterImage& image) {
    if (image.Empty()) return;
    const int w = image.Width(), h = image.Height();
    // Four bytes per pixel: a 10×10 image needs 400 bytes.
    const uint32_t bits = uint32_t(w) * uint32_t(h) * 4;
    Rec r(emf::STRETCHDIBITS);
    r.rect(dest).i32(dest.Left).i32(dest.Top).i32(0).i32(0).i32(w).i32(h);
    // The bitmap header sits at offset 80 and is 40 bytes long, so the bits start at 120. The 80
    // is the 72 bytes of fixed fields plus the destination width and height.
    r.u32(80).u32(40).u32(120).u32(bits).u32(gdi::DIB_RGB_COLORS).u32(gdi::SRCCOPY);
    r.i32(dest.Width()).i32(dest.Height());
    // BITMAPINFOHEADER, bottom-up rows, 32 bits with the alpha byte kept.
    r.u32(40).i32(w).i32(h).i16(1).i16(32).u32(0).u32(bits).i32(3780).i32(3780).u32(0).u32(0);
    r.b.reserve(r.size() + bits);
    // Rows go last first because a positive height in the header means bottom-up rows. Each pixel
    // is written as its 32-bit scanline word.
    for (int y = h - 1; y >= 0; --y) {
        const uint32_t* row = image.Scanline(y);
        for (int x = 0; x < w; ++x)
            r.u32(row[x]);
    }
    put(r);
}

void TEmfWriter::AlphaBlend(const TRect& d, const TRasterImage& image) {
    if (image.Empty()) return;
    const int w = image.Width(), h = image.Height();
    const uint32_t bits = uint32_t(w) * uint32_t(h) * 4;
    Rec r(emf::ALPHABLEND);
    r.rect(d).i32(d.Left).i32(d.Top).i32(d.Width()).i32(d.Height());
    r.u32(0x01FF0000); // source over, constant alpha 255, per-pixel alpha
    r.i32(0).i32(0).f32(1).f32(0).f32(0).f32(1).f32(0).f32(0).u32(0).u32(gdi::DIB_RGB_COLORS);
    // Here the fixed fields end at 108, so the 40-byte header runs to 148, where the bits begin.
    r.u32(108).u32(40).u32(148).u32(bits).i32(w).i32(h);
    r.u32(40).i32(w).i32(h).i16(1).i16(32).u32(0).u32(bits).i32(3780).i32(3780).u32(0).u32(0);
    r.b.reserve(r.size() + bits);
    for (int y = h - 1; y >= 0; --y) {
        const uint32_t* row = image.Scanline(y);
        for (int x = 0; x < w; ++x)
            r.u32(row[x]);
    }
    put(r);
}

void TEmfWriter::PatBlt(const TRect& d) {
    // A BITBLT with PATCOPY and zeroed source fields and offsets, so only the selected brush fills
    // dest.
    Rec r(emf::BITBLT);
    r.rect(d).i32(d.Left).i32(d.Top).i32(d.Width()).i32(d.Height()).u32(gdi::PATCOPY);
    r.i32(0).i32(0).f32(1).f32(0).f32(0).f32(1).f32(0).f32(0).u32(0).u32(0);
    r.u32(0).u32(0).u32(0).u32(0);
    put(r);
}

std::vector<uint8_t> TEmfWriter::Finish() const {
    Rec head(emf::HEADER);
    // The frame is in hundredths of a millimetre, 2540 per inch at 96 pixels per inch. For
    // example, 800 pixels gives 800*2540/96 = 21166.67, which rounds to 21167.
    const int frameW = int(Round(static_cast<long double>(width_) * 2540 / DevicePixelsPerInch));
    const int frameH = int(Round(static_cast<long double>(height_) * 2540 / DevicePixelsPerInch));
    head.rect(TRect(0, 0, width_ - 1, height_ - 1)).rect(TRect(0, 0, frameW, frameH));
    // 108 bytes of fixed header plus the description bytes rounded up to four. For example, five
    // units are 10 bytes, rounded to 12, for 120 in all.
    const uint32_t headSize = 108 + uint32_t(description_.size() * 2 + 3) / 4 * 4;
    // The 20 bytes are the end record.
    const uint32_t total = headSize + uint32_t(body_.size()) + 20;
    // The count adds the header and the end record to the records put.
    head.u32(emf::SIGNATURE).u32(emf::VERSION).u32(total).u32(records_ + 2);
    head.i16(int16_t(uint16_t(handles_.size()))).i16(0);
    head.u32(uint32_t(description_.size())).u32(description_.empty() ? 0 : 108).u32(0);
    head.i32(1920).i32(1440).i32(508).i32(381); // a 96 dpi reference device
    head.u32(0).u32(0).u32(0).i32(508000).i32(381000);
    for (char16_t c : description_)
        head.b.push_back(uint8_t(c)), head.b.push_back(uint8_t(c >> 8));
    head.pad();
    std::vector<uint8_t> out = head.b;
    const uint32_t hs = uint32_t(out.size());
    // Patches the header's own size, which equals headSize since the padding matches the rounding
    // above.
    std::memcpy(&out[4], &hs, 4);
    out.insert(out.end(), body_.begin(), body_.end());
    Rec eof(emf::EOF_);
    // No palette entries, a palette offset of 16, and the record size repeated as the last word.
    eof.u32(0).u32(16).u32(20);
    out.insert(out.end(), eof.b.begin(), eof.b.end());
    const uint32_t es = 20;
    // out.size()-16 is byte 4 of the 20-byte end record, where its size field lies.
    std::memcpy(&out[out.size() - 16], &es, 4);
    return out;
}
