#pragma once
// Whether a page reads back as it was saved: its text, read into a canvas
// of its own and saved from there, compared line by line with what lets
// pass.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "DiagramFixtures.h"
#include "diagram/CurveLines.h"

inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end + 1;
        out.push_back(text.substr(at, end - at));
        at = end;
    }
    return out;
}

// The "Left" or "Top" of a line "Left = 27" and its value.
inline bool CellEdge(const std::string& line, std::string& key, int& value) {
    const size_t from = line.find_first_not_of(' ');
    const size_t eq = line.find(" = ");
    if (from == std::string::npos || eq == std::string::npos) return false;
    key = line.substr(from, eq - from);
    if (key != "Left" && key != "Top") return false;
    try {
        value = std::stoi(line.substr(eq + 3));
    } catch (...) {
        return false;
    }
    return true;
}

// A curve builds its control handles in single precision and keeps them as
// doubles; a document keeps 15 significant digits of a number, too few for
// such a value, so the handles read back lie a hair off it, and the text
// cell laid along the path from them can round to the next unit. Only that
// is let pass: an edge of a curve's text cell one unit apart. A curve is
// known by its class, so a kind of curve that only adds hooks counts too.
inline bool IsCurveObject(const std::string& object) {
    const size_t colon = object.rfind(": ");
    if (colon == std::string::npos) return false;
    const size_t from = colon + 2;
    const size_t to = object.find_first_of(" \r\n", from);
    const TClass* cls = GetClass(object.substr(from, to == std::string::npos ? to : to - from));
    return cls && (cls->InheritsFrom(TDiagramBezier::StaticClass()) ||
                   cls->InheritsFrom(TDiagramArc::StaticClass()));
}

inline bool CurveCellRoundedApart(const std::string& object, bool inCells, const std::string& x,
                                  const std::string& y) {
    const bool curve = IsCurveObject(object);
    std::string kx, ky;
    int vx = 0, vy = 0;
    return curve && inCells && CellEdge(x, kx, vx) && CellEdge(y, ky, vy) && kx == ky &&
           std::abs(vx - vy) == 1;
}

// Where two saved texts part, with the object each line sits in; "" when
// they do not, or only where a curve's cell is rounded apart (above).
inline std::string FirstDifference(const std::string& a, const std::string& b) {
    const std::vector<std::string> la = Lines(a), lb = Lines(b);
    std::string object;
    bool inCells = false;
    for (size_t i = 0; i < std::max(la.size(), lb.size()); ++i) {
        const std::string x = i < la.size() ? la[i] : "(end)";
        const std::string y = i < lb.size() ? lb[i] : "(end)";
        if (x.find("object ") != std::string::npos) object = x;
        if (x.find("TextCells = <") != std::string::npos)
            inCells = true;
        else if (x.find("end>") != std::string::npos)
            inCells = false;
        if (x != y && !CurveCellRoundedApart(object, inCells, x, y))
            return "line " + std::to_string(i + 1) + " in " + object + "saved:   " + x +
                   "read back: " + y;
    }
    return "";
}

// The page's text but for where its window is scrolled. A canvas sets the
// horizontal range first and both bars follow it at once: the vertical
// position is clamped to the vertical range the canvas had before, so a
// page read into a fresh canvas comes back scrolled less far down than it
// was saved (22 came back as 13, the empty canvas's range).
inline std::string WithoutScroll(const std::string& text) {
    std::string out;
    for (const std::string& line : Lines(text))
        if (line.find("ScrollBar.Position") == std::string::npos) out += line;
    return out;
}

// The page as read into a canvas of its own and saved from there.
inline std::string ReadBack(const std::string& saved) {
    TTestForm fresh;
    LoadText(*fresh.diagram, saved);
    return SaveText(*fresh.diagram);
}
