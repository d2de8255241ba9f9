/*
 * Each drawing override appends a TCanvasCall and then forwards to TCanvas, which draws only when
 * a device is bound. The call holds the op name, integer arguments, points and text, plus a
 * snapshot of pen, brush, font and pen position. The snapshot is taken before forwarding, so
 * PenPos is where the pen stood before the call. SaveDC alone forwards first, since it records the
 * id the base returns. Calls, CallsOf and Dump read the list, which grows until ClearCalls.
 */
#include "platform/RecordingCanvas.h"

#include "platform/Bitmap.h"
#include "platform/SysUtils.h"

// The returned reference points into calls_ and stays valid only until the next record, since
// push_back may reallocate.
TCanvasCall& TRecordingCanvas::record(const char* op, std::vector<int> args,
                                      std::span<const TPoint> points, const std::string& text) {
    TCanvasCall c;
    c.Op = op;
    c.Args = std::move(args);
    c.Points.assign(points.begin(), points.end());
    c.Text = text;
    c.PenColor = Pen()->Color();
    c.PenStyle = Pen()->Style();
    c.PenMode = Pen()->Mode();
    c.PenWidth = Pen()->Width();
    c.BrushColor = Brush()->Color();
    c.BrushStyle = Brush()->Style();
    c.FontName = Font()->Name();
    c.FontHeight = Font()->Height();
    c.FontColor = Font()->Color();
    c.FontStyle = Font()->Style();
    c.FontOrientation = Font()->Orientation();
    c.PenPos = PenPos();
    calls_.push_back(std::move(c));
    return calls_.back();
}

// Exact, case-sensitive match on the op name; an unknown name gives an empty vector, and each
// match is copied out.
std::vector<TCanvasCall> TRecordingCanvas::CallsOf(const std::string& op) const {
    std::vector<TCanvasCall> out;
    for (const TCanvasCall& c : calls_)
        if (c.Op == op) out.push_back(c);
    return out;
}

namespace {
// Names are indexed by the enum's value, so their order has to follow the enum's; a value past the
// last name gives "?".
const char* penStyleName(TPenStyle s) {
    static const char* const names[] = {"psSolid",      "psDash",  "psDot",        "psDashDot",
                                        "psDashDotDot", "psClear", "psInsideFrame"};
    return s <= psInsideFrame ? names[s] : "?";
}
const char* penModeName(TPenMode m) {
    static const char* const names[] = {
        "pmBlack",       "pmWhite",      "pmNop",         "pmNot",        "pmCopy",  "pmNotCopy",
        "pmMergePenNot", "pmMaskPenNot", "pmMergeNotPen", "pmMaskNotPen", "pmMerge", "pmNotMerge",
        "pmMask",        "pmNotMask",    "pmXor",         "pmNotXor"};
    return m <= pmNotXor ? names[m] : "?";
}
const char* brushStyleName(TBrushStyle s) {
    static const char* const names[] = {"bsSolid",    "bsClear",     "bsHorizontal",
                                        "bsVertical", "bsFDiagonal", "bsBDiagonal",
                                        "bsCross",    "bsDiagCross"};
    return s <= bsDiagCross ? names[s] : "?";
}
// Text calls get their text quoted even when empty and their font listed in Dump.
bool isTextCall(const std::string& op) {
    return op == "TextOut";
}
} // namespace

std::vector<std::string> TRecordingCanvas::Dump() const {
    std::vector<std::string> lines;
    for (const TCanvasCall& c : calls_) {
        // Example: Rectangle(1,2,3,4) with a width-1 solid copy pen and a solid brush dumps as
        // Rectangle(1,2,3,4) pen=C/1/psSolid/pmCopy brush=C'/bsSolid, C and C' being ColorToString
        // of the two colours; a Polyline adds " [(0,0),(5,5)]" after its empty ().
        std::string s = c.Op + "(";
        for (size_t i = 0; i < c.Args.size(); ++i)
            s += (i ? "," : "") + IntToStr(c.Args[i]);
        s += ")";
        if (!c.Points.empty()) {
            s += " [";
            for (size_t i = 0; i < c.Points.size(); ++i)
                s += Format("%s(%d,%d)", i ? "," : "", c.Points[i].X, c.Points[i].Y);
            s += "]";
        }
        // An empty TextOut still shows "" so it cannot be mistaken for a call without text.
        if (!c.Text.empty() || isTextCall(c.Op)) s += " \"" + c.Text + "\"";
        s += Format(" pen=%s/%d/%s/%s brush=%s/%s", ColorToString(c.PenColor).c_str(), c.PenWidth,
                    penStyleName(c.PenStyle), penModeName(c.PenMode),
                    ColorToString(c.BrushColor).c_str(), brushStyleName(c.BrushStyle));
        if (isTextCall(c.Op))
            s += Format(" font=%s/%d/%s/%u/%d", c.FontName.c_str(), c.FontHeight,
                        ColorToString(c.FontColor).c_str(), unsigned(c.FontStyle.Bits()),
                        c.FontOrientation);
        lines.push_back(std::move(s));
    }
    return lines;
}

// Recorded before moving, so the call's PenPos is the old position and Args the new one.
void TRecordingCanvas::MoveTo(int x, int y) {
    record("MoveTo", {x, y});
    TCanvas::MoveTo(x, y);
}
void TRecordingCanvas::LineTo(int x, int y) {
    record("LineTo", {x, y});
    TCanvas::LineTo(x, y);
}
void TRecordingCanvas::Polyline(std::span<const TPoint> points) {
    record("Polyline", {}, points);
    TCanvas::Polyline(points);
}
void TRecordingCanvas::Polygon(std::span<const TPoint> points) {
    record("Polygon", {}, points);
    TCanvas::Polygon(points);
}
void TRecordingCanvas::Rectangle(int x1, int y1, int x2, int y2) {
    record("Rectangle", {x1, y1, x2, y2});
    TCanvas::Rectangle(x1, y1, x2, y2);
}
void TRecordingCanvas::Ellipse(int x1, int y1, int x2, int y2) {
    record("Ellipse", {x1, y1, x2, y2});
    TCanvas::Ellipse(x1, y1, x2, y2);
}
void TRecordingCanvas::RoundRect(int x1, int y1, int x2, int y2, int x3, int y3) {
    record("RoundRect", {x1, y1, x2, y2, x3, y3});
    TCanvas::RoundRect(x1, y1, x2, y2, x3, y3);
}
void TRecordingCanvas::FillRect(const TRect& r) {
    record("FillRect", {r.Left, r.Top, r.Right, r.Bottom});
    TCanvas::FillRect(r);
}
void TRecordingCanvas::FrameRect(const TRect& r) {
    record("FrameRect", {r.Left, r.Top, r.Right, r.Bottom});
    TCanvas::FrameRect(r);
}
// Goes through this class's SetPixel, so each pixel is both recorded and drawn singly;
// TCanvas::SetPixels is not called, and an empty span records nothing.
void TRecordingCanvas::SetPixels(std::span<const TPoint> points, TColor color) {
    for (TPoint pt : points)
        SetPixel(pt.X, pt.Y, color);
}

void TRecordingCanvas::SetPixel(int x, int y, TColor color) {
    // The colour is stored as an integer among the arguments.
    record("SetPixel", {x, y, color});
    TCanvas::SetPixel(x, y, color);
}
void TRecordingCanvas::TextOut(int x, int y, const std::string& text) {
    record("TextOut", {x, y}, {}, text);
    TCanvas::TextOut(x, y, text);
}
void TRecordingCanvas::Draw(int x, int y, const TBitmap& bitmap) {
    // Only the bitmap's size is kept, not its pixels.
    record("Draw", {x, y, bitmap.Width(), bitmap.Height()});
    TCanvas::Draw(x, y, bitmap);
}
void TRecordingCanvas::StretchDraw(const TRect& r, const TBitmap& bitmap) {
    record("StretchDraw", {r.Left, r.Top, r.Right, r.Bottom, bitmap.Width(), bitmap.Height()});
    TCanvas::StretchDraw(r, bitmap);
}
void TRecordingCanvas::SetBkMode(TBkMode mode) {
    record("SetBkMode", {int(mode)});
    TCanvas::SetBkMode(mode);
}
void TRecordingCanvas::SetBkColor(TColor color) {
    record("SetBkColor", {color});
    TCanvas::SetBkColor(color);
}
void TRecordingCanvas::SelectClipRegion(const TRegion* region) {
    // Only the region's bounds are kept, so regions with equal bounds record alike; a null region
    // records no arguments.
    if (region) {
        const TRect b = region->Bounds();
        record("SelectClipRegion", {b.Left, b.Top, b.Right, b.Bottom});
    } else {
        record("SelectClipRegion");
    }
    TCanvas::SelectClipRegion(region);
}
void TRecordingCanvas::IntersectClipRect(const TRect& r) {
    record("IntersectClipRect", {r.Left, r.Top, r.Right, r.Bottom});
    TCanvas::IntersectClipRect(r);
}
int TRecordingCanvas::SaveDC() {
    const int id = TCanvas::SaveDC();
    record("SaveDC", {id});
    return id;
}
bool TRecordingCanvas::RestoreDC(int id) {
    // Recorded even when the base rejects the id and returns false.
    record("RestoreDC", {id});
    return TCanvas::RestoreDC(id);
}
