/*
 * Defines the flowchart shapes (decision, action, terminal, data, document, input, database,
 * comment and list) drawn in design coordinates 0..100 across. Each shape gives its outline twice:
 * a GraphicsPath for GDI+ drawing through GetShapePath or GetDrawPath, and a point array for the
 * GDI polygon through GetFlowPolygon, mapped and rotated by the element's drawer. Each class also
 * describes its published properties through StaticClass, and RegisterFlowchartBlocks registers
 * them all under "Flowchart". The list block keeps a second text cell as its caption and paints a
 * coloured band behind it.
 */
#include "diagram/FlowchartBlocks.h"

#include <algorithm>

#include "diagram/BlockPropertyLists.h"
#include "diagram/DiagramCanvas.h"
#include "diagram/DiagramRegistry.h"
#include "diagram/GdipClasses.h"
#include "diagram/LinkPoints.h"
#include "platform/Canvas.h"

using namespace gp;

namespace {
constexpr TColor kYellow = TColor(0xFFFF);

// Design points to pixels through the element's GDI drawer, then rotated.
TPointArray mapAndRotate(const TBlockDrawer& d, const TPointArray& points) {
    // Every design point is mapped first, and the whole array is then rotated in one call.
    TPointArray mapped;
    mapped.reserve(points.size());
    for (TPoint p : points)
        mapped.push_back(d.MapPoint(p.X, p.Y));
    return d.RotatePoints(mapped);
}

void addLinkPoints(TDiagramControl& block,
                   std::initializer_list<std::pair<TPoint, TAnchorOrientation>> points) {
    // Clearing first makes each call replace the link points set up by a base constructor.
    block.LinkPoints()->Clear();
    for (const auto& [p, orientation] : points)
        block.LinkPoints()->AddLinkPoint(p.X, p.Y, orientation);
}

// Shared by the shapes that stand in the design square like a flowchart
// block but do not derive from one.
void setUpFlowShape(TCustomDiagramBlock& block) {
    // bsNoShape leaves the outline to each block's own path and polygon; text is centred both
    // ways.
    block.SetShape(bsNoShape);
    block.SetAlignment(taCenter);
    block.SetVertAlign(vaCenter);
    block.SetDrawShapeOutline(true);
}

void addPolygon(GraphicsPath& path, std::initializer_list<PointF> points) {
    // The span points into the initializer list, which lives only for this call.
    path.AddPolygon(std::span<const PointF>(points.begin(), points.size()));
}
} // namespace

// ---------------------------------------------------------------------------
// Published properties

const TClass& TFlowchartBlock::StaticClass() {
    // The function-local static builds the description once, on the first call.
    static const TClass c = DescribeClass<TFlowchartBlock>(
        "TFlowchartBlock", &TCustomDiagramBlock::StaticClass(),
        [](auto& p) { DescribeBlockProperties(p, {.library = true}); });
    return c;
}

// The simple flowchart shapes inherit TFlowchartBlock's properties and add none of their own.
#define FLOWCHART_CLASS(Name)                                                                      \
    const TClass& Name::StaticClass() {                                                            \
        static const TClass c =                                                                    \
            DescribeClass<Name>(#Name, &TFlowchartBlock::StaticClass(), [](auto&) {});             \
        return c;                                                                                  \
    }
FLOWCHART_CLASS(TFlowDecisionBlock)
FLOWCHART_CLASS(TFlowActionBlock)
FLOWCHART_CLASS(TFlowTerminalBlock)
FLOWCHART_CLASS(TFlowDataBlock)
FLOWCHART_CLASS(TFlowDocumentBlock)
FLOWCHART_CLASS(TFlowInputBlock)
FLOWCHART_CLASS(TDatabaseBlock)
#undef FLOWCHART_CLASS

const TClass& TFlowCommentBlock::StaticClass() {
    using T = TFlowCommentBlock;
    static const TClass c =
        DescribeClass<T>("TFlowCommentBlock", &TCustomDiagramBlock::StaticClass(), [](auto& p) {
            // The comment and list blocks publish their colours themselves, so the shared block
            // properties are described with colours off.
            p.Mapped("Color", ColorIdents, &T::Color, &T::SetColor);
            p.Mapped("SelColor", ColorIdents, &T::SelColor, &T::SetSelColor);
            DescribeBlockProperties(p, {.library = true, .colours = false, .linkPoints = true});
        });
    return c;
}

const TClass& TFlowListBlock::StaticClass() {
    using T = TFlowListBlock;
    static const TClass c =
        DescribeClass<T>("TFlowListBlock", &TCustomDiagramBlock::StaticClass(), [](auto& p) {
            p.Mapped("Color", ColorIdents, &T::Color, &T::SetColor);
            p.Mapped("SelColor", ColorIdents, &T::SelColor, &T::SetSelColor);
            p.Mapped("CaptionColor", ColorIdents, &T::CaptionColor, &T::SetCaptionColor);
            p.String("Caption", &T::Caption, &T::SetCaption);
            p.Object("CaptionFont", &T::CaptionFont);
            DescribeBlockProperties(p, {.library = true, .colours = false});
        });
    return c;
}

// ---------------------------------------------------------------------------
// The flowchart block

TFlowchartBlock::TFlowchartBlock() {
    // The 100 by 100 design square starts out stretched to 100 by 50.
    Drawer().DesignRect = Rect(0, 0, 100, 100);
    SetWidth(100);
    SetHeight(50);
    CreateLinkPoints();
    setUpFlowShape(*this);
}

void TFlowchartBlock::CreateLinkPoints() {
    const TRect& d = Drawer().DesignRect;
    const int midX = (d.Right - d.Left) / 2, midY = (d.Bottom - d.Top) / 2;
    // One point at the middle of each edge: top, bottom, left, right; with the default design
    // rectangle midX and midY are both 50.
    addLinkPoints(*this, {{Point(midX, d.Top), aoUp},
                          {Point(midX, d.Bottom), aoDown},
                          {Point(d.Left, midY), aoLeft},
                          {Point(d.Right, midY), aoRight}});
}

void TFlowchartBlock::DrawShape(TCanvas& canvas, const TRect& rect, double angle) {
    // With GDI+ the base class draws the path from GetShapePath; the GDI canvas draws the polygon
    // instead.
    if (UseGdiPlus()) {
        TCustomDiagramBlock::DrawShape(canvas, rect, angle);
        return;
    }
    canvas.Polygon(GetFlowPolygon());
}

void TFlowDecisionBlock::GetShapePath(GraphicsPath& path) {
    addPolygon(path, {{50, 0}, {100, 50}, {50, 100}, {0, 50}});
}

TPointArray TFlowDecisionBlock::GetFlowPolygon() {
    return mapAndRotate(Drawer(), {{50, 0}, {100, 50}, {50, 100}, {0, 50}, {50, 0}});
}

void TFlowActionBlock::GetShapePath(GraphicsPath& path) {
    // The action's rectangle is the drawer's source rectangle rather than fixed design numbers.
    path.AddRectangle(FloatRectToXYWH(GPDrawer().GetSourceRect()));
}

TPointArray TFlowActionBlock::GetFlowPolygon() {
    return mapAndRotate(Drawer(), {{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}});
}

void TFlowTerminalBlock::GetDrawPath(GraphicsPath& path) {
    const TRectX d = GPDrawer().GetDestRect();
    const float h = d.Bottom - d.Top;
    // Unlike the design-space shapes, this path is built on the placed rectangle and then rotated;
    // a corner size equal to the height makes both ends fully round.
    GPDrawer().Canvas()->RoundRectPath(path, d.Left, d.Top, d.Right, d.Bottom, h, h);
    GPDrawer().RotatePath(path);
}

TPointArray TFlowTerminalBlock::GetFlowPolygon() {
    const TBlockDrawer& d = Drawer();
    const TPoint a = d.MapPoint(0, 0), b = d.MapPoint(100, 100);
    // The corner size is measured in pixels after mapping, so the GDI outline matches the rounded
    // path.
    const int h = b.Y - a.Y;
    return d.RotatePoints(RoundRectPoints(a.X, a.Y, b.X, b.Y, h, h));
}

TFlowDataBlock::TFlowDataBlock() {
    // The points sit at the midpoints of the slanted sides: the top edge runs from 16 to 100,
    // giving 58, and the bottom from 0 to 84, giving 42.
    addLinkPoints(*this, {{Point(58, 0), aoUp},
                          {Point(8, 50), aoLeft},
                          {Point(92, 50), aoRight},
                          {Point(42, 100), aoDown}});
}

void TFlowDataBlock::GetShapePath(GraphicsPath& path) {
    // The first edge is traced twice, as the outline polygon is.
    addPolygon(path, {{0, 100}, {16, 0}, {0, 100}, {16, 0}, {100, 0}, {84, 100}});
}

TPointArray TFlowDataBlock::GetFlowPolygon() {
    return mapAndRotate(Drawer(),
                        {{0, 100}, {16, 0}, {0, 100}, {16, 0}, {100, 0}, {84, 100}, {0, 100}});
}

TFlowDocumentBlock::TFlowDocumentBlock() {
    // The bottom point sits at 90, on the baseline of the wavy edge rather than at the design
    // bottom.
    addLinkPoints(*this, {{Point(50, 0), aoUp},
                          {Point(0, 45), aoLeft},
                          {Point(100, 45), aoRight},
                          {Point(50, 90), aoDown}});
}

void TFlowDocumentBlock::GetDrawPath(GraphicsPath& path) {
    // The wavy bottom edge is built on the placed rectangle, so its swing
    // follows the block's smaller side.
    const TRectX d = GPDrawer().GetDestRect();
    const float l = d.Left, t = d.Top, r = d.Right, b = d.Bottom;
    // The baseline lies at 90% of the height, and the two control points swing 0.4 of the smaller
    // side below and above it. Example: 100 by 50 gives m = 50 and a swing of 20.
    const float y = t + 0.9f * (b - t);
    const float m = std::min(r - l, b - t);
    path.StartFigure();
    path.AddBezier({l, y}, {(l + r) / 2, y + 0.4f * m}, {(l + r) / 2, y - 0.4f * m}, {r, y});
    path.AddLine(r, t, l, t);
    path.CloseFigure();
    GPDrawer().RotatePath(path);
}

TPointArray TFlowDocumentBlock::GetFlowPolygon() {
    TPointArray points = {{0, 90}, {0, 0}, {100, 0}, {100, 90}};
    // The GDI outline approximates the wave with two half-ellipse arcs, one below the baseline on
    // the right and one above it on the left.
    points = JoinPointArrays(points, EllipseArcPoints(50, 80, 100, 100, 180, 360, false));
    points = JoinPointArrays(points, EllipseArcPoints(0, 80, 50, 100, 0, 180, true));
    return mapAndRotate(Drawer(), points);
}

TFlowInputBlock::TFlowInputBlock() {
    // The top point is at the middle of the slanted top edge, the left one at the middle of the
    // left edge (30 to 100), and the right one at the middle of the full right edge.
    addLinkPoints(*this, {{Point(50, 15), aoUp},
                          {Point(0, 65), aoLeft},
                          {Point(100, 50), aoRight},
                          {Point(50, 100), aoDown}});
}

void TFlowInputBlock::GetShapePath(GraphicsPath& path) {
    addPolygon(path, {{0, 100}, {0, 30}, {100, 0}, {100, 100}, {0, 100}});
}

TPointArray TFlowInputBlock::GetFlowPolygon() {
    return mapAndRotate(Drawer(), {{0, 100}, {0, 30}, {100, 0}, {100, 100}, {0, 100}});
}

TDatabaseBlock::TDatabaseBlock() {
    SetShape(bsNoShape);
    SetWidth(50);
    SetHeight(50);
    // The text cell sits between the two ellipses, from 20 to 80 in design height.
    FirstTextCell()->SetBounds(0, 20, 100, 80);
}

void TDatabaseBlock::GetShapePath(GraphicsPath& path) {
    // The whole top ellipse, then its upper half again to reach the right
    // side, down, the lower half of the bottom ellipse, and up the left.
    path.SetFillMode(FillModeWinding);
    path.StartFigure();
    path.AddArc(0, 0, 100, 20, 180, 360);
    path.AddArc(0, 0, 100, 20, 180, 180);
    path.AddArc(0, 80, 100, 20, 0, 180);
    path.CloseFigure();
}

TPointArray TDatabaseBlock::GetFlowPolygon() {
    TPointArray points = EllipseArcPoints(0, 0, 100, 20, 180, 360, true);
    points = JoinPointArrays(points, {{100, 10}, {100, 90}});
    points = JoinPointArrays(points, EllipseArcPoints(0, 80, 100, 100, 0, 180, true));
    points = JoinPointArrays(points, {{0, 90}, {0, 10}});
    return mapAndRotate(Drawer(), points);
}

// ---------------------------------------------------------------------------
// Comment

namespace {
// The outline cuts the top-right corner from (90,0) to (100,20); the fold is the small triangle
// against that cut.
const TPointArray kCommentOutline = {{0, 0}, {90, 0}, {100, 20}, {100, 100}, {0, 100}, {0, 0}};
const TPointArray kCommentFold = {{90, 20}, {90, 0}, {100, 20}};
} // namespace

TFlowCommentBlock::TFlowCommentBlock() {
    Drawer().DesignRect = Rect(0, 0, 100, 100);
    SetWidth(100);
    SetHeight(50);
    SetColor(kYellow);
    SetSelColor(kYellow);
    Shadow()->SetVisible(true);
    setUpFlowShape(*this);
}

void TFlowCommentBlock::GetShapePath(GraphicsPath& path) {
    // Winding fill lets the repeated corner edges and the fold triangle stay filled.
    path.SetFillMode(FillModeWinding);
    addPolygon(path,
               {{90, 0}, {100, 20}, {100, 100}, {0, 100}, {0, 0}, {90, 0}, {100, 20}, {90, 20}});
}

void TFlowCommentBlock::DrawShape(TCanvas& canvas, const TRect& rect, double angle) {
    if (UseGdiPlus()) {
        TCustomDiagramBlock::DrawShape(canvas, rect, angle);
        return;
    }
    // The fold is drawn after the outline, so it lies on top.
    canvas.Polygon(mapAndRotate(Drawer(), kCommentOutline));
    canvas.Polygon(mapAndRotate(Drawer(), kCommentFold));
}

// ---------------------------------------------------------------------------
// List

TFlowListBlock::TFlowListBlock() {
    Drawer().DesignRect = Rect(0, 0, 100, 200);
    // The GDI design rectangle and the GDI+ source rectangle are both 200 tall, so the 20-unit
    // caption band has the same place in both.
    GPDrawer().SetSourceRect(FloatRect(0, 0, 100, 200));
    SetWidth(100);
    SetHeight(200);
    UpdateHandles();
    SetColor(kYellow);
    SetSelColor(kYellow);
    Shadow()->SetVisible(true);
    setUpFlowShape(*this);
    // setUpFlowShape resets the shape to bsNoShape, so the rectangle shape is set after it.
    SetShape(bsRectangle);
    // The body cell fills the space below the band; the caption cell takes 0 to 20.
    FirstTextCell()->SetBounds(0, 20, 100, 180);
    EnsureCaptionCell()->Font()->SetColor(clWhite);
}

TTextCell* TFlowListBlock::CaptionCell() const {
    // The caption is the second text cell; with only one cell there is no caption and the result
    // is nullptr.
    return TextCells()->Count() >= 2 ? TextCells()->Items(1) : nullptr;
}

TTextCell* TFlowListBlock::EnsureCaptionCell() {
    if (TTextCell* cell = CaptionCell()) return cell;
    TTextCell* first = FirstTextCell();
    TTextCell* cell = TextCells()->Add();
    // The new cell copies the first cell's settings, then moves into the caption band.
    cell->Assign(first);
    cell->SetBounds(0, 0, 100, 20);
    return cell;
}

std::string TFlowListBlock::Caption() const {
    const TTextCell* cell = CaptionCell();
    // The getters never create the caption cell; they answer empty or nullptr without one. The
    // setters create it on demand.
    return cell ? cell->Text() : std::string();
}

void TFlowListBlock::SetCaption(const std::string& value) {
    EnsureCaptionCell()->SetText(value);
}

TFont* TFlowListBlock::CaptionFont() const {
    const TTextCell* cell = CaptionCell();
    return cell ? cell->Font() : nullptr;
}

void TFlowListBlock::SetCaptionFont(const TFont* value) {
    EnsureCaptionCell()->SetFont(value);
}

void TFlowListBlock::SetCaptionColor(TColor value) {
    // Changed is raised only when the colour really differs.
    if (value == captionColor_) return;
    captionColor_ = value;
    Changed();
}

void TFlowListBlock::GetShapePath(GraphicsPath& path) {
    path.AddRectangle(FloatRectToXYWH(GPDrawer().GetSourceRect()));
}

void TFlowListBlock::DrawBlock(TCanvas& canvas, const TRect& rect) {
    TCustomDiagramBlock::DrawBlock(canvas, rect);
    // The band is painted even on a transparent list.
    TDgrBrush& brush = *GPDrawer().Canvas()->Brush();
    // The band is painted solid in the caption colour after the base block, whatever the block's
    // own fill.
    brush.SetBrushMode(bmSolid);
    brush.SetColor(captionColor_);
    GraphicsPath band;
    band.AddRectangle(RectF(0, 0, 100, 20));
    // The band is given in design units and transformed to the block's placement before drawing.
    GPDrawer().TransformPath(band);
    GPDrawer().Canvas()->DrawPath(band);
}

void TFlowListBlock::Loaded() {
    TCustomDiagramBlock::Loaded();
    // A document may hold the list's text cell alone.
    EnsureCaptionCell();
}

void RegisterFlowchartBlocks() {
    // Each flowchart class is registered under the "Flowchart" category with its display name, in
    // this order.
    RegisterDControl(&TFlowDecisionBlock::StaticClass(), "", "Decision", "Flowchart");
    RegisterDControl(&TFlowActionBlock::StaticClass(), "", "Action", "Flowchart");
    RegisterDControl(&TFlowTerminalBlock::StaticClass(), "", "Terminal", "Flowchart");
    RegisterDControl(&TFlowDataBlock::StaticClass(), "", "Data", "Flowchart");
    RegisterDControl(&TFlowDocumentBlock::StaticClass(), "", "Document", "Flowchart");
    RegisterDControl(&TFlowInputBlock::StaticClass(), "", "Input", "Flowchart");
    RegisterDControl(&TFlowCommentBlock::StaticClass(), "", "Comment", "Flowchart");
    RegisterDControl(&TFlowListBlock::StaticClass(), "", "List", "Flowchart");
    RegisterDControl(&TDatabaseBlock::StaticClass(), "", "Database", "Flowchart");
}
