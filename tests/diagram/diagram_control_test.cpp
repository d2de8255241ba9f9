/*
 * Unit tests for the diagram control base. They build test blocks either alone or on a TTestForm
 * canvas, and check the block defaults and how Angle and Transparency are normalised. They also
 * check how font and hint settings follow the canvas, which properties get streamed, how the class
 * registry finds and replaces entries, how painting lends the GDI+ graphics, and the order in
 * which link events reach the element and the canvas. Several tests count notifications through
 * the test block's log and changes fields, so the log pointer must be set before the call being
 * observed.
 */
#include "diagram/Diagram.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

#include "DiagramFixtures.h"
#include "diagram/ElectricBlocks.h"
#include "diagram/FlowchartBlocks.h"
#include "platform/ScopeExit.h"
#include "diagram/GdipClasses.h"
#include "platform/GdiPlus.h"
#include "platform/RecordingCanvas.h"

using Log = std::vector<std::string>;

TEST(DiagramControl, StartsWithItsDefaults) {
    TTestBlock b;
    EXPECT_EQ(b.Diagram(), nullptr);
    EXPECT_FALSE(b.IsSelected());
    EXPECT_TRUE(b.Restrictions().Empty());
    EXPECT_EQ(b.LinkPointFill()->Color(), TColor(0));
    EXPECT_EQ(b.LinkPointFill()->Style(), bsSolid);
    EXPECT_EQ(b.LinkPointOutline()->Color(), TColor(0xFF0000));
    EXPECT_EQ(b.LinkPointOutline()->Style(), psSolid);
    EXPECT_EQ(b.Angle(), 0);
    EXPECT_EQ(b.LinkPointShape(), 4);
    EXPECT_EQ(b.InsertMode(), 0);
    EXPECT_EQ(b.InsertHandleKind(), 3);
    b.SetInsertMode(1);
    EXPECT_EQ(b.InsertHandleKind(), 7);
    EXPECT_FALSE(b.ShowHint());
    EXPECT_TRUE(b.ParentShowHint());
    EXPECT_EQ(b.Cursor(), crDefault);
    EXPECT_TRUE(b.DiagramFont());
    EXPECT_TRUE(b.Visible());
    EXPECT_EQ(b.Layer(), 0);
    EXPECT_FALSE(b.Collapsed());
    EXPECT_TRUE(b.GdiPlusEnabled());
    EXPECT_TRUE(b.UseGdiPlus());
    EXPECT_EQ(b.Transparency(), 0);
    EXPECT_EQ(b.ParentGroup(), nullptr);
    EXPECT_EQ(b.Drawer().DesignRect, Rect(0, 0, 100, 100));
    EXPECT_EQ(b.TempDrawer().BlockRect, Rect(0, 0, 100, 100));
    // With no canvas the block is not drawable, yet it still reports having a parent.
    EXPECT_FALSE(b.IsDrawable());
    EXPECT_TRUE(b.HasParent());
    // Requests to a canvas do nothing without one.
    b.Changed();
    b.BringToFront();
    b.EditText();
}

TEST(DiagramControl, AngleIsNormalisedIntoZeroTo360) {
    struct {
        double written, stored;
    } cases[] = {{-90, 270},        {720, 0},      {360, 0},           {45.5, 45.5}, {-360, 0},
                 {-720.25, 359.75}, {1080.5, 0.5}, {359.999, 359.999}, {-1e-20, 0}};
    // Each case checks the exact stored value and the range. -1e-20 plus 360 rounds to 360 in
    // double arithmetic, so its expected 0 shows the setter keeps the result strictly below 360.
    // -720.25 shows that negative angles move up by whole turns, to 359.75.
    for (auto c : cases) {
        TTestBlock b;
        b.SetAngle(c.written);
        EXPECT_DOUBLE_EQ(b.Angle(), c.stored) << c.written;
        EXPECT_GE(b.Angle(), 0) << c.written;
        EXPECT_LT(b.Angle(), 360) << c.written;
    }
    TTestBlock b;
    // For a huge finite value only the 0 to 360 range is required, not an exact remainder.
    b.SetAngle(1e300);
    EXPECT_GE(b.Angle(), 0);
    EXPECT_LT(b.Angle(), 360);
}

TEST(DiagramControl, AngleOf360FromZeroStillReportsTheChange) {
    Log log;
    TTestBlock b;
    b.log = &log;
    // Writing 360 to a block at 0 stores 0 again, yet it still counts as one change, and a later
    // write of 0 is treated as equal and counts none.
    b.SetAngle(360);
    EXPECT_EQ(b.Angle(), 0);
    EXPECT_EQ(log, Log{"angle 0 0"});
    EXPECT_EQ(b.changes, 1);
    b.SetAngle(0); // equal: nothing
    EXPECT_EQ(b.changes, 1);
}

TEST(DiagramControl, NonFiniteAngleIsRefusedAndKeepsTheOldOne) {
    for (double bad :
         {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
          std::numeric_limits<double>::quiet_NaN()}) {
        TTestBlock b;
        b.SetAngle(30);
        // Infinity and NaN both raise EConvertError and leave the earlier 30 in place.
        EXPECT_THROW(b.SetAngle(bad), EConvertError) << bad;
        EXPECT_EQ(b.Angle(), 30) << bad;
    }
}

TEST(DiagramControl, TransparencyKeepsTheValueAndClampsForDrawing) {
    struct {
        int written, drawn;
    } cases[] = {{0, 0}, {50, 50}, {100, 100}, {150, 100}, {-5, 0}};
    // Transparency keeps whatever was written, while ClampedTransparency limits it to 0..100 for
    // drawing, so 150 draws as 100 and -5 as 0.
    for (auto c : cases) {
        TTestBlock b;
        b.SetTransparency(c.written);
        EXPECT_EQ(b.Transparency(), c.written);
        EXPECT_EQ(b.ClampedTransparency(), c.drawn) << c.written;
    }
}

TEST(DiagramControl, FontFollowsTheCanvasUntilSetItself) {
    TTestForm f;
    f.diagram->Font()->SetName("Courier");
    // A block made on the form's canvas shows the canvas font, including changes the canvas makes
    // later, such as its colour.
    TTestBlock* b = f.block(Rect(0, 0, 10, 10));
    EXPECT_EQ(b->Font()->Name(), "Courier");
    EXPECT_TRUE(b->DiagramFont());
    f.diagram->Font()->SetColor(clRed);
    EXPECT_EQ(b->Font()->Color(), clRed);

    TFont own;
    own.SetName("Serif");
    // Giving the block a font of its own clears DiagramFont and stops it following the canvas.
    // SetDiagramFont(true) takes the canvas font back, including changes made in the meantime.
    b->SetFont(&own);
    EXPECT_FALSE(b->DiagramFont());
    f.diagram->Font()->SetColor(clBlue);
    EXPECT_EQ(b->Font()->Name(), "Serif");
    EXPECT_EQ(b->Font()->Color(), own.Color());
    b->SetDiagramFont(true);
    EXPECT_EQ(b->Font()->Name(), "Courier");
    EXPECT_EQ(b->Font()->Color(), clBlue);
    EXPECT_TRUE(b->DiagramFont());
}

TEST(DiagramControl, ShowHintFromTheCanvas) {
    TTestForm f;
    f.diagram->SetShowHint(true);
    TTestBlock* b = f.block(Rect(0, 0, 10, 10));
    // UpdateParentShowHint copies the canvas's ShowHint into a block that still uses
    // ParentShowHint.
    b->UpdateParentShowHint();
    EXPECT_TRUE(b->ShowHint());
    EXPECT_TRUE(b->ParentShowHint());
    // Setting ShowHint directly clears ParentShowHint, and setting ParentShowHint true again picks
    // the canvas value back up.
    b->SetShowHint(false);
    EXPECT_FALSE(b->ParentShowHint());
    b->SetParentShowHint(true);
    EXPECT_TRUE(b->ShowHint());
    // The canvas passes its own changes on, also when set by name.
    SetOrdProp(*f.diagram, GetPropInfo(*f.diagram, "ShowHint"), 0);
    EXPECT_FALSE(b->ShowHint());
    EXPECT_TRUE(b->ParentShowHint());
    // Once ShowHint is set on the block itself, later canvas changes no longer reach it.
    b->SetShowHint(true);
    f.diagram->SetShowHint(true);
    f.diagram->SetShowHint(false);
    EXPECT_TRUE(b->ShowHint()); // its own again
}

TEST(DiagramControl, DefinedPropertiesForTheStream) {
    TTestBlock b;
    // Returns a pointer into a static vector that is refilled on each call, so a result is only
    // valid until the next call to find.
    auto find = [&](const char* name) -> const TDefinedProperty* {
        static std::vector<TDefinedProperty> props;
        props = DefinedProperties(b);
        for (auto& p : props)
            if (p.Name == name) return &p;
        return nullptr;
    };
    struct {
        std::string id;
        bool written;
    } cases[] = {{"", false}, {"TTestBlock", false}, {"Bulle", true}};
    // DControlID is written only when it is neither empty nor the class name, while Collapsed is
    // written in every case.
    for (auto& c : cases) {
        b.SetDControlID(c.id);
        const TDefinedProperty* p = find("DControlID");
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->HasData, c.written) << c.id;
        ASSERT_NE(find("Collapsed"), nullptr);
        EXPECT_TRUE(find("Collapsed")->HasData);
    }
    EXPECT_EQ(b.GetDControlID(), "Bulle");
    // Read and Write are the stream hooks: Read sets the block's value, and Write returns it as a
    // variant, here holding a bool for Collapsed.
    find("DControlID")->Read(std::string("Other"));
    EXPECT_EQ(b.DControlID(), "Other");
    find("Collapsed")->Read(true);
    EXPECT_TRUE(b.Collapsed());
    EXPECT_EQ(std::get<bool>(find("Collapsed")->Write()), true);
}

TEST(DiagramControl, AbstractKindsCannotBeMadeByName) {
    // The abstract base kinds refuse NewInstance with an Exception while a concrete kind builds,
    // and the block base still describes the four bound properties for its descendants.
    EXPECT_THROW(TDiagramControl::StaticClass().NewInstance(), Exception);
    EXPECT_THROW(TCustomDiagramBlock::StaticClass().NewInstance(), Exception);
    EXPECT_NE(TTestBlock::StaticClass().NewInstance(), nullptr);
    const TClass& b = TCustomDiagramBlock::StaticClass();
    for (const char* name : {"Left", "Top", "Width", "Height"})
        EXPECT_NE(b.FindProperty(name), nullptr) << name;
}

TEST(DiagramControl, RestrictionsAreOneBitEach) {
    TControlRestrictions r{crNoMove, crNoSelect};
    // Restrictions take one bit per member across eight members, so crNoMove and crNoSelect
    // together giving 0x81 puts them at bits 0 and 7.
    EXPECT_EQ(r.Bits(), 0x81u);
    EXPECT_EQ(ControlRestrictionInfo.Count(), 8);
    EXPECT_EQ(ControlRestrictionInfo.Name(crKeepRatio), "crKeepRatio");
}

TEST(DiagramRegistry, FindsByIDWithoutRegardToCase) {
    // The registry is the program's: the next tests see it as start-up left it.
    ScopeExit restore([] {
        InitializeDiagramUnit();
        RegisterElectricBlocks();
        RegisterFlowchartBlocks();
    });
    // Registering without a caption uses the class name as both ID and caption, and an entry
    // registered with a null class is never returned by FindByID.
    RegisterDControl(&TTestBlock::StaticClass());
    RegisterDControl(&TTestBlock::StaticClass(), "MyTestBlock");
    RegisterDControl(nullptr, "Nothing");
    TRegDControl* std = RegDControls().FindByID("tTESTbLOCK");
    ASSERT_NE(std, nullptr);
    EXPECT_EQ(std->DControlID, "TTestBlock");
    EXPECT_EQ(std->Caption, "TTestBlock");
    EXPECT_EQ(std->DControlClass, &TTestBlock::StaticClass());
    TRegDControl* mine = RegDControls().FindByID("MYTESTBLOCK");
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(mine->Caption, "MyTestBlock");
    EXPECT_EQ(mine->DControlClass, &TTestBlock::StaticClass());
    EXPECT_EQ(RegDControls().FindByID(""), nullptr);
    EXPECT_EQ(RegDControls().FindByID("Nothing"), nullptr);
    EXPECT_EQ(GetClass("TTestBlock"), &TTestBlock::StaticClass());

    // A second registration under an ID replaces the first in its place.
    int count = RegDControls().Count();
    int index = mine->Index();
    RegisterDControl(&TTestLine::StaticClass(), "mytestblock", "Ligne", "Lines");
    EXPECT_EQ(RegDControls().Count(), count);
    EXPECT_EQ(RegDControls().Items(index)->DControlClass, &TTestLine::StaticClass());
    EXPECT_EQ(RegDControls().Items(index)->Category, "Lines");
    // Items checks its index and throws EListError one past the end, confirming the count did not
    // grow.
    EXPECT_THROW(RegDControls().Items(count), EListError);
}

namespace {
// A block kind publishing the element properties as blocks do, with their
// stored-rules.
class TPublishingBlock : public TTestBlock {
public:
    // Builds the class description once, on first use, adding the published element properties to
    // TTestBlock's own. Stored attaches the predicate that decides whether a value is streamed.
    static const TClass& StaticClass() {
        using T = TPublishingBlock;
        static const TClass c =
            DescribeClass<T>("TPublishingBlock", &TTestBlock::StaticClass(), [](auto& p) {
                p.Float("Angle", &T::Angle, &T::SetAngle).Stored(&T::AngleStored);
                p.Set("Restrictions", ControlRestrictionInfo, &T::Restrictions,
                      &T::SetRestrictions);
                p.Object("Font", &T::Font).Stored(&T::FontStored);
                p.Boolean("DiagramFont", &T::DiagramFont, &T::SetDiagramFont);
                p.Boolean("ShowHint", &T::ShowHint, &T::SetShowHint).Stored(&T::ShowHintStored);
                p.Boolean("ParentShowHint", &T::ParentShowHint, &T::SetParentShowHint);
                p.String("Hint", &T::Hint, &T::SetHint);
                p.Mapped("Cursor", CursorIdents, &T::Cursor, &T::SetCursor);
                p.String("StringData", &T::StringData, &T::SetStringData);
                p.Boolean("Visible", &T::Visible, &T::SetVisible);
                p.Integer("Layer", &T::Layer, &T::SetLayer);
                p.Integer("Transparency", &T::Transparency, &T::SetTransparency);
            });
        return c;
    }
    const char* ClassName() const override { return "TPublishingBlock"; }
    const TClass* ClassType() const override { return &StaticClass(); }
};
} // namespace

TEST(DiagramControl, PublishedPropertiesOfBlocksWithTheirStoredRules) {
    TPublishingBlock b;
    // True when the streaming system would write the named property of b.
    auto written = [&](const char* name) { return ShouldWriteProp(b, GetPropInfo(b, name)); };
    // No ordinal declares a default: written even at their initial values.
    for (const char* name : {"Restrictions", "DiagramFont", "ParentShowHint", "Cursor", "Visible",
                             "Layer", "Transparency", "Left", "Top"})
        EXPECT_TRUE(written(name)) << name;
    // Angle, Font and ShowHint carry stored-rules that omit them at their initial values and
    // include them once changed.
    EXPECT_FALSE(written("Angle"));
    EXPECT_FALSE(written("Font"));
    EXPECT_FALSE(written("ShowHint"));
    b.SetAngle(90);
    b.SetShowHint(true);
    TFont f;
    f.SetName("Serif");
    b.SetFont(&f);
    EXPECT_TRUE(written("Angle"));
    EXPECT_TRUE(written("Font"));
    EXPECT_TRUE(written("ShowHint"));

    // Property lookup ignores case, and set properties convert through TextToOrd and OrdToText in
    // bracket notation.
    const TPropInfo& r = GetPropInfo(b, "restrictions");
    SetOrdProp(b, r, TextToOrd(r, "[crNoMove, crNoSelect]"));
    EXPECT_EQ(b.Restrictions(), (TControlRestrictions{crNoMove, crNoSelect}));
    EXPECT_EQ(OrdToText(r, GetOrdProp(b, r)), "[crNoMove, crNoSelect]");
    const TPropInfo& cursor = GetPropInfo(b, "Cursor");
    // Cursor is streamed as a signed 16-bit ordinal whose text form maps through CursorIdents.
    EXPECT_EQ(cursor.OrdType, TOrdType::SWord);
    SetOrdProp(b, cursor, TextToOrd(cursor, "crHandPoint"));
    EXPECT_EQ(b.Cursor(), crHandPoint);

    // Copying by the descriptions carries them all.
    TPublishingBlock c;
    AssignProperties(c, b);
    EXPECT_EQ(c.Angle(), 90);
    EXPECT_EQ(c.Font()->Name(), "Serif");
    EXPECT_EQ(c.Restrictions(), b.Restrictions());
    EXPECT_EQ(c.Cursor(), crHandPoint);
}

namespace {
// Notes what it sees while painting; throws when told to.
class TPaintProbe : public TTestBlock {
public:
    // These fields record what Paint saw: the graphics the GDI+ drawer held, the plain drawer's
    // canvas and the clip rectangle. fail makes Paint throw after drawing.
    gp::Graphics* seen = nullptr;
    TCanvas* drawerCanvas = nullptr;
    TRect clip;
    bool fail = false;
    void Paint(TCanvas& canvas, const TRect& r) override {
        seen = GPDrawer().Canvas()->GetGraphics();
        drawerCanvas = Drawer().Canvas;
        clip = r;
        canvas.Rectangle(r.Left, r.Top, r.Right, r.Bottom);
        if (fail) throw Exception("échec");
    }
};
} // namespace

TEST(DiagramControl, PaintControlLendsTheGraphicsOnlyWhilePainting) {
    TPaintProbe b;
    EXPECT_EQ(b.GPDrawer().GetSourceRect(), FloatRect(0, 0, 100, 100));
    TRecordingCanvas canvas(40, 40);
    gp::Graphics graphics(canvas);
    // PaintControl lends the canvas and graphics to the drawers, calls Paint with the clip
    // rectangle and takes the graphics back afterwards, and the recording canvas shows only the
    // probe's one rectangle.
    b.PaintControl(canvas, Rect(1, 2, 30, 40), &graphics);
    EXPECT_EQ(b.seen, &graphics);
    EXPECT_EQ(b.drawerCanvas, &canvas);
    EXPECT_EQ(b.clip, Rect(1, 2, 30, 40));
    EXPECT_EQ(canvas.Calls().size(), 1u);
    EXPECT_NE(b.GPDrawer().Canvas()->GetGraphics(), &graphics);

    b.fail = true;
    // The graphics are withdrawn even when Paint throws, so the drawer does not keep hold of the
    // caller's graphics object.
    EXPECT_THROW(b.PaintControl(canvas, Rect(0, 0, 5, 5), &graphics), Exception);
    EXPECT_NE(b.GPDrawer().Canvas()->GetGraphics(), &graphics);
}

// The element hears of a line joining it before the canvas does; when its
// handler frees the line or the element, the canvas hears nothing of it.
TEST(DiagramControl, TheCanvasHearsOfNoLinkTheElementsHandlerFreed) {
    for (const bool freeLine : {true, false}) {
        SCOPED_TRACE(freeLine ? "frees the line" : "frees the element");
        TTestForm f;
        TTestBlock* b = f.block(Rect(0, 0, 10, 10));
        b->LinkPoints()->AddLinkPoint(0, 50);
        TTestLine* l = f.line({FloatPoint(0, 5), FloatPoint(50, 5)});
        l->EnsureLinkPoints();
        Log log;
        b->OnLinkAdded = [&](TObject*, TCustomDiagramLine* line, TLinkPoint*) {
            log.push_back("element added");
            // The element's handler frees either the line or the block. In both cases one of the
            // two controls remains, and the canvas handler must not run for the freed link.
            f.diagram->FreeDControl(freeLine ? static_cast<TDiagramControl*>(line) : b);
        };
        f.diagram->OnLinkAdded = [&](TObject*, TDiagramControl* c, TCustomDiagramLine* line,
                                     TLinkPoint*) {
            log.push_back("canvas added " + c->Name() + " " + line->Name());
        };
        // Anchoring the line's first link point to the block's point is what raises the link-added
        // notifications.
        l->LinkPoints()->Items(0)->AnchorTo(b->LinkPoints()->Items(0));
        EXPECT_EQ(log, Log{"element added"});
        EXPECT_EQ(f.diagram->DControlCount(), 1);
    }
}

TEST(DiagramControl, LinkNotificationsReachTheElementThenTheCanvas) {
    TTestForm f;
    TTestBlock* b = f.block(Rect(0, 0, 10, 10));
    Log log;
    b->OnLinkAdded = [&](TObject* s, TCustomDiagramLine*, TLinkPoint*) {
        log.push_back(std::string("element added ") + (s == b ? "self" : "?"));
    };
    b->OnLinkRemoved = [&](TObject*, TCustomDiagramLine*, TLinkPoint*) {
        log.push_back("element removed");
    };
    f.diagram->OnLinkAdded = [&](TObject*, TDiagramControl* c, TCustomDiagramLine*, TLinkPoint*) {
        log.push_back(std::string("canvas added ") + (c == b ? "block" : "?"));
    };
    f.diagram->OnLinkRemoved = [&](TObject*, TDiagramControl*, TCustomDiagramLine*, TLinkPoint*) {
        log.push_back("canvas removed");
    };
    // Calling LinkAdded and LinkRemoved directly, with a null line and point, still runs both
    // handlers: first the element, with itself as sender, then the canvas, with the element as the
    // control.
    b->LinkAdded(nullptr, nullptr);
    b->LinkRemoved(nullptr, nullptr);
    EXPECT_EQ(log, (Log{"element added self", "canvas added block", "element removed",
                        "canvas removed"}));
}
