/*
 * Records canvas drawing as metafile records through the writer out_, and on Finish hands the
 * finished bytes to the target TMetafile. Pen, brush and font become file objects lazily: each
 * drawing call first syncs the objects it needs, and Emitted remembers what the file has selected,
 * so unchanged state costs no records. Text background mode and colours are cached the same way. A
 * recording paint device is bound at construction so painter-based drawing also lands in out_.
 * Finish unbinds it before closing the file, and the destructor calls Finish if no caller did.
 */
#include <QImage>
#include <cstring>

#include "platform/Codecs.h"
#include "platform/Metafile.h"
#include "platform/MetafileFormat.h"
#include "platform/MetafilePlayer.h"
#include "platform/QtBridge.h"

using namespace gdi;

// What the recording has selected so far; objects are created only when
// the canvas's pen, brush or font differ from it.
struct TMetafileCanvas::Emitted {
    // Handles of the objects created in the file; 0 means none exists yet, so the first sync
    // always creates one.
    uint32_t pen = 0, brush = 0, font = 0;
    // Copies of the canvas values each handle was made from, compared on every sync.
    TPen penValue;
    TBrush brushValue;
    TFont fontValue;
    // Set after RestoreDC: the file has put back older selections, so an object that still matches
    // must be selected again.
    bool reselectPen = false, reselectBrush = false, reselectFont = false;
    // Empty means the file's value is unknown, so the next syncText writes it.
    std::optional<uint32_t> bkMode;
    std::optional<TColor> bkColor, textColor;
    // What the GDI+-like layer paints through this canvas's painter.
    std::unique_ptr<QPaintDevice> device;
};

TMetafileCanvas::TMetafileCanvas(TMetafile& target, int width, int height)
    : target_(target), out_(width, height), e_(std::make_unique<Emitted>()) {
    // Written once up front; TextOut never changes the alignment, so every text record uses this
    // one.
    out_.SetTextAlign(TA_TOP);
    // The device is at least 1×1 even for a zero or negative size.
    e_->device = MakeRecordingDevice(out_, std::max(1, width), std::max(1, height));
    TCanvasAccess::BindDevice(*this, e_->device.get());
}

TMetafileCanvas::~TMetafileCanvas() {
    try {
        Finish();
    } catch (...) {
        // A destructor cannot report; an explicit Finish does.
    }
}

void TMetafileCanvas::Finish() {
    // Finish runs once; later calls and the destructor do nothing.
    if (finished_) return;
    finished_ = true;
    TCanvasAccess::BindDevice(*this, nullptr); // ends the painter: all of it is written
    // A throw here reaches the caller of an explicit Finish but is swallowed in the destructor.
    target_.LoadFromBytes(out_.Finish());
}

namespace {
// Any style not listed, solid included, is written as PS_SOLID.
uint32_t penStyle(TPenStyle s) {
    switch (s) {
    case psDash:
        return PS_DASH;
    case psDot:
        return PS_DOT;
    case psDashDot:
        return PS_DASHDOT;
    case psDashDotDot:
        return PS_DASHDOTDOT;
    case psClear:
        return PS_NULL;
    case psInsideFrame:
        return PS_INSIDEFRAME;
    default:
        return PS_SOLID;
    }
}
} // namespace

void TMetafileCanvas::syncPen() {
    // Same pen already created: no new object, only a reselect if a restore may have replaced it.
    if (e_->pen && e_->penValue == *Pen()) {
        if (e_->reselectPen) out_.SelectObject(e_->pen);
        e_->reselectPen = false;
        return;
    }
    // Widths of 1 or less are written as 0, so width 1 gives a 0-width pen in the file.
    const uint32_t h =
        out_.CreatePen(penStyle(Pen()->Style()), Pen()->Width() <= 1 ? 0 : Pen()->Width(),
                       ColorToRGB(Pen()->Color()));
    // The new pen is selected before the old one is deleted, so the file never deletes the object
    // that is currently selected.
    out_.SelectObject(h);
    if (e_->pen) out_.DeleteObject(e_->pen);
    e_->pen = h;
    e_->reselectPen = false;
    e_->penValue.Assign(Pen());
}

void TMetafileCanvas::syncBrush() {
    if (e_->brush && e_->brushValue == *Brush()) {
        if (e_->reselectBrush) out_.SelectObject(e_->brush);
        e_->reselectBrush = false;
        return;
    }
    const TBrushStyle s = Brush()->Style();
    // Every style other than solid and clear is written as a hatch.
    const uint32_t style = s == bsSolid ? BS_SOLID : s == bsClear ? BS_NULL : BS_HATCHED;
    // The hatch index counts from bsHorizontal, so hatch styles must keep their order after it;
    // earlier styles give 0.
    const uint32_t hatch = s >= bsHorizontal ? uint32_t(s - bsHorizontal) : 0;
    const uint32_t h = out_.CreateBrush(style, ColorToRGB(Brush()->Color()), hatch);
    out_.SelectObject(h);
    if (e_->brush) out_.DeleteObject(e_->brush);
    e_->brush = h;
    e_->reselectBrush = false;
    e_->brushValue.Assign(Brush());
}

void TMetafileCanvas::syncFont() {
    if (e_->font && e_->fontValue == *Font()) {
        if (e_->reselectFont) out_.SelectObject(e_->font);
        e_->reselectFont = false;
        return;
    }
    TLogFont lf;
    // A zero height falls back to 8 points as a negative pixel height; at 96 pixels per inch that
    // is 8*96/72, about -11.
    lf.Height = Font()->Height() ? Font()->Height() : -MulDiv(8, TFont::PixelsPerInch, 72);
    lf.Escapement = Font()->Orientation();
    // Bold maps to weight 700, anything else to 400.
    lf.Weight = Font()->Style().Contains(fsBold) ? 700 : 400;
    lf.Italic = Font()->Style().Contains(fsItalic);
    lf.Underline = Font()->Style().Contains(fsUnderline);
    lf.StrikeOut = Font()->Style().Contains(fsStrikeOut);
    lf.Charset = Font()->Charset();
    // An empty name uses the default face, so the record always names one.
    lf.FaceName = Font()->Name().empty() ? TFont::DefaultName : Font()->Name();
    const uint32_t h = out_.CreateFont(lf);
    out_.SelectObject(h);
    if (e_->font) out_.DeleteObject(e_->font);
    e_->font = h;
    e_->reselectFont = false;
    e_->fontValue.Assign(Font());
}

void TMetafileCanvas::syncText(bool cellFilled) {
    // A solid brush fills the text cell whatever the background mode.
    const uint32_t mode = cellFilled || BkMode() == bkOpaque ? OPAQUE : TRANSPARENT;
    const TColor bk = ColorToRGB(cellFilled ? Brush()->Color() : BkColor());
    // Each value is written only when it differs from the cached one.
    if (e_->bkMode != mode) out_.SetBkMode(mode), e_->bkMode = mode;
    if (e_->bkColor != bk) out_.SetBkColor(bk), e_->bkColor = bk;
    const TColor tc = ColorToRGB(Font()->Color());
    if (e_->textColor != tc) out_.SetTextColor(tc), e_->textColor = tc;
}

void TMetafileCanvas::MoveTo(int x, int y) {
    TCanvas::MoveTo(x, y);
    out_.MoveTo(x, y);
}

void TMetafileCanvas::LineTo(int x, int y) {
    // Only the base canvas position moves here; the file's LineTo moves the file's own current
    // position.
    TCanvas::MoveTo(x, y);
    syncPen();
    out_.LineTo(x, y);
}

void TMetafileCanvas::Polyline(std::span<const TPoint> points) {
    // Fewer than two points draw nothing and emit no record.
    if (points.size() < 2) return;
    syncPen();
    out_.Polyline(points);
}

void TMetafileCanvas::Polygon(std::span<const TPoint> points) {
    if (points.size() < 2) return;
    syncPen();
    syncBrush();
    // The fill mode is written again on every polygon.
    out_.SetPolyFillMode(ALTERNATE);
    out_.Polygon(points);
}

void TMetafileCanvas::Rectangle(int x1, int y1, int x2, int y2) {
    syncPen();
    syncBrush();
    out_.Rectangle(TRect(x1, y1, x2, y2));
}

void TMetafileCanvas::Ellipse(int x1, int y1, int x2, int y2) {
    syncPen();
    syncBrush();
    out_.Ellipse(TRect(x1, y1, x2, y2));
}

void TMetafileCanvas::RoundRect(int x1, int y1, int x2, int y2, int x3, int y3) {
    syncPen();
    syncBrush();
    out_.RoundRect(TRect(x1, y1, x2, y2), x3, y3);
}

void TMetafileCanvas::FillRect(const TRect& r) {
    // Empty rectangles and clear brushes write nothing; the pen is not used.
    if (IsRectEmpty(r) || Brush()->Style() == bsClear) return;
    syncBrush();
    out_.PatBlt(r);
}

void TMetafileCanvas::FrameRect(const TRect& r) {
    if (IsRectEmpty(r) || Brush()->Style() == bsClear) return;
    syncBrush();
    // Four one-pixel strips painted with the brush: for (0,0,10,5) they are (0,0,10,1),
    // (0,4,10,5), (0,0,1,5) and (9,0,10,5).
    out_.PatBlt(TRect(r.Left, r.Top, r.Right, r.Top + 1));
    out_.PatBlt(TRect(r.Left, r.Bottom - 1, r.Right, r.Bottom));
    out_.PatBlt(TRect(r.Left, r.Top, r.Left + 1, r.Bottom));
    out_.PatBlt(TRect(r.Right - 1, r.Top, r.Right, r.Bottom));
}

void TMetafileCanvas::SetPixel(int x, int y, TColor color) {
    out_.SetPixel(x, y, ColorToRGB(color));
}

void TMetafileCanvas::TextOut(int x, int y, const std::string& text) {
    // Empty text writes nothing, not even font or colour records.
    if (text.empty()) return;
    syncFont();
    // A solid brush makes the text cell opaque in the brush colour.
    syncText(Brush()->Style() == bsSolid);
    out_.ExtTextOut(x, y, text);
}

namespace {
TRasterImage rasterOf(const TBitmap& bitmap) {
    // Converted to 32-bit RGB so each row copies as width×4 bytes into the raster.
    const QImage img = TCanvasAccess::Image(bitmap).convertToFormat(QImage::Format_RGB32);
    TRasterImage r(img.width(), img.height());
    for (int y = 0; y < img.height(); ++y)
        std::memcpy(r.Scanline(y), img.constScanLine(y), size_t(img.width()) * 4);
    // RGB32 leaves the top byte at 0xFF: opaque pixels in the file.
    return r;
}
} // namespace

void TMetafileCanvas::Draw(int x, int y, const TBitmap& bitmap) {
    if (bitmap.Empty()) return;
    // Drawn at the bitmap's own size with its top-left at (x, y).
    out_.StretchDIBits(Bounds(x, y, bitmap.Width(), bitmap.Height()), rasterOf(bitmap));
}

void TMetafileCanvas::StretchDraw(const TRect& r, const TBitmap& bitmap) {
    // Zero-width or zero-height targets write nothing.
    if (bitmap.Empty() || r.Width() == 0 || r.Height() == 0) return;
    out_.StretchDIBits(r, rasterOf(bitmap));
}

void TMetafileCanvas::SelectClipRegion(const TRegion* region) {
    TCanvas::SelectClipRegion(region);
    if (!region) {
        out_.ResetClip();
        return;
    }
    std::vector<TRect> rects;
    // QRect's right and bottom are inclusive, so left plus width gives the exclusive edge: left 2,
    // width 3 gives right 5.
    for (const QRect& q : region->data().region)
        rects.emplace_back(q.left(), q.top(), q.left() + q.width(), q.top() + q.height());
    out_.SelectClipRects(rects);
}

void TMetafileCanvas::IntersectClipRect(const TRect& r) {
    TCanvas::IntersectClipRect(r);
    out_.IntersectClipRect(r);
}

int TMetafileCanvas::SaveDC() {
    // The file save is written first; the returned id is the base canvas's.
    out_.SaveDC();
    return TCanvas::SaveDC();
}

bool TMetafileCanvas::RestoreDC(int id) {
    const int before = int(TCanvas::SaveDC()) - 1; // count of saves, probed
    // Undoes the probe save, leaving the stack as the caller left it.
    TCanvas::RestoreDC(-1);
    const bool ok = TCanvas::RestoreDC(id);
    if (!ok) return false;
    // The file counts back from the latest save, as our own id may not.
    const int target = id < 0 ? before + id + 1 : id;
    // The file takes a negative offset from the latest save: with 3 saves, id -1 gives target 3
    // and offset -1, and id 2 gives target 2 and offset -2.
    out_.RestoreDC(target - before - 1);
    // Restoring puts back the objects selected at the save.
    e_->reselectPen = e_->reselectBrush = e_->reselectFont = true;
    // Cached text state is forgotten so the next text call writes it again.
    e_->bkMode.reset();
    e_->bkColor.reset();
    e_->textColor.reset();
    return true;
}
