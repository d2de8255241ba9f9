// Blocks: data model and geometry, shapes and hit tests, handle arithmetic.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "diagram/Diagram.h"
#include "platform/Bitmap.h"
#include "platform/Canvas.h"
#include "platform/Properties.h"

namespace {
// A plain block that counts its redraw requests.
class TCountingBlock : public TDiagramBlock {
public:
    // Counts the calls to Changed; the tests compare it with zero to tell whether a setter asked
    // for a redraw.
    int changes = 0;
    int afterBounds = 0;
    // Counts first and then calls the base, so the block still does its normal redraw work while
    // the call is counted.
    void Changed() override {
        ++changes;
        TDiagramBlock::Changed();
    }
    // Only counts. It does not call the base, so whatever the base hook does is skipped for this
    // class.
    void AfterBoundsChanged() override { ++afterBounds; }
};

// Returns where the block puts the handle with the given data number.
TPoint handleAt(const TCustomDiagramBlock& b, int data) {
    return b.HandlePositionByData(data);
}

// Returns the handle with the given data number, or null when the block has none. The Visio test
// compares it with nullptr.
const TStretchHandle* handleOf(const TCustomDiagramBlock& b, int data) {
    return b.Handles()->FindByData(data);
}
} // namespace

// Rect takes left, top, right and bottom, so the default block is 50 by 50. Its one text cell
// spans 0..100 both ways, and the rotation centre reads (50, 50), the same as the block's own
// size.
TEST(Block, NewPlainBlockDefaults) {
    TDiagramBlock b;
    EXPECT_EQ(b.GetBlockRect(), Rect(0, 0, 50, 50));
    EXPECT_EQ(b.Shape(), bsRectangle);
    EXPECT_EQ(b.Color(), TColor(0xFFFFFF));
    EXPECT_EQ(b.SelColor(), TColor(0xFFFFFF));
    EXPECT_EQ(b.MinWidth(), 40);
    EXPECT_EQ(b.MinHeight(), 40);
    EXPECT_EQ(b.offsetX(), 0);
    EXPECT_EQ(b.offsetY(), 0);
    EXPECT_EQ(b.scale(), 100);
    EXPECT_FALSE(b.isLocked());
    EXPECT_EQ(b.Brush()->Style(), bsClear);
    EXPECT_EQ(b.Brush()->Color(), clBlack);
    EXPECT_EQ(b.Pen()->Style(), psSolid);
    EXPECT_EQ(b.RotationCenter(), FloatPoint(50, 50));
    EXPECT_EQ(b.RotationStep(), 5);
    EXPECT_FALSE(b.Shadow()->Visible());
    EXPECT_FALSE(b.Gradient()->Visible());
    // Handles 1 to 9, the rotate handle inside near the right edge.
    ASSERT_EQ(b.Handles()->Count(), 9);
    ASSERT_EQ(b.TextCells()->Count(), 1);
    EXPECT_EQ(b.TextCells()->Items(0)->BoundsRect(), Rect(0, 0, 100, 100));
    // Handle 9 sits 5 in from the right edge at mid-height, and handle 5 sits on the bottom-right
    // corner.
    EXPECT_EQ(handleAt(b, 9), Point(45, 25));
    EXPECT_EQ(handleAt(b, 5), Point(50, 50));
    EXPECT_EQ(handleOf(b, 9)->Cursor(), crHandPoint);

    TTextBlock t;
    EXPECT_EQ(t.Shape(), bsNoShape);
    EXPECT_TRUE(t.Restrictions().Contains(crNoRotation));
    EXPECT_EQ(t.Strings()->Text(), "Text block\r\n");
    EXPECT_EQ(t.FirstTextCell()->Text(), "Text block\r\n");
}

// The block is 100 by 60 at (100, 100). Handle 10 lands on its centre (150, 130), and handle 9
// floats 24 above the middle of the top edge.
TEST(Block, VisioStyleFloatsTheRotateHandleAndAddsTheCentreHandle) {
    TDiagram d;
    d.SetHandlesStyle(hsVisio);
    TDiagramBlock b;
    b.SetBounds(100, 100, 100, 60);
    b.SetDiagram(&d);
    ASSERT_NE(handleOf(b, 10), nullptr);
    EXPECT_EQ(handleAt(b, 10), Point(150, 130));
    EXPECT_EQ(handleAt(b, 9), Point(150, 100 - 24));
    // Back to the classic style: handle 9 returns, handle 10 stays.
    d.SetHandlesStyle(hsClassic);
    // In the classic style handle 9 sits 10 in from the right edge of the 100-wide block at
    // mid-height. Handle 10 is still in the list afterwards.
    EXPECT_EQ(handleAt(b, 9), Point(190, 130));
    EXPECT_NE(handleOf(b, 10), nullptr);
    b.SetDiagram(nullptr);
}

// Minimums below 5, negatives included, are clamped to 5. Setting a minimum never calls Changed.
TEST(Block, MinimumSizesNeverGoBelowFive) {
    TCountingBlock b;
    b.SetMinWidth(3);
    EXPECT_EQ(b.MinWidth(), 5);
    b.SetMinHeight(-10);
    EXPECT_EQ(b.MinHeight(), 5);
    b.SetMinWidth(60);
    EXPECT_EQ(b.MinWidth(), 60);
    EXPECT_EQ(b.changes, 0); // no redraw
}

// Corners given in the wrong order are swapped, so (80,70,10,20) becomes (10,20,80,70) with width
// 70. That first real change fires OnModified once and AfterBoundsChanged once.
TEST(Block, RectangleIsNormalisedAndAnUnchangedOneFiresNothing) {
    TDiagram d;
    int modified = 0;
    d.OnModified = [&](TObject*) { ++modified; };
    TCountingBlock b;
    b.SetDiagram(&d);
    // Resets the counter so that only the rectangle changes below are counted.
    modified = 0;
    b.SetBlockRect(Rect(80, 70, 10, 20));
    EXPECT_EQ(b.GetBlockRect(), Rect(10, 20, 80, 70));
    EXPECT_EQ(b.Width(), 70);
    EXPECT_EQ(modified, 1);
    EXPECT_EQ(b.afterBounds, 1);
    // Sets the same rectangle again through both setters. SetBounds takes width and height, so
    // (70, 50) matches. No further OnModified fires.
    b.SetBlockRect(Rect(10, 20, 80, 70));
    b.SetBounds(10, 20, 70, 50);
    EXPECT_EQ(modified, 1);
    // The update counter holds the redraw back, not the change itself.
    d.BeginUpdate();
    b.MoveBy(5, 5);
    EXPECT_EQ(b.GetBlockRect(), Rect(15, 25, 85, 75));
    EXPECT_EQ(modified, 2);
    d.EndUpdate();
    b.SetDiagram(nullptr);
}

// Reading Strings, even twice, must not call Changed. Assigning a list does call it, and the
// stored text gains a CRLF ending.
TEST(Block, ReadingStringsHasNoSideEffect) {
    TCountingBlock b;
    const int before = b.changes;
    const std::string text = b.Strings()->Text();
    (void)b.Strings();
    EXPECT_EQ(b.changes, before);
    TStringList l;
    l.SetText("Bonjour");
    b.SetStrings(&l);
    EXPECT_GT(b.changes, before);
    EXPECT_EQ(b.Strings()->Text(), "Bonjour\r\n");
}

// When no text cell exists, the alignment, vertical alignment and word-wrap getters return
// taCenter, vaTop and true without adding a cell. The first setter call creates the cell.
TEST(Block, TextViewsReadTheFirstCellWithoutCreatingOne) {
    TDiagramBlock b;
    TStringList l;
    l.SetText("Bonjour");
    b.SetStrings(&l);
    EXPECT_EQ(b.FirstTextCell()->Text(), "Bonjour\r\n");
    b.TextCells()->Clear();
    EXPECT_EQ(b.Alignment(), taCenter);
    EXPECT_EQ(b.VertAlign(), vaTop);
    EXPECT_TRUE(b.WordWrap());
    EXPECT_EQ(b.TextCells()->Count(), 0);
    b.SetAlignment(taLeftJustify);
    ASSERT_EQ(b.TextCells()->Count(), 1);
    EXPECT_EQ(b.Alignment(), taLeftJustify);
}

// When the list is empty, a cell is created to carry the flag. When several cells exist, only cell
// 0 changes and the second keeps its value.
TEST(Block, FirstCellRotateFontTouchesOnlyTheFirstCellAndCreatesIt) {
    TDiagramBlock b;
    b.TextCells()->Clear();
    SetFirstCellRotateFont(b, true);
    ASSERT_EQ(b.TextCells()->Count(), 1);
    EXPECT_TRUE(b.TextCells()->Items(0)->RotateFont());

    TTextCell* second = b.TextCells()->Add();
    const bool secondBefore = second->RotateFont();
    SetFirstCellRotateFont(b, false);
    EXPECT_EQ(b.TextCells()->Count(), 2);
    EXPECT_FALSE(b.TextCells()->Items(0)->RotateFont());
    EXPECT_EQ(second->RotateFont(), secondBefore);
}

namespace {
// A block that notes its hover hooks in the same journal as the canvas events.
class THoverBlock : public TDiagramBlock {
public:
    // Must point at a live vector before either hover hook runs, since both hooks write through it
    // without a null check.
    std::vector<std::string>* journal = nullptr;
    void MouseEnter() override { journal->push_back("block enter"); }
    void MouseLeave() override { journal->push_back("block leave"); }
};
} // namespace

// DoBlockMouseEnter and DoBlockMouseLeave run the block's own hook first and then the canvas
// handler. The handler receives the block itself.
TEST(Block, HoverHooksRunBeforeTheCanvasEvents) {
    TDiagram d;
    std::vector<std::string> journal;
    THoverBlock b;
    b.journal = &journal;
    b.SetDiagram(&d);
    TCustomDiagramBlock* seen = nullptr;
    d.OnBlockMouseEnter = [&](TObject*, TCustomDiagramBlock* blk) {
        journal.push_back("canvas enter");
        seen = blk;
    };
    d.DoBlockMouseEnter(&b);
    d.OnBlockMouseLeave = [&](TObject*, TCustomDiagramBlock*) {
        journal.push_back("canvas leave");
    };
    d.DoBlockMouseLeave(&b);
    EXPECT_EQ(seen, &b);
    EXPECT_EQ(journal, (std::vector<std::string>{"block enter", "canvas enter", "block leave",
                                                 "canvas leave"}));
    // Without a handler on the canvas the hook still runs.
    d.OnBlockMouseEnter = nullptr;
    journal.clear();
    d.DoBlockMouseEnter(&b);
    EXPECT_EQ(journal, std::vector<std::string>{"block enter"});
    b.SetDiagram(nullptr);
}

// Turning 90 degrees about the centre (50, 25) maps the offset (-50, -25) of corner (0, 0) to (25,
// -50). Adding the centre back gives (75, -25).
TEST(Block, LinkPointsTurnWithTheBlock) {
    TDiagramBlock b;
    b.SetBounds(0, 0, 100, 50);
    TLinkPoint* lp = b.LinkPoints()->AddLinkPoint(0, 0);
    TPoint p;
    lp->GetPosition(p);
    EXPECT_EQ(p, Point(0, 0));
    b.SetAngle(90);
    lp->GetPosition(p);
    EXPECT_EQ(p, Point(75, -25));
}

// Point i uses bit i mod 32. Points 0 and 33 set bits 0 and 1, which gives 3.
TEST(Block, CollapsedNodesUseOneBitPerPointModuloThirtyTwo) {
    TDiagramBlock b;
    for (int i = 0; i < 34; ++i)
        b.LinkPoints()->AddLinkPoint(i, 0);
    const auto find = [&] {
        TFiler f;
        b.DefineProperties(f);
        return *f.Find("CollapsedNodes");
    };
    // With no point collapsed, the property reports no data, so nothing is streamed.
    EXPECT_FALSE(find().HasData); // none collapsed: not written
    b.BeginLoading();
    b.LinkPoints()->Items(0)->SetCollapsed(true);
    b.LinkPoints()->Items(33)->SetCollapsed(true);
    EXPECT_TRUE(find().HasData);
    EXPECT_EQ(PropValueInt(find().Write()), 3);

    TDiagramBlock r;
    for (int i = 0; i < 34; ++i)
        r.LinkPoints()->AddLinkPoint(i, 0);
    r.BeginLoading();
    TFiler f;
    r.DefineProperties(f);
    // Reading 3 sets bits 0 and 1. Each bit marks every point that shares it: bit 0 covers points
    // 0 and 32, bit 1 covers points 1 and 33. Point 2 stays open.
    f.Find("CollapsedNodes")->Read(int64_t(3));
    for (int i : {0, 1, 32, 33})
        EXPECT_TRUE(r.LinkPoints()->Items(i)->Collapsed()) << i;
    EXPECT_FALSE(r.LinkPoints()->Items(2)->Collapsed());
}

// The four panel picture values are stored and read back unchanged, and none of them calls
// Changed.
TEST(Block, PanelPictureSettingsAreStoredWithoutRedraw) {
    TCountingBlock b;
    b.SetOffsetX(30);
    b.SetOffsetY(-20);
    b.SetScale(25);
    b.SetIsLocked(true);
    EXPECT_EQ(b.changes, 0);
    EXPECT_EQ(b.offsetX(), 30);
    EXPECT_EQ(b.offsetY(), -20);
    EXPECT_EQ(b.scale(), 25);
}

TEST(Block, PublishedPropertiesInStreamOrder) {
    // Collects the property names from "Left" to the end of the class's list, so the order itself
    // is under test.
    auto fromLeft = [](const TClass& c) {
        std::vector<std::string> out;
        bool started = false;
        for (const TPropInfo* p : c.Properties()) {
            started = started || p->Name == "Left";
            if (started) out.push_back(p->Name);
        }
        return out;
    };
    const std::vector<std::string> shared = {"Angle",          "Brush",       "SelBrush",
                                             "Color",          "SelColor",    "Pen",
                                             "Shape",          "LinkPoints",  "Strings",
                                             "Alignment",      "VertAlign",   "ClipText",
                                             "WordWrap",       "TextCells",   "Restrictions",
                                             "Font",           "DiagramFont", "MinWidth",
                                             "MinHeight",      "Shadow",      "ShowHint",
                                             "ParentShowHint", "Hint",        "Gradient",
                                             "Bitmap",         "BitmapMode",  "BitmapTransparent",
                                             "Metafile",       "Picture",     "PictureMode",
                                             "Transparent",    "Cursor",      "StringData",
                                             "Visible",        "Layer",       "Transparency"};
    // Builds the full name list for a class from the eight leading names, using the class's own
    // spelling of the two offsets, followed by the shared tail.
    auto expected = [&](const char* ox, const char* oy) {
        std::vector<std::string> v = {"Left", "Top", "Width", "Height",
                                      ox,     oy,    "scale", "isLocked"};
        v.insert(v.end(), shared.begin(), shared.end());
        return v;
    };
    struct Case {
        const TClass& cls;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {TCustomDiagramBlock::StaticClass(),
         {"Left", "Top", "Width", "Height", "offsetX", "offsetY", "scale", "isLocked"}},
        // The plain block spells the offsets with a capital in the same slots.
        {TDiagramBlock::StaticClass(), expected("OffsetX", "OffsetY")},
        {TTextBlock::StaticClass(), expected("offsetX", "offsetY")},
    };
    // Every listed property must lack a default, and no class publishes RotationCenter.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cls.Name());
        EXPECT_EQ(fromLeft(c.cls), c.names);
        for (const std::string& n : c.names)
            EXPECT_FALSE(c.cls.FindProperty(n)->HasDefault) << n;
        EXPECT_EQ(c.cls.FindProperty("RotationCenter"), nullptr);
    }

    // The text views belong to the first cell, which TextCells streams.
    TDiagramBlock b;
    b.SetAlignment(taLeftJustify);
    b.SetWordWrap(false);
    const TClass& cls = TDiagramBlock::StaticClass();
    // Each text view is either transient or has a stored rule that returns false for this block.
    // That holds even after SetAlignment and SetWordWrap gave them non-default values, so they are
    // never written twice.
    for (const char* n : {"Strings", "Alignment", "VertAlign", "WordWrap"}) {
        const TPropInfo* p = cls.FindProperty(n);
        EXPECT_TRUE(p->Transient || (p->StoredRule && !p->StoredRule(b))) << n;
    }
    // These must always be streamed: they are not transient, and any stored rule they have says
    // yes.
    for (const char* n : {"Left", "offsetX", "scale", "isLocked", "Shape", "MinWidth", "TextCells",
                          "Transparency"}) {
        const TPropInfo* p = cls.FindProperty(n);
        EXPECT_FALSE(p->Transient) << n;
        EXPECT_TRUE(!p->StoredRule || p->StoredRule(b)) << n;
    }
}

// Each property is first set to the value it already holds, which must cause no redraw. It is then
// set to a different value, which must read back and redraw only when the case says so.
TEST(Block, PlainSettersRedrawOnlyOnARealChange) {
    struct Case {
        const char* name;
        int64_t other; // a value unlike the default
        bool redraws;
    };
    const Case cases[] = {
        {"Shape", bsEllipse, true},      {"Color", 0x0000FF, true},
        {"SelColor", 0x00FF00, true},    {"ClipText", 1, true},
        {"Transparent", 1, true},        {"BitmapMode", bmTile, true},
        {"PictureMode", pmScaled, true}, {"BitmapTransparent", 1, true},
        {"MinWidth", 70, false},         {"MinHeight", 70, false},
        {"OffsetX", 12, false},          {"OffsetY", -12, false},
        {"scale", 250, false},           {"isLocked", 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TCountingBlock b;
        const TPropInfo* p = TDiagramBlock::StaticClass().FindProperty(c.name);
        ASSERT_NE(p, nullptr);
        // Reads through the property info rather than a typed getter, so one loop covers enum,
        // colour, bool and int properties alike.
        const int64_t current = p->GetOrd(b);
        p->SetOrd(b, current);
        EXPECT_EQ(b.changes, 0);
        p->SetOrd(b, c.other);
        EXPECT_EQ(p->GetOrd(b), c.other);
        EXPECT_EQ(b.changes > 0, c.redraws);
    }
}

// The block is 100 by 50 and turned 90 degrees, so the default centre reads (50, 25) in pixels.
// Setting the centre to (0, 0) makes it read (75, -25), which is where the top-left corner lies
// after the turn.
TEST(Block, MovedRotationCentreAtNinetyDegreesLiesAtTheTopRightCorner) {
    TDiagramBlock b;
    b.SetBounds(0, 0, 100, 50);
    b.SetAngle(90);
    EXPECT_EQ(b.GetRotationCenter(), FloatPoint(50, 25));
    b.SetRotationCenter(FloatPoint(0, 0));
    EXPECT_EQ(b.GetRotationCenter(), FloatPoint(75, -25));
    // The extent follows the painted block, whatever the rotation centre.
    TRect e;
    // Turned a quarter, the block is 50 wide and 100 tall about (50, 25). That gives x from 25 to
    // 75 and y from -25 to 75.
    b.GetExtentRect(e);
    EXPECT_EQ(e, Rect(25, -25, 75, 75));
    const TPointXArray c = b.GetRotatedCorners(90);
    ASSERT_EQ(c.size(), 4u);
    EXPECT_EQ(c[0], FloatPoint(75, -25)); // top-left
    EXPECT_EQ(c[1], FloatPoint(25, 75));  // bottom-right
}

TEST(BlockShape, HitTests) {
    struct Case {
        TBlockShape shape;
        TRect rect;
        double angle;
        TPoint p;
        bool hit;
    };
    // In the diamond case, (8, 8) lies 42 + 42 = 84 from the centre by the sum of offsets, which
    // is more than 50. In the ellipse case the shape is turned to 50 wide and 100 tall, so 45
    // below the centre hits and 45 to the right misses.
    const Case cases[] = {
        {bsNoShape, Rect(0, 0, 100, 50), 0, Point(2, 2), true},
        {bsNoShape, Rect(0, 0, 100, 50), 0, Point(98, 48), true},
        {bsNoShape, Rect(0, 0, 100, 50), 0, Point(102, 25), false},
        {bsDiamond, Rect(0, 0, 100, 100), 0, Point(8, 8), false},
        {bsDiamond, Rect(0, 0, 100, 100), 0, Point(50, 50), true},
        {bsEllipse, Rect(0, 0, 100, 50), 90, Point(50, 25 + 45), true},
        {bsEllipse, Rect(0, 0, 100, 50), 90, Point(50 + 45, 25), false},
        // Square-round corners: radius 12.5 both ways on a 200 by 50 block.
        {bsSquareRound, Rect(0, 0, 200, 50), 0, Point(2, 2), false},
        {bsSquareRound, Rect(0, 0, 200, 50), 0, Point(4, 4), true},
        {bsSquareRound, Rect(0, 0, 200, 50), 0, Point(2, 5), false},
        {bsSquareRound, Rect(0, 0, 200, 50), 0, Point(10, 1), true},
        // Round rectangle: 25 wide and 6.25 high in radius.
        {bsRoundRect, Rect(0, 0, 200, 50), 0, Point(3, 3), false},
        {bsRoundRect, Rect(0, 0, 200, 50), 0, Point(10, 2), true},
        {bsRoundRect, Rect(0, 0, 200, 50), 0, Point(2, 5), true},
        {bsRoundRect, Rect(0, 0, 200, 50), 0, Point(10, 1), false},
    };
    // Square-round corners are circles of radius 12.5 centred at (12.5, 12.5). (2,2) is 14.85 away
    // and misses; (4,4) is 12.02 and hits; (2,5) is 12.9 and misses; (10,1) is 11.77 and hits.
    // Round-rect corners are ellipses with radii 25 by 6.25. (3,3) scores 1.04 and misses; (10,2)
    // scores 0.82 and hits; (2,5) scores 0.89 and hits; (10,1) scores 1.07 and misses.
    for (const Case& c : cases) {
        TDiagramBlock b;
        b.SetShape(c.shape);
        b.SetBlockRect(c.rect);
        b.SetAngle(c.angle);
        EXPECT_EQ(b.HitTest(c.p), c.hit)
            << BlockShapeInfo.Name(c.shape) << " at " << c.p.X << "," << c.p.Y;
    }
}

// Points supplied by OnGetSurroundPts replace the shape. The triangle takes in (10, 10) but not
// (90, 90), where x + y is 180. Two points enclose nothing, so the hit test fails and the region
// is empty.
TEST(BlockShape, SurroundHandlerReplacesTheShapeAndTooFewPointsEncloseNothing) {
    TDiagram d;
    TDiagramBlock b;
    b.SetBounds(0, 0, 100, 100);
    b.SetDiagram(&d);
    TPointArray pts{Point(0, 0), Point(100, 0), Point(0, 100)};
    d.OnGetSurroundPts = [&](TObject*, TCustomDiagramBlock*, TPointArray& out) { out = pts; };
    EXPECT_TRUE(b.HitTest(Point(10, 10)));
    EXPECT_FALSE(b.HitTest(Point(90, 90)));
    pts = {Point(0, 0), Point(100, 100)};
    EXPECT_FALSE(b.HitTest(Point(50, 50)));
    EXPECT_TRUE(b.GetShapeRegion().IsEmpty());
    b.SetDiagram(nullptr);
}

TEST(BlockHandles, ResizeKeepsTheOppositeCornerAndFlipsPastTheMinimum) {
    struct Case {
        TPoint to;
        TRect expected;
    };
    // Dragging the bottom-right handle of a 100 by 100 block at the origin.
    const Case cases[] = {
        {Point(30, 30), Rect(0, 0, 40, 40)},
        {Point(10, 10), Rect(0, -40, 40, 0)},
        {Point(150, 120), Rect(0, 0, 150, 120)},
    };
    for (const Case& c : cases) {
        TDiagramBlock b;
        b.SetBounds(0, 0, 100, 100);
        // Handle 5 is the bottom-right corner, so the drag is the target minus (100, 100). A
        // target of (30, 30) is clamped to the 40 minimum. A target of (10, 10) yields a 40 by 40
        // rectangle above the top edge. A target of (150, 120) is taken as it is.
        EXPECT_EQ(b.ResizeByHandle(5, c.to.X - 100, c.to.Y - 100), c.expected);
    }
}

TEST(BlockHandles, TurnedResizeKeepsTheTopLeftCornerOnThePage) {
    // For handles 5, 4 and 6 on a block turned 30 degrees, the page position of the turned
    // top-left corner must stay within 1.5 pixels while the rectangle itself changes.
    for (int data : {5, 4, 6}) {
        TDiagramBlock b;
        b.SetBounds(100, 100, 200, 100);
        b.SetAngle(30);
        const TPointX before = b.GetRotatedCorners(30)[0];
        b.SetBlockRect(b.ResizeByHandle(data, 40, 25));
        const TPointX after = b.GetRotatedCorners(30)[0];
        EXPECT_NEAR(after.X, before.X, 1.5) << data;
        EXPECT_NEAR(after.Y, before.Y, 1.5) << data;
        EXPECT_NE(b.GetBlockRect(), Rect(100, 100, 300, 200)) << data;
    }
}

// With crKeepRatio, every corner and side handle keeps width over height at 2, to within 0.03.
TEST(BlockHandles, KeptRatioAndRefusedResize) {
    TDiagramBlock b;
    b.SetBounds(0, 0, 200, 100);
    b.SetRestrictions(TControlRestrictions{crKeepRatio});
    for (int data : {1, 3, 5, 7, 2, 4}) {
        const TRect r = b.ResizeByHandle(data, 37, 23);
        EXPECT_NEAR(double(r.Right - r.Left) / (r.Bottom - r.Top), 2.0, 0.03) << data;
    }
    // A block with no height has no ratio to keep: the step is skipped.
    b.SetBounds(0, 0, 200, 0);
    const TRect flat = b.ResizeByHandle(5, 10, 10);
    EXPECT_GE(flat.Bottom - flat.Top, b.MinHeight());
    b.SetRestrictions(TControlRestrictions{crNoResize});
    // crNoResize makes ResizeByHandle return the current rectangle untouched.
    EXPECT_EQ(b.ResizeByHandle(5, 50, 50), b.GetBlockRect());
}

// Angles round to the nearest multiple of the step, and halves go to the even multiple. For
// example, 12.5 / 5 = 2.5 gives 2 and so 10, and 362.5 / 5 = 72.5 gives 72, which is 360 and wraps
// to 0.
TEST(BlockHandles, RotationSnapsToFiveDegreesHalvesToEven) {
    const std::pair<double, double> cases[] = {{2, 0},     {7, 5},   {8, 10},
                                               {12.5, 10}, {33, 35}, {355 + 7.5, 0}};
    for (auto [in, out] : cases)
        EXPECT_EQ(SnapRotation(in, 5), out) << in;
    TDiagramBlock b;
    b.SetAngle(33);
    // A drag of zero still snaps the current 33 degrees to 35.
    EXPECT_EQ(b.AngleFromHandle(9, 0, 0), 35);
}

// The rotate handle starts at (90, 50) on this 100 by 100 block. Turning its offset from the
// corner (0, 0) a quarter clockwise gives (-50, 90), which is 90 degrees. The block's centre (50,
// 50) moves to (-50, 50), so the unturned rectangle becomes (-100, 0, 0, 100).
TEST(BlockHandles, RotatingAboutTheTopLeftCornerMovesTheBlock) {
    TDiagramBlock b;
    b.SetBounds(0, 0, 100, 100);
    b.SetRotationCenter(FloatPoint(0, 0));
    const TPoint p0 = b.HandlePositionByData(9);
    EXPECT_EQ(p0, Point(90, 50));
    // Turn the rotate handle 90 degrees clockwise about the corner.
    const TPoint p1 = Point(-50, 90);
    EXPECT_EQ(b.AngleFromHandle(9, p1.X - p0.X, p1.Y - p0.Y), 90);
    EXPECT_EQ(b.RotateByHandle(9, p1.X - p0.X, p1.Y - p0.Y), Rect(-100, 0, 0, 100));

    // The text block has crNoRotation. It puts handle 9 far outside itself, and any drag gives an
    // angle of 0.
    TTextBlock t;
    EXPECT_EQ(t.HandlePositionByData(9), Point(100000, 100000));
    EXPECT_EQ(t.AngleFromHandle(9, 40, 40), 0);
}

// Drags are read as a percentage of the block's size and added to the stored centre of 50 percent.
// 20 of 200 is 10 percent, giving 60, and -10 of 100 gives 40. The result is not stored, since the
// second call starts again from 50: 200 of 200 gives 150.
TEST(BlockHandles, RotationCentreMovesInPercentAndMayLeaveTheBlock) {
    TDiagramBlock b;
    b.SetBounds(0, 0, 200, 100);
    EXPECT_EQ(b.MoveRotationCenter(20, -10), FloatPoint(60, 40));
    EXPECT_EQ(b.MoveRotationCenter(200, 0), FloatPoint(150, 50));
    b.SetAngle(90);
    // Turned a quarter: a drag down the page runs along the block's width.
    const TPointX c = b.MoveRotationCenter(0, 20);
    EXPECT_NEAR(c.X, 60, 1e-3);
    EXPECT_NEAR(c.Y, 50, 1e-3);
}

// At 0 and 180 degrees, handle 1 shows the diagonal cursor. At 45 degrees it turns to crSizeNS,
// and handles 4 and 8 take the diagonal cursor.
TEST(BlockHandles, SizeCursorsFollowTheAngle) {
    TDiagramBlock b;
    EXPECT_EQ(handleOf(b, 1)->Cursor(), crSizeNWSE);
    b.SetAngle(45);
    EXPECT_EQ(handleOf(b, 1)->Cursor(), crSizeNS);
    EXPECT_EQ(handleOf(b, 4)->Cursor(), crSizeNWSE);
    EXPECT_EQ(handleOf(b, 8)->Cursor(), crSizeNWSE);
    b.SetAngle(180);
    EXPECT_EQ(handleOf(b, 1)->Cursor(), crSizeNWSE);
}

TEST(BlockHandles, FocusOutlineInvertsAndErasesItself) {
    TBitmap page(60, 60);
    TCanvas& c = *page.Canvas();
    c.Brush()->SetColor(clWhite);
    c.FillRect(Rect(0, 0, 60, 60));
    c.Pen()->SetColor(clRed);
    TDiagramBlock b;
    b.SetAngle(30);
    // The outline is drawn by inverting pixels, so more than 20 change on a white page. Afterwards
    // the pen's colour and copy mode must be as before.
    b.DrawRotatedFocusRect(c, Rect(10, 10, 50, 50), 30);
    int changed = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x)
            changed += c.Pixels(x, y) != clWhite;
    EXPECT_GT(changed, 20);
    EXPECT_EQ(c.Pen()->Color(), clRed);
    EXPECT_EQ(c.Pen()->Mode(), pmCopy);
    // A second identical call must invert the same pixels back, leaving every pixel white.
    b.DrawRotatedFocusRect(c, Rect(10, 10, 50, 50), 30);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x)
            ASSERT_EQ(c.Pixels(x, y), clWhite) << x << "," << y;
    EXPECT_EQ(b.PaintedClientRect(), Rect(10, 10, 50, 50));
}
