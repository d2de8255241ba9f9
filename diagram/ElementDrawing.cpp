/*
 * Turns a cell's text into placed lines and draws it, either through a GDI-like canvas or through
 * GDI+-like graphics. SplitCellLines breaks the text at line breaks. WrapCellLines fits each line
 * to a pixel width using a measuring function the caller passes in. LayoutCellText then places the
 * lines inside the cell by horizontal and vertical alignment. DrawCellTextOn instead hands the
 * whole string to the graphics layer, rotated about a centre, and reports the device area it may
 * ink. The other helpers convert a font's angle, style and transparency, and size the in-place
 * editor over its cell.
 */
#include "diagram/ElementDrawing.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "platform/SysUtils.h"

// --- pure layout -------------------------------------------------------------

std::vector<std::string> SplitCellLines(const std::string& text) {
    std::vector<std::string> lines;
    // An empty text yields no lines at all, not one empty line.
    if (text.empty()) return lines;
    std::string cur;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(cur);
            cur.clear();
            // CR LF counts as a single break, so "a\r\nb" gives "a","b", while "a\n\nb" keeps the
            // empty middle line: "a","","b".
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            cur += c;
        }
    }
    // A text ending in a line break has no line after it.
    if (!cur.empty() || (text.back() != '\n' && text.back() != '\r')) lines.push_back(cur);
    return lines;
}

namespace {

// Byte offsets of the code points of s, plus s.size().
std::vector<size_t> charStarts(const std::string& s) {
    // A byte whose top two bits are 10 is a UTF-8 continuation byte and starts no code point, so a
    // two-byte "é" adds one offset. The closing s.size() lets starts[n] mark the end of the n-th
    // character.
    std::vector<size_t> out;
    for (size_t i = 0; i < s.size(); ++i)
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) out.push_back(i);
    out.push_back(s.size());
    return out;
}

void prependRest(std::string& rest, const std::string& words) {
    // Pieces cut later come from further left, so each goes in front of what was cut before,
    // joined by one space, and the remainder keeps its original word order.
    if (!rest.empty()) rest = " " + rest;
    rest = words + rest;
}

} // namespace

std::vector<std::string> WrapCellLines(const std::vector<std::string>& lines, int width,
                                       const std::function<int(const std::string&)>& textWidth) {
    std::vector<std::string> out;
    // Declared outside the loop over source lines: once it is raised to LLONG_MAX, this and every
    // later source line is left unwrapped.
    long long wrapWidth = width;
    for (const std::string& source : lines) {
        if (source.empty()) {
            // Empty lines pass through unmeasured, so blank lines survive wrapping.
            out.push_back(source);
            continue;
        }
        std::string current = source;
        std::string rest;
        for (;;) {
            // Words are moved from the end into rest until the line fits. Example: for "aa bb cc"
            // with room for five characters, "cc" is moved, "aa bb" fits and is emitted, then "cc"
            // becomes the next line.
            while (textWidth(current) > wrapWidth) {
                const size_t space = current.rfind(' ');
                if (space != std::string::npos) {
                    prependRest(rest, current.substr(space + 1));
                    current.erase(space);
                    continue;
                }
                // There is no space left to break at, so the line is broken between code points.
                // The search runs downward from all but one character and takes the longest prefix
                // that fits; fit stays 0 when not even one character fits.
                const std::vector<size_t> starts = charStarts(current);
                const int chars = int(starts.size()) - 1;
                int fit = 0;
                for (int n = chars - 1; n >= 1; --n)
                    if (textWidth(current.substr(0, starts[size_t(n)])) <= wrapWidth) {
                        fit = n;
                        break;
                    }
                if (fit > 0) {
                    prependRest(rest, current.substr(starts[size_t(fit)]));
                    current.erase(starts[size_t(fit)]);
                    continue;
                }
                // Not even one character fits: give up wrapping.
                if (!rest.empty()) rest = " " + rest;
                current += rest;
                rest.clear();
                wrapWidth = LLONG_MAX;
            }
            out.push_back(current);
            // The cut-off remainder becomes the next line to fit, until nothing is left.
            if (rest.empty()) break;
            current = rest;
            rest.clear();
        }
    }
    return out;
}

TCellTextLayout LayoutCellText(const TRect& rect, const std::string& text, TAlignment alignment,
                               TVertAlign vertAlign, bool wordWrap, int lineHeight,
                               const std::function<int(const std::string&)>& textWidth) {
    // A rectangle given with its edges reversed is normalised first, so the width and the centring
    // below are never negative.
    TRect r = rect;
    if (r.Left > r.Right) std::swap(r.Left, r.Right);
    if (r.Top > r.Bottom) std::swap(r.Top, r.Bottom);
    std::vector<std::string> lines = SplitCellLines(text);
    if (wordWrap) lines = WrapCellLines(lines, r.Right - r.Left, textWidth);

    TCellTextLayout out;
    // Sentinel bounds let the first line's min and max replace them.
    TRect b{INT_MAX, INT_MAX, -INT_MAX, -INT_MAX};
    const int total = int(lines.size()) * lineHeight;
    // Example: Top 10, Bottom 50, two lines of height 12 with vaCenter gives total 24 and y = 10 +
    // (40 - 24) / 2 = 18. Text taller than the cell starts above Top.
    int y = vertAlign == vaBottom   ? r.Bottom - total
            : vertAlign == vaCenter ? r.Top + (r.Bottom - r.Top - total) / 2
                                    : r.Top;
    if (!lines.empty()) b.Top = y;
    for (const std::string& line : lines) {
        const int w = textWidth(line);
        // Right-justified lines end at x + w = r.Right + 1. Centred lines share the spare width
        // equally, rounded toward zero.
        const int x = alignment == taRightJustify ? r.Right - w + 1
                      : alignment == taCenter     ? r.Left + (r.Right - r.Left - w) / 2
                                                  : r.Left;
        b.Left = std::min(b.Left, x);
        b.Right = std::max(b.Right, x + w);
        out.Lines.push_back({x, y, line});
        y += lineHeight;
        b.Bottom = y;
    }
    // With no lines the sentinels remain, and the bounds fall back to the whole cell.
    if (b.Left == INT_MAX || b.Top == INT_MAX || b.Right == -INT_MAX || b.Bottom == -INT_MAX) b = r;
    out.Bounds = b;
    return out;
}

int RotatedFontEscapement(double angle) {
    // NaN or infinite angles give no rotation.
    if (!std::isfinite(angle)) return 0;
    // fmod instead of repeated steps of 360: a huge angle takes no time.
    double e = std::fmod(-angle, 360.0);
    if (e < 0) e += 360;
    return int(Round(e * 10));
}

std::unique_ptr<TFont> MakeRotatedFont(const TFont& font, double angle) {
    auto f = std::make_unique<TFont>();
    // The new font copies every attribute of font and only then gets its orientation, so font
    // itself is unchanged.
    f->Assign(&font);
    f->SetOrientation(RotatedFontEscapement(angle));
    return f;
}

gp::Font MakeGPFont(const TFont& font) {
    int style = 0;
    if (font.Style().Contains(fsBold)) style |= gp::FontStyleBold;
    if (font.Style().Contains(fsItalic)) style |= gp::FontStyleItalic;
    if (font.Style().Contains(fsUnderline)) style |= gp::FontStyleUnderline;
    if (font.Style().Contains(fsStrikeOut)) style |= gp::FontStyleStrikeout;
    // A positive Height (cell height) is as good a size as a negative one
    // (character height); the sign must not give a negative em size.
    return gp::Font(font.Name(), float(std::abs(font.Height())), style);
}

int CellTextAlpha(int transparency) {
    // Example: 0 gives 255, 100 gives 0, and 50 gives 127.5, which nearbyint rounds to 128 in the
    // default mode. Values outside 0..100 are clamped into the byte range.
    const long double a = (100.0L - transparency) * 255.0L / 100.0L;
    return std::clamp(int(std::nearbyint(double(a))), 0, 255);
}

TRect DrawCellTextOn(gp::Graphics& g, const TFont& font, TRect& bounds, int transparency,
                     bool drawText, bool clip, TPoint centre, double angle, bool wordWrap,
                     TVertAlign vertAlign, TAlignment alignment, const std::string& text,
                     const TRect& layoutRect,
                     const std::function<void(const gp::RectF&)>& drawFrame, float frameReach) {
    gp::StringFormat format(0);
    const TColor c = ColorToRGB(font.Color());
    // The low byte of the RGB colour goes to the red channel, the next to green and the third to
    // blue.
    gp::SolidBrush brush(gp::MakeARGB(uint8_t(CellTextAlpha(transparency)), uint8_t(c & 0xFF),
                                      uint8_t((c >> 8) & 0xFF), uint8_t((c >> 16) & 0xFF)));
    const gp::Font gpFont = MakeGPFont(font);
    gp::RectF l(float(layoutRect.Left), float(layoutRect.Top),
                float(layoutRect.Right - layoutRect.Left),
                float(layoutRect.Bottom - layoutRect.Top));
    TRect covered{};
    // Transform and clip are saved here and restored on both the normal and the exception path, so
    // the caller's graphics state is left as it was.
    const gp::GraphicsState state = g.Save();
    try {
        // Translating to the centre, rotating, and translating back turns everything drawn below
        // about centre rather than about the origin.
        g.TranslateTransform(float(centre.X), float(centre.Y));
        g.RotateTransform(float(angle));
        g.TranslateTransform(float(-centre.X), float(-centre.Y));
        format.SetAlignment(alignment == taLeftJustify    ? gp::StringAlignmentNear
                            : alignment == taRightJustify ? gp::StringAlignmentFar
                                                          : gp::StringAlignmentCenter);
        format.SetLineAlignment(vertAlign == vaTop      ? gp::StringAlignmentNear
                                : vertAlign == vaBottom ? gp::StringAlignmentFar
                                                        : gp::StringAlignmentCenter);
        // NoClip lets glyphs reach past the layout rectangle; cutting happens only through SetClip
        // when clip is set.
        format.SetFormatFlags(gp::StringFormatFlagsNoClip |
                              (wordWrap ? 0 : gp::StringFormatFlagsNoWrap));
        // GDI+ breaks lines at LF; the CR of CR LF would show as a glyph.
        std::string shown = text;
        // Every CR is removed, so a lone CR is dropped instead of breaking the line.
        shown.erase(std::remove(shown.begin(), shown.end(), '\r'), shown.end());
        if (clip) {
            g.SetClip(l, gp::CombineModeReplace);
        } else {
            // Without clipping, the text is measured with no bounding box. A taller result grows
            // the layout rectangle, keeping its bottom for vaTop, its middle for vaCenter and its
            // top for vaBottom. Example: height 20 and measured 50 with vaCenter moves Y up 15 and
            // sets the height to 50.
            const gp::RectF m = g.MeasureString(shown, gpFont, gp::PointF(0, 0), &format);
            const float d = m.Height - l.Height;
            if (d > 0) {
                if (vertAlign == vaTop)
                    l.Y -= d;
                else if (vertAlign == vaCenter)
                    l.Y -= d / 2;
                l.Height = m.Height;
            }
        }
        // bounds is the measured box in the same unrotated coordinates as layoutRect, rounded to
        // whole units.
        const gp::RectF box = g.MeasureString(shown, gpFont, l, &format);
        bounds = Rect(int(Round(box.X)), int(Round(box.Y)), int(Round(box.X + box.Width)),
                      int(Round(box.Y + box.Height)));
        // Glyphs may ink a little past the box that lays them out: an em
        // around it holds them, and the frame's pen around the layout
        // rectangle, when it reaches further.
        const float em = std::max(gpFont.GetSize(), 1.0f), reach = std::max(em, frameReach);
        const float left = std::min(box.X - em, l.X - reach),
                    top = std::min(box.Y - em, l.Y - reach);
        const gp::RectF ink{left, top,
                            std::max(box.X + box.Width + em, l.X + l.Width + reach) - left,
                            std::max(box.Y + box.Height + em, l.Y + l.Height + reach) - top};
        // The ink rectangle is grown by an em, or by the frame's reach when that is larger, and
        // then passed to DeviceBounds; the result is what the function returns.
        covered = g.DeviceBounds(ink);
        // The frame goes down before the text, so the text lies on top of it.
        if (drawFrame) drawFrame(l);
        // Text whose ink area is not visible is laid out and measured but never drawn.
        if (drawText && g.IsVisible(ink)) g.DrawString(shown, gpFont, l, &format, brush);
    } catch (...) {
        g.Restore(state);
        throw;
    }
    g.Restore(state);
    return covered;
}

TRect MemoBoundsFor(const TRect& r, int margin, int textHeight, TAlignment alignment,
                    TVertAlign vertAlign) {
    // Example: Left 10, Right 60 and margin 2 give w = 50 + 1 + 4 = 55, with Left 8 for left and
    // centre alignment and 12 for right alignment.
    const int w = r.Right - r.Left + 1 + 2 * margin;
    const int h = textHeight;
    TRect out;
    out.Left = alignment == taRightJustify ? r.Left + margin : r.Left - margin;
    out.Right = out.Left + w;
    switch (vertAlign) {
    case vaBottom:
        // The editor's height is textHeight + 2, so bottom anchoring puts its lower edge exactly
        // on r.Bottom.
        out.Top = r.Bottom - h - 2;
        break;
    case vaCenter:
        // Centring is integer arithmetic: the middle of r, less half the text height, less one for
        // half of the extra two.
        out.Top = (r.Bottom + r.Top) / 2 - h / 2 - 1;
        break;
    default:
        out.Top = r.Top;
        break;
    }
    out.Bottom = out.Top + h + 2;
    return out;
}

int MemoLineCount(const std::string& text, int displayedLines, int caretLine) {
    // Displayed (wrapped) lines; an empty last line counts only while the
    // caret stands on it, so typing Enter grows the editor at once.
    int n = std::max(displayedLines, 1);
    // Only a CR LF at the very end counts as an empty last line; a lone LF there does not.
    const bool emptyLast = text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0;
    if (emptyLast && caretLine != n - 1) --n;
    return std::max(n, 1);
}
