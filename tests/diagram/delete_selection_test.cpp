// Deleting the selection of a shown page: what a deleted control and the
// anchors it leaves fire, in their order, what the window repaints, where the
// scroll bars end up and the snapshot the deletion records. Each control
// fires its removal and a modified event, in the order it was selected; each
// anchor on it is released before its removal; the window is repainted
// whole and the range fits what is left.
#include <QPaintEvent>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "EventLogCanvas.h"
#include "diagram/DiagramScrollBar.h"
#include "diagram/DiagramUndo.h"
#include "diagram/SideLine.h"

namespace {

// The bounds of the parts of a widget painted since the last look.
class TPaintedArea : public QObject {
public:
    explicit TPaintedArea(QWidget* w) : w_(w) { w->installEventFilter(this); }
    ~TPaintedArea() override { w_->removeEventFilter(this); }
    QRect Take() { return std::exchange(area_, QRect()); }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (o == w_ && e->type() == QEvent::Paint) area_ |= static_cast<QPaintEvent*>(e)->rect();
        return false;
    }

private:
    QWidget* w_;
    QRect area_;
};

std::string Text(QRect r) {
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) +
           "x" + std::to_string(r.height());
}

struct DeleteSelection : EventLogCanvas {
    std::string scrollBars() const {
        return "horz " + std::to_string(d.HorzScrollBar()->Range()) + " at " +
               std::to_string(d.HorzScrollBar()->Position()) + ", vert " +
               std::to_string(d.VertScrollBar()->Range()) + " at " +
               std::to_string(d.VertScrollBar()->Position());
    }
};

// Two blocks joined by a line, a line hanging on that line's end and a line
// left behind on the second block, a group of two blocks, a block far to the
// right and down that the page scrolls to, and a selected block that may not
// be deleted.
TEST_F(DeleteSelection, FiresWhatEachControlPromisesInOrder) {
    TDiagramBlock* a = AddLinkedBlock(f, Rect(40, 40, 100, 100));
    TDiagramBlock* b = AddLinkedBlock(f, Rect(240, 40, 300, 100));
    auto* joined = AddLine<TDiagramLine>(f, Point(100, 70), Point(240, 70));
    joined->SourceLinkPoint()->AnchorTo(a->LinkPoints()->Items(1));
    joined->TargetLinkPoint()->AnchorTo(b->LinkPoints()->Items(0));
    auto* hanging = AddLine<TDiagramLine>(f, Point(240, 70), Point(260, 160));
    hanging->SourceLinkPoint()->AnchorTo(joined->TargetLinkPoint());
    auto* kept = AddLine<TDiagramLine>(f, Point(300, 70), Point(400, 200));
    kept->SourceLinkPoint()->AnchorTo(b->LinkPoints()->Items(1));
    auto* onHanging = AddLine<TDiagramSideLine>(f, Point(260, 160), Point(330, 260));
    onHanging->SourceLinkPoint()->AnchorTo(hanging->TargetLinkPoint());
    TDiagramBlock* m1 = block(Rect(60, 300, 120, 340));
    TDiagramBlock* m2 = block(Rect(160, 300, 220, 340));
    TGroupBlock* g = group({m1, m2});
    auto* toMember = AddLine<TDiagramLine>(f, Point(90, 400), Point(130, 450));
    m1->LinkPoints()->AddLinkPoint(50, 100);
    toMember->SourceLinkPoint()->AnchorTo(m1->LinkPoints()->Items(0));
    TDiagramBlock* distant = block(Rect(1500, 1100, 1560, 1150));
    TDiagramBlock* fixed = block(Rect(400, 400, 440, 440));
    fixed->SetRestrictions(TControlRestrictions{crNoDelete});
    d.HorzScrollBar()->SetPosition(300);
    d.VertScrollBar()->SetPosition(200);
    QTest::qWait(20);

    for (TDiagramControl* c :
         std::vector<TDiagramControl*>{b, joined, distant, a, g, hanging, fixed})
        c->SetSelected(true);
    watchAll();
    log.push_back("before: " + scrollBars());
    TPaintedArea painted(w);
    QTest::qWait(20);
    painted.Take();
    d.UndoStack()->Reset();

    d.DeleteSelection();
    log.push_back("after: " + scrollBars());
    QTest::qWait(50);
    log.push_back("painted " + Text(painted.Take()));
    std::string left;
    for (int i = 0; i < d.DControlCount(); ++i)
        left += d.GetDControl(i)->Name() + " ";
    log.push_back("left " + left);
    for (TDiagramControl* c : std::vector<TDiagramControl*>{kept, onHanging, toMember}) {
        std::string at = c->Name() + " at";
        for (TPoint p : handlePoints(c->Handles()))
            at += " " + std::to_string(p.X) + "," + std::to_string(p.Y);
        log.push_back(at);
    }
    log.push_back(std::string("kept anchored ") +
                  (kept->SourceLinkPoint()->Anchor() ? "yes" : "no") + ", member line anchored " +
                  (toMember->SourceLinkPoint()->Anchor() ? "yes" : "no"));
    TDiagramUndoStack& undo = *d.UndoStack();
    ASSERT_EQ(undo.Count(), 2);
    log.push_back("undo " + undo.Item(1)->Caption);
    TMemoryStream now;
    d.SaveToStream(now, false);
    EXPECT_EQ(undo.Item(1)->Snapshot().Bytes(), now.Bytes());

    const std::vector<std::string> expected = {
        "before: horz 1561 at 300, vert 1151 at 200",
        "element LinkRemoved DiagramBlock2 DiagramLine1 DiagramLine1.1",
        "element LinkRemoved DiagramBlock2 DiagramLine3 DiagramLine3.0",
        "RemoveDControl DiagramBlock2",
        "Modified",
        "element LinkRemoved DiagramLine1 DiagramLine2 DiagramLine2.0",
        "RemoveDControl DiagramLine1",
        "Modified",
        "RemoveDControl DiagramBlock5",
        "Modified",
        "RemoveDControl DiagramBlock1",
        "Modified",
        "RemoveDControl GroupBlock1",
        "Modified",
        "element LinkRemoved DiagramBlock3 DiagramLine4 DiagramLine4.0",
        "RemoveDControl DiagramBlock3",
        "Modified",
        "RemoveDControl DiagramBlock4",
        "Modified",
        "element LinkRemoved DiagramLine2 DiagramSideLine1 DiagramSideLine1.0",
        "RemoveDControl DiagramLine2",
        "Modified",
        "after: horz 900 at 0, vert 600 at 0",
        "painted 0,0 900x600",
        "left DiagramLine3 DiagramSideLine1 DiagramLine4 DiagramBlock6 ",
        "DiagramLine3 at 300,70 400,200",
        "DiagramSideLine1 at 260,160 330,260",
        "DiagramLine4 at 90,340 130,450",
        "kept anchored no, member line anchored no",
        "undo delete",
    };
    EXPECT_EQ(log, expected);
}

} // namespace
