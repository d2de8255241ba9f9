/*
 * Checks how a block draws its handles, link points and cell text. It does this by reading the
 * calls, with their pen, brush and font state, that a TRecordingCanvas records. DrawFixture builds
 * one block with a handle of each kind. `at` turns a handle's canvas position into client pixels,
 * and `draw` clears the recorded calls before drawing a single handle, so each check sees only
 * that handle's calls. Text drawn through GDI+ is instead checked by counting dark pixels on a
 * real bitmap.
 */
#include <gtest/gtest.h>

#include "DiagramFixtures.h"
#include "diagram/GroupBlock.h"
#include "diagram/Diagram.h"
#include "diagram/GdipClasses.h"
#include "platform/Bitmap.h"
#include "platform/GdiPlus.h"
#include "platform/RecordingCanvas.h"

namespace {

struct DrawFixture : ::testing::Test {
    TTestForm form;
    TDiagram& d = *form.diagram;
    TRecordingCanvas canvas{400, 300};
    TTestBlock* b = form.block(Rect(0, 0, 100, 100));
    TStretchHandle* size = b->Handles()->AddHandle(20, 30, crDefault, 0, hsSize);
    TStretchHandle* rotate = b->Handles()->AddHandle(40, 30, crDefault, 0, hsRotate);
    TStretchHandle* centre = b->Handles()->AddHandle(60, 30, crDefault, 0, hsRotCenter);
    TStretchHandle* custom = b->Handles()->AddHandle(80, 30, crDefault, 0, hsCustom);
    // Goes through CanvasToClient, so expected coordinates follow the diagram's zoom and scroll.
    TPoint at(TStretchHandle* h) {
        TPoint p;
        h->GetPosition(p);
        return d.CanvasToClient(p);
    }
    void draw(TStretchHandle* h) {
        canvas.ClearCalls();
        b->DrawHandle(canvas, h);
    }
};

} // namespace

// In the classic style, a size handle is one 5×5 FillRect from p−2 to p+3 in black. Under
// crNoResize its brush colour changes, but a rotate handle is still drawn as an unfilled ellipse.
// The rotation centre is not drawn, a custom handle is a filled polygon, and crNoRotation removes
// the rotate handle.
TEST_F(DrawFixture, ClassicHandleMarks) {
    d.SetHandlesStyle(hsClassic);
    const TPoint p = at(size);
    draw(size);
    ASSERT_EQ(canvas.Calls().size(), 1u);
    EXPECT_EQ(canvas.Calls()[0].Op, "FillRect");
    EXPECT_EQ(canvas.Calls()[0].Args, (std::vector<int>{p.X - 2, p.Y - 2, p.X + 3, p.Y + 3}));
    EXPECT_EQ(canvas.Calls()[0].BrushColor, clBlack);

    b->SetRestrictions(TControlRestrictions{crNoResize});
    draw(size);
    EXPECT_EQ(canvas.Calls()[0].BrushColor, TColor(0x808080));
    draw(rotate);
    ASSERT_EQ(canvas.CallsOf("Ellipse").size(), 1u) << "still drawn under crNoResize";
    EXPECT_EQ(canvas.Calls()[0].BrushStyle, bsClear);
    draw(centre);
    EXPECT_TRUE(canvas.Calls().empty());
    draw(custom);
    ASSERT_EQ(canvas.CallsOf("Polygon").size(), 1u);
    EXPECT_EQ(canvas.Calls()[0].BrushColor, TColor(0x00FFFF));
    b->SetRestrictions(TControlRestrictions{crNoRotation});
    draw(rotate);
    EXPECT_TRUE(canvas.Calls().empty());
}

// In the Visio style, a size handle is a 7×7 outlined Rectangle from p−3 to p+4, and crNoResize
// changes its fill. The rotation centre is a 7×7 ellipse plus two LineTo strokes, and crNoRotation
// hides it.
TEST_F(DrawFixture, VisioHandleMarks) {
    d.SetHandlesStyle(hsVisio);
    const TPoint p = at(size);
    draw(size);
    ASSERT_EQ(canvas.CallsOf("Rectangle").size(), 1u);
    EXPECT_EQ(canvas.Calls()[0].Args, (std::vector<int>{p.X - 3, p.Y - 3, p.X + 4, p.Y + 4}));
    EXPECT_EQ(canvas.Calls()[0].BrushColor, TColor(0x00FF00));
    EXPECT_EQ(canvas.Calls()[0].PenColor, clBlack);
    b->SetRestrictions(TControlRestrictions{crNoResize});
    draw(size);
    EXPECT_EQ(canvas.Calls()[0].BrushColor, TColor(0xC0C0C0));

    const TPoint c = at(centre);
    draw(centre);
    ASSERT_EQ(canvas.CallsOf("Ellipse").size(), 1u);
    EXPECT_EQ(canvas.CallsOf("Ellipse")[0].Args,
              (std::vector<int>{c.X - 3, c.Y - 3, c.X + 4, c.Y + 4}));
    EXPECT_EQ(canvas.CallsOf("LineTo").size(), 2u);
    b->SetRestrictions(TControlRestrictions{crNoRotation});
    draw(centre);
    EXPECT_TRUE(canvas.Calls().empty());
}

// Once the block belongs to a group, its handles report not drawn and DrawHandles issues no calls.
TEST_F(DrawFixture, HandlesOfGroupMembersAreNotDrawn) {
    auto* group =
        static_cast<TGroupBlock*>(d.CreateDControl(TGroupBlock::StaticClass(), ""));
    group->SetDiagram(&d);
    group->Members()->AddDControl(b);
    EXPECT_FALSE(size->IsDrawn());
    b->DrawHandles(canvas);
    EXPECT_TRUE(canvas.Calls().empty());
}

TEST_F(DrawFixture, LinkPointMarks) {
    TTestLine* l = form.line({FloatPoint(0, 0), FloatPoint(50, 50)});
    TLinkPoint* end = l->LinkPoints()->AddLinkPoint(0, 0);
    end->SetIsLineEnd(true);
    TLinkPoint* lp = b->LinkPoints()->AddLinkPoint(10, 10);
    lp->SetCollapsable(true);

    d.SetShowLinkPoints(true);
    l->DrawLinkPoints(canvas, false);
    EXPECT_TRUE(canvas.Calls().empty()) << "line ends are never drawn";

    // Plain point: the element's shape, a cross by default.
    b->DrawLinkPoints(canvas, false);
    // The two LineTo strokes make the cross, in the link-point pen colour.
    EXPECT_EQ(canvas.CallsOf("LineTo").size(), 2u);
    EXPECT_EQ(canvas.CallsOf("LineTo")[0].PenColor, TColor(0xFF0000));

    // Collapsible: a boxed minus even with link points hidden, a plus when collapsed.
    end->AnchorTo(lp);
    d.SetShowLinkPoints(false);
    canvas.ClearCalls();
    // With link points hidden and the second argument false, even the collapsible point draws
    // nothing.
    b->DrawLinkPoints(canvas, false);
    EXPECT_TRUE(canvas.Calls().empty());
    // With the second argument true, the collapsible point is drawn despite the hidden points: one
    // Rectangle and one LineTo, a boxed minus.
    b->DrawLinkPoints(canvas, true);
    EXPECT_EQ(canvas.CallsOf("Rectangle").size(), 1u);
    EXPECT_EQ(canvas.CallsOf("LineTo").size(), 1u);

    // A handler that draws the point itself suppresses the mark, hidden ones too.
    int asked = 0;
    // The handler is asked once, for the invisible point too, and setting done leaves the canvas
    // without calls.
    d.OnDrawLinkPoint = [&](TObject*, TCanvas*, TLinkPoint*, TPoint, bool& done) {
        ++asked;
        done = true;
    };
    lp->SetVisible(false);
    canvas.ClearCalls();
    b->DrawLinkPoints(canvas, true);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(canvas.Calls().empty());
}

// The DejaVu Sans face is turned: two lines give two TextOut calls at orientation 3300 (tenths of
// a degree, 330°), and the first line's start moves away from (0, 0). The second face gets
// orientation 0 and starts at (0, 0).
TEST_F(DrawFixture, GdiCellTextTurnsOnlyTrueTypeFonts) {
    TFont f;
    f.SetName("DejaVu Sans");
    f.SetSize(10);
    b->DrawCellText(canvas, f, Rect(0, 0, 200, 100), "un\r\ndeux", taLeftJustify, vaTop, true, 30,
                    100, 50, true);
    auto outs = canvas.CallsOf("TextOut");
    ASSERT_EQ(outs.size(), 2u);
    EXPECT_EQ(outs[0].FontOrientation, 3300);
    EXPECT_NE(outs[0].Args, (std::vector<int>{0, 0})) << "the line start turns about the centre";

    f.SetName("MS Sans Serif"); // a bitmap face on the original platform
    canvas.ClearCalls();
    b->DrawCellText(canvas, f, Rect(0, 0, 200, 100), "un", taLeftJustify, vaTop, true, 30, 100, 50,
                    true);
    outs = canvas.CallsOf("TextOut");
    ASSERT_EQ(outs.size(), 1u);
    EXPECT_EQ(outs[0].FontOrientation, 0);
    EXPECT_EQ(outs[0].Args, (std::vector<int>{0, 0}));
}

namespace {
// Dark pixels of a white bitmap after a cell's text was drawn on it
// through the GDI+ way.
int inkAfterDrawing(TTestForm& form, int transparency) {
    TTestBlock* b = form.block(Rect(0, 0, 120, 40));
    TTextCell* cell = b->TextCells()->Add();
    cell->SetBounds(0, 0, 120, 40);
    cell->SetText("Bonjour");
    TFont f;
    f.SetName("DejaVu Sans");
    f.SetSize(14);
    f.SetColor(clBlack);
    cell->SetFont(&f);
    b->SetTransparency(transparency);
    TBitmap bmp;
    bmp.SetSize(120, 40);
    bmp.Canvas()->Brush()->SetColor(clWhite);
    bmp.Canvas()->FillRect(Rect(0, 0, 120, 40));
    {
        // g wraps the bitmap's canvas only inside this block. The drawer's pointer is cleared
        // before g is destroyed, so it is not left pointing at a dead object.
        gp::Graphics g(*bmp.Canvas());
        b->GPDrawer().SetGraphics(&g);
        b->DrawTextCells(*bmp.Canvas());
        b->GPDrawer().SetGraphics(nullptr);
    }
    int ink = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 120; ++x)
            if ((bmp.Canvas()->Pixels(x, y) & 0xFF) < 0x80) ++ink;
    return ink;
}
} // namespace

// Each call adds another block to the same form, but only that block's cells are drawn.
// Transparency 0 leaves more than 20 dark pixels, and 100 leaves none.
TEST(CellTextGP, TextShowsUnlessTheElementIsInvisible) {
    TTestForm form;
    EXPECT_GT(inkAfterDrawing(form, 0), 20);
    EXPECT_EQ(inkAfterDrawing(form, 100), 0);
}
