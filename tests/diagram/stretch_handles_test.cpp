/*
 * Checks the handle collection a block owns and the handles in it, mostly without a canvas.
 * TCountingBlock overrides the two owner callbacks the collection calls, so each test can count
 * update reports and see which handles were destroyed. The tests cover how Assign reuses handle
 * objects, lookups by data and by style, enabled state under restrictions, change reports from
 * point moves, and, through a form's canvas, finding drawn handles of selected elements.
 */
#include <gtest/gtest.h>

#include "DiagramFixtures.h"
#include "diagram/Diagram.h"

namespace {

// Counts each HandlesChanged report and keeps, in order, every handle reported by
// HandleDestroying.
class TCountingBlock : public TTestBlock {
public:
    int handleChanges = 0;
    std::vector<TStretchHandle*> destroyed;
    void HandlesChanged() override { ++handleChanges; }
    void HandleDestroying(TStretchHandle* h) override { destroyed.push_back(h); }
};

// Clears first, then adds n handles whose position and data are base + i, with cursor crSizeWE and
// style hsCustom; n = 2, base = 100 gives data 100 and 101.
void fill(TStretchHandles& hs, int n, int base) {
    hs.Clear();
    for (int i = 0; i < n; ++i)
        hs.AddHandle(base + i, base + i, crSizeWE, base + i, hsCustom);
}

} // namespace

TEST(StretchHandles, AssignKeepsTheFirstAndLastHandleObjects) {
    TCountingBlock a, b;
    TStretchHandles& five = *a.Handles();
    TStretchHandles& two = *b.Handles();
    fill(five, 5, 0);
    fill(two, 2, 100);
    TStretchHandle* first = five.Items(0);
    TStretchHandle* last = five.Items(4);
    // Shrinking five to two keeps the first and last objects, destroys the three between, and
    // loads the kept last one with the source's second values (101).
    five.Assign(&two);
    ASSERT_EQ(five.Count(), 2);
    EXPECT_EQ(five.Items(0), first);
    EXPECT_EQ(five.Items(1), last);
    EXPECT_EQ(a.destroyed.size(), 3u);
    EXPECT_EQ(last->OrX(), 101);
    EXPECT_EQ(last->Data(), 101);

    fill(five, 5, 0);
    TStretchHandle* tFirst = two.Items(0);
    TStretchHandle* tLast = two.Items(1);
    b.handleChanges = 0;
    // Growing two to five keeps both ends, adds three handles, and reports the whole change as one
    // update.
    two.Assign(&five);
    ASSERT_EQ(two.Count(), 5);
    EXPECT_EQ(two.Items(0), tFirst);
    EXPECT_EQ(two.Items(4), tLast);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(two.Items(i)->OrX(), i);
        EXPECT_EQ(two.Items(i)->Cursor(), crSizeWE);
    }
    // Styles are not copied: the ends keep theirs, new ones are default.
    EXPECT_EQ(two.Items(0)->Style(), hsCustom);
    EXPECT_EQ(two.Items(2)->Style(), hsSize);
    EXPECT_EQ(b.handleChanges, 1) << "one collection update";
}

TEST(StretchHandles, FindAndStyleLookups) {
    TCountingBlock a;
    TStretchHandles& hs = *a.Handles();
    TStretchHandle* h1 = hs.AddHandle(0, 0, crSizeNS, 7, hsSize);
    hs.AddHandle(1, 1, crSizeNS, 7, hsSize);
    TStretchHandle* rot = hs.AddHandle(2, 2, crSizeNS, 9, hsRotate);
    // Both handles carry data 7; the first one added is returned.
    EXPECT_EQ(hs.FindByData(7), h1);
    EXPECT_EQ(hs.FindByData(8), nullptr);
    EXPECT_EQ(hs.RotateHandle(), rot);
    EXPECT_EQ(hs.RotCenterHandle(), nullptr);
}

TEST(StretchHandles, EnabledUnderNoResizeOnlyWhenAlwaysEnabled) {
    TCountingBlock a;
    TStretchHandle* rot = a.Handles()->AddHandle(0, 0, crDefault, 0, hsRotate);
    EXPECT_TRUE(rot->IsEnabled());
    // crNoResize disables even the rotate handle until it is marked always enabled.
    a.SetRestrictions(TControlRestrictions{crNoResize});
    EXPECT_FALSE(rot->IsEnabled());
    rot->SetAlwaysEnabled(true);
    EXPECT_TRUE(rot->IsEnabled());
}

TEST(StretchHandles, SetOrPointReportsOneChangeOnlyWhenItMoves) {
    TCountingBlock a;
    TStretchHandle* h = a.Handles()->Add();
    a.handleChanges = 0;
    // A new handle already stands at the origin, so this move reports nothing.
    h->SetOrPoint(FloatPoint(0, 0));
    EXPECT_EQ(a.handleChanges, 0);
    h->SetOrPoint(FloatPoint(3, 4));
    EXPECT_EQ(a.handleChanges, 1);
    TPoint p;
    h->GetPosition(p);
    EXPECT_EQ(p, Point(3, 4));
}

TEST(DrawPoints, AddAndAssign) {
    TDrawPoints pts;
    TDrawPoint* p = pts.AddPoint(3, -4);
    EXPECT_EQ(p->GetPoint(), Point(3, -4));
    TDrawPoints copy;
    copy.Assign(&pts);
    ASSERT_EQ(copy.Count(), 1);
    EXPECT_EQ(copy.Items(0)->GetPoint(), Point(3, -4));
}

TEST(StretchHandles, CanvasFindsDrawnHandlesOfSelectedElements) {
    TTestForm form;
    TTestBlock* b = form.block(Rect(0, 0, 100, 100));
    TStretchHandle* h = b->Handles()->AddHandle(40, 40, crDefault, 0, hsSize);
    EXPECT_EQ(form.diagram->FindHandleAt(Point(40, 40), false), nullptr) << "not selected";
    b->SetSelected(true);
    // (45, 35) is 5 units from the handle on each axis and still hits; (46, 40), 6 units away,
    // misses.
    EXPECT_EQ(form.diagram->FindHandleAt(Point(45, 35), false), h);
    EXPECT_EQ(form.diagram->FindHandleAt(Point(46, 40), false), nullptr);
    h->SetVisible(false);
    EXPECT_EQ(form.diagram->FindHandleAt(Point(40, 40), false), nullptr);
}
