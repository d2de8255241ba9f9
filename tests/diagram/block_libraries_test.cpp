// The electric and flowchart block libraries: construction, link points,
// text cells, shapes, drag outlines, published properties, registration and
// documents.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DiagramFixtures.h"
#include "diagram/ElectricBlocks.h"
#include "diagram/FlowchartBlocks.h"
#include "diagram/GdipClasses.h"
#include "platform/RecordingCanvas.h"
#include "platform/Streams.h"

namespace {

// The position expected in the block's design units, and the side the point faces.
struct LinkPointSpec {
    double x, y;
    TAnchorOrientation orientation;
};

// Checks the count first and stops on a mismatch, so the loop never indexes a missing point.
// Points are then compared in order.
void expectLinkPoints(const TDiagramControl& c, const std::vector<LinkPointSpec>& expected) {
    ASSERT_EQ(c.LinkPoints()->Count(), int(expected.size())) << c.ClassName();
    for (size_t i = 0; i < expected.size(); ++i) {
        const TLinkPoint* p = c.LinkPoints()->Items(int(i));
        EXPECT_EQ(p->OrX(), expected[i].x) << c.ClassName() << " point " << i;
        EXPECT_EQ(p->OrY(), expected[i].y) << c.ClassName() << " point " << i;
        EXPECT_EQ(p->Orientation(), expected[i].orientation) << c.ClassName() << " point " << i;
    }
}

// Gives the bounds of a text cell. The resistor's cell at (0, 200)-(200, 400), against its
// 200-unit design square, shows these are in design units.
TRect cellBounds(const TDiagramControl& c, int i) {
    return c.TextCells()->Items(i)->BoundsRect();
}

// Collects property names from the first one called isLocked to the end, in the order the class
// lists them. If no such property exists, the result is empty.
std::vector<std::string> publishedFromAngle(const TClass& c) {
    std::vector<std::string> out;
    bool started = false;
    for (const TPropInfo* p : c.Properties()) {
        started = started || p->Name == "isLocked";
        if (started) out.push_back(p->Name);
    }
    return out;
}

// Angle .. Transparency as the libraries publish them.
std::vector<std::string> libraryList(bool colours, bool linkPoints) {
    std::vector<std::string> l = {"Angle", "Brush", "SelBrush"};
    if (colours) l.insert(l.end(), {"Color", "SelColor"});
    l.insert(l.end(), {"Pen",      "Strings",     "Alignment",   "VertAlign",
                       "ClipText", "WordWrap",    "TextCells",   "Restrictions",
                       "Font",     "DiagramFont", "MinWidth",    "MinHeight",
                       "Shadow",   "ShowHint",    "Hint",        "ParentShowHint",
                       "Gradient", "Bitmap",      "BitmapMode",  "BitmapTransparent",
                       "MetaFile", "Picture",     "PictureMode", "Transparent",
                       "Cursor",   "StringData",  "Visible",     "Layer"});
    if (linkPoints) l.push_back("LinkPoints");
    l.push_back("Transparency");
    return l;
}

// The first list is taken by value, so the caller's copy is not changed.
std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// With its second argument true, the diagram is written in the text form that the tests search for
// "Name = value" lines.
std::string saveText(TDiagram& d) {
    TMemoryStream s;
    d.SaveToStream(s, true);
    return std::string(s.Bytes().begin(), s.Bytes().end());
}

// The stream is rewound to the start after writing, or loading would begin at its end.
void loadText(TDiagram& d, const std::string& text) {
    TMemoryStream s;
    s.Write(text.data(), int(text.size()));
    s.SetPosition(0);
    d.LoadFromStream(s, true);
}

// Creates the block through the diagram's own class-based factory. It takes the width and height
// from r, since SetBounds wants a size, and only then attaches the block to the page.
template <class T> T* addBlock(TTestForm& f, TRect r) {
    auto* b = static_cast<T*>(f.diagram->CreateDControl(T::StaticClass(), ""));
    b->SetBounds(r.Left, r.Top, r.Width(), r.Height());
    b->SetDiagram(f.diagram);
    return b;
}

} // namespace

// --- electric symbols ------------------------------------------------------

TEST(ElectricBlocks, NewResistorIsASmallShapelessSymbolWithItsTextBelow) {
    TResistorBlock r;
    EXPECT_EQ(r.BlockRect(), Rect(0, 0, 60, 20));
    EXPECT_EQ(r.MinWidth(), 20);
    EXPECT_EQ(r.MinHeight(), 20);
    EXPECT_EQ(r.Shape(), bsNoShape);
    // The design space is 200 units square, while the source rectangle drawn from is 100 square.
    EXPECT_EQ(r.Drawer().DesignRect, Rect(0, 0, 200, 200));
    const TRectX s = r.GPDrawer().GetSourceRect();
    EXPECT_EQ(FloatRectToXYWH(s), gp::RectF(0, 0, 100, 100));
    EXPECT_EQ(r.TextAlign(), taRightBottom);
    ASSERT_EQ(r.TextCells()->Count(), 1);
    // The text cell sits in the 200 units directly below the symbol, because the text is aligned
    // to the right bottom.
    EXPECT_EQ(cellBounds(r, 0), Rect(0, 200, 200, 400));
    EXPECT_FALSE(r.TextCells()->Items(0)->RotateFont());
    EXPECT_FALSE(r.ClipText());
    expectLinkPoints(r, {{0, 100, aoLeft}, {200, 100, aoRight}});

    // On a page the link points sit at the middles of the left and right sides.
    TTestForm f;
    auto* placed = addBlock<TResistorBlock>(f, Rect(10, 30, 70, 50));
    TPoint p;
    placed->GetLinkPointPosition(placed->LinkPoints()->Items(0), p);
    EXPECT_EQ(p, Point(10, 40));
    placed->GetLinkPointPosition(placed->LinkPoints()->Items(1), p);
    EXPECT_EQ(p, Point(70, 40));
}

// Each kind is held through the TElectricBlock base, so one loop checks all three defaults.
TEST(ElectricBlocks, EveryElectricKindStartsTheSame) {
    std::vector<std::unique_ptr<TElectricBlock>> blocks;
    blocks.push_back(std::make_unique<TCapacitorBlock>());
    blocks.push_back(std::make_unique<TDiodeBlock>());
    blocks.push_back(std::make_unique<TBulle1>());
    for (const auto& b : blocks) {
        EXPECT_EQ(b->BlockRect(), Rect(0, 0, 60, 20)) << b->ClassName();
        EXPECT_EQ(cellBounds(*b, 0), Rect(0, 200, 200, 400)) << b->ClassName();
        expectLinkPoints(*b, {{0, 100, aoLeft}, {200, 100, aoRight}});
    }
}

TEST(ElectricBlocks, TextAlignPutsTheCellAboveOrBelowTheSymbol) {
    TTestForm f;
    auto* r = addBlock<TResistorBlock>(f, Rect(0, 0, 60, 20));
    // taLeftTop moves the cell to the 200 units above the symbol.
    r->SetTextAlign(taLeftTop);
    EXPECT_EQ(cellBounds(*r, 0), Rect(0, -200, 200, 0));

    // The same value again leaves a moved cell where it is.
    r->TextCells()->Items(0)->SetBounds(5, 5, 10, 10);
    r->SetTextAlign(taLeftTop);
    EXPECT_EQ(cellBounds(*r, 0), Rect(5, 5, 15, 15));
    r->SetTextAlign(taRightBottom);
    EXPECT_EQ(cellBounds(*r, 0), Rect(0, 200, 200, 400));
}

TEST(ElectricBlocks, NewLampIsAPlainBlockInItsOwnSquare) {
    TLampBlock l;
    // The lamp does not derive from TElectricBlock, so the cast through the shared base gives
    // null.
    EXPECT_EQ(dynamic_cast<TElectricBlock*>(static_cast<TCustomDiagramBlock*>(&l)), nullptr);
    EXPECT_EQ(l.BlockRect(), Rect(0, 0, 30, 30));
    EXPECT_EQ(l.MinWidth(), 20);
    EXPECT_EQ(l.Shape(), bsNoShape);
    EXPECT_EQ(l.Drawer().DesignRect, Rect(0, 0, 40, 40));
    EXPECT_EQ(FloatRectToXYWH(l.GPDrawer().GetSourceRect()), gp::RectF(0, 0, 40, 40));
    expectLinkPoints(l, {{0, 20, aoLeft}, {40, 20, aoRight}});
    EXPECT_FALSE(l.TextCells()->Items(0)->RotateFont());
}

TEST(ElectricBlocks, SymbolsAreHitAnywhereInTheirRectangle) {
    TTestForm f;
    auto* d = addBlock<TDiodeBlock>(f, Rect(100, 100, 200, 150));
    auto* l = addBlock<TLampBlock>(f, Rect(300, 100, 340, 140));
    // Points 2 units inside a corner count as hits, and points 3 units outside do not.
    for (TCustomDiagramBlock* b :
         {static_cast<TCustomDiagramBlock*>(d), static_cast<TCustomDiagramBlock*>(l)}) {
        const TRect r = b->BlockRect();
        EXPECT_TRUE(b->HitTest(Point(r.Right - 2, r.Bottom - 2))) << b->ClassName();
        EXPECT_TRUE(b->HitTest(Point(r.Left + 2, r.Top + 2))) << b->ClassName();
        EXPECT_FALSE(b->HitTest(Point(r.Right + 3, r.Bottom + 3))) << b->ClassName();
    }
}

TEST(ElectricBlocks, PublishedPropertiesInStreamOrder) {
    // The resistor adds TextAlign right after isLocked. The bubble publishes the same list as its
    // base, and the lamp publishes the library list without TextAlign.
    EXPECT_EQ(publishedFromAngle(TResistorBlock::StaticClass()),
              concat({"isLocked", "TextAlign"}, libraryList(true, false)));
    EXPECT_EQ(publishedFromAngle(TBulle1::StaticClass()),
              publishedFromAngle(TElectricBlock::StaticClass()));
    // The lamp keeps what the library blocks keep, without their TextAlign.
    EXPECT_EQ(publishedFromAngle(TLampBlock::StaticClass()),
              concat({"isLocked"}, libraryList(true, false)));
}

// --- flowchart shapes ------------------------------------------------------

TEST(FlowchartBlocks, NewDecisionIsADiamondWithFourSideLinks) {
    TTestForm f;
    // One block is placed on a page for hit tests, and a fresh one is kept off the page for its
    // defaults.
    auto* b = addBlock<TFlowDecisionBlock>(f, Rect(0, 0, 100, 50));
    TFlowDecisionBlock fresh;
    EXPECT_EQ(fresh.BlockRect(), Rect(0, 0, 100, 50));
    EXPECT_EQ(fresh.Shape(), bsNoShape);
    EXPECT_EQ(fresh.Alignment(), taCenter);
    EXPECT_EQ(fresh.VertAlign(), vaCenter);
    EXPECT_TRUE(fresh.DrawShapeOutline());
    expectLinkPoints(fresh,
                     {{50, 0, aoUp}, {50, 100, aoDown}, {0, 50, aoLeft}, {100, 50, aoRight}});
    // Hit as a diamond: the centre, not a corner of the rectangle.
    EXPECT_TRUE(b->HitTest(Point(50, 25)));
    EXPECT_TRUE(b->HitTest(Point(90, 25)));
    EXPECT_FALSE(b->HitTest(Point(5, 5)));
    EXPECT_FALSE(b->HitTest(Point(95, 45)));
}

TEST(FlowchartBlocks, ShapesPlaceTheirOwnLinkPoints) {
    TFlowDataBlock data;
    // These blocks place their link points on their own outlines: the data block's on its slanted
    // sides, the document's above its wavy bottom, and the manual input's below its sloping top.
    expectLinkPoints(data, {{58, 0, aoUp}, {8, 50, aoLeft}, {92, 50, aoRight}, {42, 100, aoDown}});
    TFlowDocumentBlock document;
    expectLinkPoints(document,
                     {{50, 0, aoUp}, {0, 45, aoLeft}, {100, 45, aoRight}, {50, 90, aoDown}});
    TFlowInputBlock input;
    expectLinkPoints(input,
                     {{50, 15, aoUp}, {0, 65, aoLeft}, {100, 50, aoRight}, {50, 100, aoDown}});
    TDatabaseBlock database;
    expectLinkPoints(database,
                     {{50, 0, aoUp}, {50, 100, aoDown}, {0, 50, aoLeft}, {100, 50, aoRight}});
    // Neither the note nor the list has any.
    EXPECT_EQ(TFlowCommentBlock().LinkPoints()->Count(), 0);
    EXPECT_EQ(TFlowListBlock().LinkPoints()->Count(), 0);
}

TEST(FlowchartBlocks, HitTestsFollowTheShapes) {
    TTestForm f;
    struct Case {
        TCustomDiagramBlock* block;
        TPoint inside, outside;
    };
    // Blocks 100 by 100 at the origin, so design units are diagram units.
    auto at = [&](auto* b) {
        b->SetBounds(0, 0, 100, 100);
        return b;
    };
    const Case cases[] = {
        // rounded ends of the block's height
        {at(addBlock<TFlowTerminalBlock>(f, {})), Point(50, 3), Point(4, 4)},
        // slanted left edge
        {at(addBlock<TFlowDataBlock>(f, {})), Point(90, 50), Point(3, 50)},
        // wavy bottom: down on the left half, up on the right
        {at(addBlock<TFlowDocumentBlock>(f, {})), Point(25, 93), Point(75, 93)},
        // the manual input's sloping top
        {at(addBlock<TFlowInputBlock>(f, {})), Point(90, 10), Point(10, 10)},
        // the cylinder's top ellipse is part of it, its corners are not
        {at(addBlock<TDatabaseBlock>(f, {})), Point(50, 2), Point(2, 98)},
        // the note: its fold counts (its path winds over it), the corner
        // cut off above the fold does not
        {at(addBlock<TFlowCommentBlock>(f, {})), Point(92, 15), Point(97, 3)},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(c.block->HitTest(c.inside)) << c.block->ClassName();
        EXPECT_FALSE(c.block->HitTest(c.outside)) << c.block->ClassName();
    }
}

TEST(FlowchartBlocks, DragOutlinesDrawTheFlowPolygons) {
    // Blocks 100 by 100 dragged at the origin: the polygons come out in
    // design units.
    auto outline = [](TCustomDiagramBlock& b) {
        TRecordingCanvas canvas(300, 300);
        b.SetBounds(0, 0, 100, 100);
        b.DrawRotatedFocusRect(canvas, Rect(0, 0, 100, 100), 0);
        std::vector<TPointArray> polygons;
        for (const TCanvasCall& c : canvas.CallsOf("Polygon")) {
            EXPECT_EQ(c.PenMode, pmNot);
            EXPECT_EQ(c.PenStyle, psDot);
            EXPECT_EQ(c.BrushStyle, bsClear);
            polygons.push_back(c.Points);
        }
        return polygons;
    };
    TFlowDecisionBlock decision;
    // The diamond is a single closed polygon through the side middles.
    EXPECT_EQ(outline(decision),
              (std::vector<TPointArray>{{{50, 0}, {100, 50}, {50, 100}, {0, 50}, {50, 0}}}));
    TFlowCommentBlock comment;
    // The note draws two polygons: its cut outline and the small folded triangle.
    EXPECT_EQ(outline(comment),
              (std::vector<TPointArray>{{{0, 0}, {90, 0}, {100, 20}, {100, 100}, {0, 100}, {0, 0}},
                                        {{90, 20}, {90, 0}, {100, 20}}}));
    // The cylinder's outline shows only the upper half of its top ellipse.
    TDatabaseBlock database;
    const auto db = outline(database);
    ASSERT_EQ(db.size(), 1u);
    const TPointArray& pts = db[0];
    // Every point with y between 10 and 80 must lie on a vertical side. The outline therefore
    // holds no lower half of the top ellipse, and it starts and ends at (0, 10).
    for (size_t i = 0; i < pts.size(); ++i)
        if (pts[i].Y > 10 && pts[i].Y < 80) {
            EXPECT_TRUE(pts[i].X == 0 || pts[i].X == 100) << i;
        }
    EXPECT_EQ(pts.front(), Point(0, 10));
    EXPECT_EQ(pts.back(), Point(0, 10));

    // Turned by 90 degrees, the polygon turns about the block's centre.
    TFlowActionBlock action;
    action.SetBounds(0, 0, 100, 100);
    TRecordingCanvas canvas(300, 300);
    // At 90 degrees, the 100 by 50 focus rectangle turns about its centre (50, 25). Its first
    // corner (0, 0) goes to (75, -25).
    action.DrawRotatedFocusRect(canvas, Rect(0, 0, 100, 50), 90);
    ASSERT_EQ(canvas.CallsOf("Polygon").size(), 1u);
    EXPECT_EQ(canvas.CallsOf("Polygon")[0].Points.front(), Point(75, -25));
}

// Cell 0 is the body under a 20-unit caption band, and cell 1 is the band itself. CaptionCell is
// that second cell, with a white font unlike the body.
TEST(FlowchartBlocks, NewListHasACaptionBandAndCell) {
    TFlowListBlock l;
    EXPECT_EQ(l.BlockRect(), Rect(0, 0, 100, 200));
    EXPECT_EQ(l.Drawer().DesignRect, Rect(0, 0, 100, 200));
    EXPECT_EQ(FloatRectToXYWH(l.GPDrawer().GetSourceRect()), gp::RectF(0, 0, 100, 200));
    EXPECT_EQ(l.Color(), TColor(0xFFFF));
    EXPECT_EQ(l.SelColor(), TColor(0xFFFF));
    EXPECT_EQ(l.CaptionColor(), TColor(0x800000));
    EXPECT_TRUE(l.Shadow()->Visible());
    EXPECT_EQ(l.Shape(), bsRectangle);
    EXPECT_TRUE(l.DrawShapeOutline());
    ASSERT_EQ(l.TextCells()->Count(), 2);
    EXPECT_EQ(cellBounds(l, 0), Rect(0, 20, 100, 200));
    EXPECT_EQ(cellBounds(l, 1), Rect(0, 0, 100, 20));
    EXPECT_EQ(l.CaptionCell(), l.TextCells()->Items(1));
    EXPECT_EQ(l.CaptionFont()->Color(), clWhite);
    EXPECT_NE(l.TextCells()->Items(0)->Font()->Color(), clWhite);
    l.SetCaption("Tâches");
    EXPECT_EQ(l.TextCells()->Items(1)->Text(), "Tâches");
    EXPECT_EQ(l.Caption(), "Tâches");
}

// Reading Caption, CaptionFont or CaptionCell when the second cell is missing returns empty or
// null and does not add the cell back.
TEST(FlowchartBlocks, ReadingTheListCaptionNeverAddsACell) {
    TFlowListBlock l;
    l.TextCells()->Delete(1);
    EXPECT_EQ(l.Caption(), "");
    EXPECT_EQ(l.CaptionFont(), nullptr);
    EXPECT_EQ(l.CaptionCell(), nullptr);
    EXPECT_EQ(l.TextCells()->Count(), 1);

    // Neither does saving it.
    TTestForm f;
    auto* placed = addBlock<TFlowListBlock>(f, Rect(0, 0, 100, 200));
    placed->TextCells()->Delete(1);
    // Saving such a list leaves its single cell alone and writes no CaptionFont.
    const std::string text = saveText(*f.diagram);
    EXPECT_EQ(placed->TextCells()->Count(), 1);
    EXPECT_EQ(text.find("CaptionFont"), std::string::npos) << text;

    // Writing the caption creates the cell from the first one.
    l.TextCells()->Items(0)->Font()->SetSize(14);
    l.SetCaption("Liste");
    ASSERT_EQ(l.TextCells()->Count(), 2);
    EXPECT_EQ(cellBounds(l, 1), Rect(0, 0, 100, 20));
    EXPECT_EQ(l.CaptionFont()->Size(), 14);
}

TEST(FlowchartBlocks, AListReadWithOneTextCellGetsItsCaptionCellBack) {
    TTestForm f;
    auto* l = addBlock<TFlowListBlock>(f, Rect(10, 10, 110, 210));
    // Caption and CaptionColor are saved, and the reloaded list keeps them along with the white
    // caption font.
    l->SetCaption("Courses");
    l->SetCaptionColor(TColor(0x008000));
    std::string text = saveText(*f.diagram);
    EXPECT_NE(text.find("Caption = 'Courses'"), std::string::npos) << text;

    TTestForm g;
    loadText(*g.diagram, text);
    auto* back = dynamic_cast<TFlowListBlock*>(g.diagram->GetBlock(0));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Caption(), "Courses");
    EXPECT_EQ(back->CaptionColor(), TColor(0x008000));
    EXPECT_EQ(back->CaptionFont()->Color(), clWhite);

    // A document whose list kept only its first cell.
    l->TextCells()->Delete(1);
    text = saveText(*f.diagram);
    TTestForm h;
    loadText(*h.diagram, text);
    back = dynamic_cast<TFlowListBlock*>(h.diagram->GetBlock(0));
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->TextCells()->Count(), 2);
    EXPECT_EQ(cellBounds(*back, 1), Rect(0, 0, 100, 20));
}

TEST(FlowchartBlocks, NewDatabaseAndCommentBlocks) {
    TDatabaseBlock db;
    EXPECT_EQ(db.BlockRect(), Rect(0, 0, 50, 50));
    EXPECT_EQ(db.Shape(), bsNoShape);
    EXPECT_EQ(cellBounds(db, 0), Rect(0, 20, 100, 100));
    EXPECT_TRUE(db.DrawShapeOutline());

    TFlowCommentBlock c;
    EXPECT_EQ(c.BlockRect(), Rect(0, 0, 100, 50));
    EXPECT_EQ(c.Color(), TColor(0xFFFF));
    EXPECT_EQ(c.SelColor(), TColor(0xFFFF));
    EXPECT_TRUE(c.Shadow()->Visible());
    EXPECT_EQ(c.Shape(), bsNoShape);
    EXPECT_EQ(c.Alignment(), taCenter);
    EXPECT_EQ(c.VertAlign(), vaCenter);
    EXPECT_TRUE(c.DrawShapeOutline());
}

TEST(FlowchartBlocks, PublishedPropertiesInStreamOrder) {
    // These flowchart blocks publish the same list as the library blocks. The note instead puts
    // Color and SelColor right after isLocked and adds LinkPoints, and the list also moves its
    // caption properties there.
    const auto shared = concat({"isLocked"}, libraryList(true, false));
    for (const TClass* c : {&TFlowDecisionBlock::StaticClass(), &TFlowDataBlock::StaticClass(),
                            &TDatabaseBlock::StaticClass()})
        EXPECT_EQ(publishedFromAngle(*c), shared) << c->Name();
    EXPECT_EQ(publishedFromAngle(TFlowCommentBlock::StaticClass()),
              concat({"isLocked", "Color", "SelColor"}, libraryList(false, true)));
    EXPECT_EQ(publishedFromAngle(TFlowListBlock::StaticClass()),
              concat({"isLocked", "Color", "SelColor", "CaptionColor", "Caption", "CaptionFont"},
                     libraryList(false, false)));
}

// --- registration and documents --------------------------------------------

TEST(BlockLibraries, StartUpRegistersTheLibrariesAfterTheStandardClasses) {
    struct Entry {
        const char* id;
        const char* caption;
        const char* category;
    };
    const Entry expected[] = {
        {"TResistorBlock", "Resistor", "Electric"},
        {"TCapacitorBlock", "Capacitor", "Electric"},
        {"TDiodeBlock", "Diode", "Electric"},
        {"TLampBlock", "Lamp", "Electric"},
        {"TBulle1", "Bulle", "Electric"},
        {"TFlowDecisionBlock", "Decision", "Flowchart"},
        {"TFlowActionBlock", "Action", "Flowchart"},
        {"TFlowTerminalBlock", "Terminal", "Flowchart"},
        {"TFlowDataBlock", "Data", "Flowchart"},
        {"TFlowDocumentBlock", "Document", "Flowchart"},
        {"TFlowInputBlock", "Input", "Flowchart"},
        {"TFlowCommentBlock", "Comment", "Flowchart"},
        {"TFlowListBlock", "List", "Flowchart"},
        {"TDatabaseBlock", "Database", "Flowchart"},
    };
    // The registry's items are ordered. The libraries start right after the nine standard classes,
    // and the 14 entries must be the last ones.
    TRegDControls& reg = RegDControls();
    TRegDControl* first = reg.FindByID("TResistorBlock");
    ASSERT_NE(first, nullptr);
    const int start = first->Index();
    ASSERT_EQ(start + 14, reg.Count());
    // Before them, the nine standard classes in their order, and nothing else.
    const std::vector<std::string> standard = {
        "TDiagramBlock",    "TDiagramLineJoin", "TTextBlock",  "TDiagramLine",  "TDiagramSideLine",
        "TDiagramPolyLine", "TPolygonBlock",    "TDiagramArc", "TDiagramBezier"};
    ASSERT_EQ(start, int(standard.size()));
    for (int i = 0; i < start; ++i)
        EXPECT_EQ(reg.Items(i)->DControlID, standard[size_t(i)]) << "at " << i;
    for (int i = 0; i < 14; ++i) {
        const TRegDControl* item = reg.Items(start + i);
        EXPECT_EQ(item->DControlID, expected[i].id);
        EXPECT_EQ(item->Caption, expected[i].caption);
        EXPECT_EQ(item->Category, expected[i].category);
        ASSERT_NE(item->DControlClass, nullptr);
        EXPECT_EQ(item->DControlClass->Name(), expected[i].id);
        // Each registered class can also be found by its name through GetClass.
        EXPECT_EQ(GetClass(expected[i].id), item->DControlClass);
    }
    // The two bases are not kinds of their own.
    EXPECT_EQ(reg.FindByID("TElectricBlock"), nullptr);
    EXPECT_EQ(reg.FindByID("TFlowchartBlock"), nullptr);
    // The lookup by id ignores case.
    EXPECT_EQ(reg.FindByID("tbulle1")->DControlClass, &TBulle1::StaticClass());
    // Registering again keeps one item per class, in place.
    const int count = reg.Count();
    RegisterElectricBlocks();
    RegisterFlowchartBlocks();
    EXPECT_EQ(reg.Count(), count);
    EXPECT_EQ(reg.FindByID("TResistorBlock")->Index(), start);
}

TEST(BlockLibraries, BubbleReloadsByClassName) {
    TTestForm f;
    auto* b = addBlock<TBulle1>(f, Rect(40, 60, 190, 160));
    b->SetAngle(30);
    b->SetTextAlign(taLeftTop);
    b->Pen()->SetColor(clRed);
    b->Strings()->SetText("Bonjour !");
    // The saved text names the class TBulle1, which is how loading recreates the same kind. It has
    // TextAlign and no LinkPoints entry at the block's level.
    const std::string text = saveText(*f.diagram);
    EXPECT_NE(text.find(": TBulle1\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("TextAlign = taLeftTop"), std::string::npos) << text;
    // The canvas writes ShowLinkPoints; the bubble writes no LinkPoints of its own.
    EXPECT_EQ(text.find("\r\n    LinkPoints"), std::string::npos) << text;

    TTestForm g;
    loadText(*g.diagram, text);
    ASSERT_EQ(g.diagram->BlockCount(), 1);
    auto* back = dynamic_cast<TBulle1*>(g.diagram->GetBlock(0));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->BlockRect(), Rect(40, 60, 190, 160));
    EXPECT_EQ(back->Angle(), 30);
    EXPECT_EQ(back->TextAlign(), taLeftTop);
    EXPECT_EQ(back->Pen()->Color(), clRed);
    // The text comes back with a line break after it. The taLeftTop cell is again the 200 units
    // above the symbol.
    EXPECT_EQ(back->TextCells()->Items(0)->Text(), "Bonjour !\r\n");
    EXPECT_EQ(cellBounds(*back, 0), Rect(0, -200, 200, 0));
    // The constructor's link points are all it has.
    EXPECT_EQ(back->LinkPoints()->Count(), 2);
}
