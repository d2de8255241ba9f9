#pragma once
// Small concrete elements for driving the canvas: a block that is hit
// wherever its extent allows (or where a test says), and a line given by its
// path points.
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include <QWidget>

#include "diagram/Diagram.h"
#include "diagram/GroupBlock.h"
#include "platform/Properties.h"
#include "platform/QtControl.h"
#include "platform/Streams.h"

// The page of two blocks and the lines anchored to them that tests craft
// anchoring pages from, as its bytes.
inline std::string AnchoredLines() {
    std::ifstream in(std::filesystem::path(GRIMASKA_SOURCE_DIR) / "tests" / "documents" /
                         "anchored_lines.dgr",
                     std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Places a control's window in a window of the form, as a form does: the
// canvas then has a parent window to scroll in. Not shown.
struct THostWindow {
    QWidget host;
    explicit THostWindow(TCustomControl& control) {
        TControlAccess::Widget(control)->setParent(&host);
        // Large enough that events anywhere on the canvas reach it.
        host.resize(1600, 1200);
    }
};

class TTestBlock : public TCustomDiagramBlock {
public:
    static const TClass& StaticClass() {
        static const TClass c = DescribeClass<TTestBlock>(
            "TTestBlock", &TCustomDiagramBlock::StaticClass(), [](auto&) {});
        return c;
    }
    const char* ClassName() const override { return "TTestBlock"; }
    const TClass* ClassType() const override { return &StaticClass(); }
    // A bare element: none of the handles and text cell a block starts with,
    // so tests lay out their own.
    TTestBlock() {
        Handles()->Clear();
        TextCells()->Clear();
    }
    // Handles stand where they say, unmapped, as on the element base.
    void GetHandlePosition(TStretchHandle* h, TPoint& p) override {
        TDiagramControl::GetHandlePosition(h, p);
    }

    std::function<bool(TPoint)> hit;
    TPointArray surround;
    std::vector<std::string>* log = nullptr;
    int changes = 0;

    void HandlesChanged() override {}
    void AnchorChanged(TLinkPoint*) override {}
    void AnchorUpdated(TLinkPoint*, int) override {}
    void Paint(TCanvas&, const TRect&) override {}
    bool HitTest(TPoint p) override { return hit ? hit(p) : PtInRect(BlockRect(), p); }
    void MoveBy(int dx, int dy) override { SetBounds(Left() + dx, Top() + dy, Width(), Height()); }
    void GetExtentRect(TRect& r) override { r = BlockRect(); }
    void StartMove() override {}
    void UpdateMove(TControlMoveInfo&) override {}
    void UpdateInsert(TInsertInfo&) override {}
    void UpdatePointInsert(TPointInsertInfo&) override {}
    void StartHandleDrag() override {}
    void UpdateHandleDrag(THandleDragInfo&) override {}
    TPointArray GetSurroundPoints() override { return surround; }
    void AngleChanged(double n, double o) override {
        if (log) log->push_back("angle " + std::to_string(int(n)) + " " + std::to_string(int(o)));
        TCustomDiagramBlock::AngleChanged(n, o);
    }
    void Changed() override {
        ++changes;
        TCustomDiagramBlock::Changed();
    }
};

class TTestLine : public TCustomDiagramLine {
public:
    static const TClass& StaticClass() {
        static const TClass c =
            DescribeClass<TTestLine>("TTestLine", &TCustomDiagramLine::StaticClass(), [](auto&) {});
        return c;
    }
    const char* ClassName() const override { return "TTestLine"; }
    const TClass* ClassType() const override { return &StaticClass(); }

    void SetPath(TPointXArray points) { pathPoints_ = std::move(points); }
    // The path stays as given, whatever the handles say.
    void UpdatePoints(TStretchHandles*) override {}
    void HandlesChanged() override {}
    void AnchorChanged(TLinkPoint*) override {}
    void AnchorUpdated(TLinkPoint*, int) override {}
    void Paint(TCanvas&, const TRect&) override {}
    bool HitTest(TPoint) override { return true; }
    void MoveBy(int, int) override {}
    void GetBoundsRect(TRect& r) override { GetExtentRect(r); }
    void GetExtentRect(TRect& r) override {
        r = TRect();
        for (TPointX p : pathPoints_)
            UnionRect(r, r, Rect(int(p.X), int(p.Y), int(p.X) + 1, int(p.Y) + 1));
    }
    void StartMove() override {}
    void UpdateMove(TControlMoveInfo&) override {}
    void UpdateInsert(TInsertInfo&) override {}
    void UpdatePointInsert(TPointInsertInfo&) override {}
    void StartHandleDrag() override {}
    void UpdateHandleDrag(THandleDragInfo&) override {}
};

// A form that owns a canvas and its elements, as the editor's window does.
struct TTestForm : TComponent {
    TDiagram* diagram = CreateComponent<TDiagram>();
    THostWindow window{*diagram};
    std::vector<std::string> log;
    // The handlers write into log: free the components while it lives.
    ~TTestForm() override { DestroyComponents(); }

    TTestBlock* block(TRect r, bool attach = true) {
        auto* b = static_cast<TTestBlock*>(diagram->CreateDControl(TTestBlock::StaticClass(), ""));
        b->SetBounds(r.Left, r.Top, r.Width(), r.Height());
        if (attach) b->SetDiagram(diagram);
        return b;
    }
    TTestLine* line(TPointXArray pts) {
        auto* l = static_cast<TTestLine*>(diagram->CreateDControl(TTestLine::StaticClass(), ""));
        l->SetPath(std::move(pts));
        l->SetDiagram(diagram);
        return l;
    }
    // Writes every canvas event into log, with the element's name.
    void watch() {
        auto name = [](TDiagramControl* c) { return c ? c->Name() : std::string("nil"); };
        TDiagram& d = *diagram;
        d.OnInsertBlock = [=, this](TObject*, TCustomDiagramBlock* b) {
            log.push_back("InsertBlock " + name(b));
        };
        d.OnInsertLink = [=, this](TObject*, TCustomDiagramLine* l) {
            log.push_back("InsertLink " + name(l));
        };
        d.OnInsertDControl = [=, this](TObject*, TDiagramControl* c) {
            log.push_back("InsertDControl " + name(c));
        };
        d.OnRemoveDControl = [=, this](TObject*, TDiagramControl* c) {
            log.push_back("RemoveDControl " + name(c));
        };
        d.OnSelectDControl = [=, this](TObject*, TDiagramControl* c) {
            log.push_back("Select " + name(c));
        };
        d.OnUnselectDControl = [=, this](TObject*, TDiagramControl* c) {
            log.push_back("Unselect " + name(c));
        };
        d.OnModified = [this](TObject*) { log.push_back("Modified"); };
        d.OnSelectionChanging = [this](TObject*) { log.push_back("Changing"); };
        d.OnSelectionChanged = [this](TObject*) { log.push_back("Changed"); };
    }
};

// A page's text form, as saved to a file, and read back from it.
inline std::string SaveText(TDiagram& d) {
    TMemoryStream s;
    d.SaveToStream(s, true);
    return std::string(s.Bytes().begin(), s.Bytes().end());
}

inline void LoadText(TDiagram& d, const std::string& text) {
    TMemoryStream s;
    s.WriteBuffer(text.data(), int64_t(text.size()));
    s.SetPosition(0);
    d.LoadFromStream(s, true);
}

// A group of members on d.
inline TGroupBlock* AddGroup(TDiagram& d, std::initializer_list<TDiagramControl*> members) {
    auto* g = static_cast<TGroupBlock*>(d.CreateDControl(TGroupBlock::StaticClass(), ""));
    g->SetDiagram(&d);
    g->SetMinWidth(5);
    g->SetMinHeight(5);
    for (TDiagramControl* m : members)
        g->Members()->AddDControl(m);
    return g;
}
