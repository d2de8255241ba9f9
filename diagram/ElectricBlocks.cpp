/*
 * Describes, builds, draws and registers the circuit symbol blocks and the speech bubble. Each
 * symbol subclass supplies its shape through AddSymbol in source units. DrawBlock transforms that
 * path onto the block and outlines it. GetPaintedRect sends the same symbol through
 * symbolPaintedRect, so the painted area matches what is drawn. The lamp follows the same steps
 * with its own static addSymbol. RegisterElectricBlocks makes the five classes reachable by name.
 */
#include "diagram/ElectricBlocks.h"

#include "diagram/BlockPropertyLists.h"
#include "diagram/DiagramRegistry.h"
#include "diagram/GdipClasses.h"
#include "diagram/LinkPoints.h"

using namespace gp;

// Names follow the enum's order, so taLeftTop and taRightBottom stand for 0 and 1.
const TEnumInfo BlockTextAlignInfo("TBlockTextAlign", {"taLeftTop", "taRightBottom"});

namespace {
// Vertices in source units, joined in order by AddLines into one open figure.
constexpr PointF kResistor[] = {{0, 20},  {10, 20}, {15, 0},  {25, 40}, {35, 0},
                                {45, 40}, {55, 0},  {65, 40}, {70, 20}, {80, 20}};
constexpr PointF kDiode[] = {{0, 20},  {35, 20}, {35, 0}, {55, 20}, {35, 40}, {35, 20},
                             {80, 20}, {55, 20}, {55, 0}, {55, 40}, {55, 20}, {0, 20}};
// Control points of a closed cardinal curve: the curve passes through each one and returns to the
// first.
constexpr PointF kBubble[] = {
    {38, 5},   {46, 2},   {54, 1},  {63, 0},  {74, 1},  {83, 2},  {92, 5},  {99, 11},
    {103, 23}, {101, 33}, {94, 40}, {89, 43}, {85, 44}, {85, 45}, {83, 50}, {81, 54},
    {79, 58},  {79, 57},  {79, 53}, {78, 49}, {77, 46}, {74, 47}, {66, 47}, {58, 47},
    {49, 46},  {41, 44},  {34, 41}, {29, 37}, {26, 29}, {25, 20}, {27, 14}};

// A link point at the middle of the left and of the right side of the
// design rectangle.
void addSideLinkPoints(TDiagramControl& block) {
    const TRect& d = block.Drawer().DesignRect;
    // Both points sit at half the design height measured from 0 rather than from Top. The
    // constructors set design rects starting at 0, which gives (0, 100) and (200, 100) for
    // electric blocks and (0, 20) and (40, 20) for the lamp.
    block.LinkPoints()->AddLinkPoint(d.Left, (d.Bottom - d.Top) / 2, aoLeft);
    block.LinkPoints()->AddLinkPoint(d.Right, (d.Bottom - d.Top) / 2, aoRight);
}

// The block's GDI+ pen takes its Transparency, then its Pen.
void takeBlockPen(TCustomDiagramBlock& block) {
    TDgrPen& pen = *block.GPDrawer().Canvas()->Pen();
    pen.SetTransparency(block.Transparency());
    pen.Assign(block.Pen());
}

void addSourceRect(TGPBlockDrawer& drawer, GraphicsPath& path) {
    path.AddRectangle(FloatRectToXYWH(drawer.GetSourceRect()));
}

// The extent and the symbol (source units) placed on the block, turned and
// outlined in its pen.
TRect symbolPaintedRect(TCustomDiagramBlock& block, GraphicsPath& symbol, float onePixel) {
    TRect rect;
    // UpdateGPDrawer must run before TransformPath so the symbol lands on the block's current
    // placement. The extent rect then grows by the symbol as the pen strokes it.
    block.GetExtentRect(rect);
    block.UpdateGPDrawer(block.GPDrawer());
    block.GPDrawer().TransformPath(symbol);
    UnionPaintedPath(rect, symbol, block.Pen(), onePixel);
    return rect;
}
} // namespace

const TClass& TElectricBlock::StaticClass() {
    using T = TElectricBlock;
    static const TClass c =
        DescribeClass<T>("TElectricBlock", &TCustomDiagramBlock::StaticClass(), [](auto& p) {
            p.Enum("TextAlign", BlockTextAlignInfo, &T::TextAlign, &T::SetTextAlign);
            DescribeBlockProperties(p, {.library = true});
        });
    return c;
}

// Each of these subclasses adds no properties of its own and inherits its base's description.
#define LIBRARY_CLASS(Name, Base)                                                                  \
    const TClass& Name::StaticClass() {                                                            \
        static const TClass c = DescribeClass<Name>(#Name, &Base::StaticClass(), [](auto&) {});    \
        return c;                                                                                  \
    }
LIBRARY_CLASS(TResistorBlock, TElectricBlock)
LIBRARY_CLASS(TCapacitorBlock, TElectricBlock)
LIBRARY_CLASS(TDiodeBlock, TElectricBlock)
LIBRARY_CLASS(TBulle1, TElectricBlock)
#undef LIBRARY_CLASS

// The lamp is no electric block (no TextAlign), but it keeps what they keep.
const TClass& TLampBlock::StaticClass() {
    static const TClass c =
        DescribeClass<TLampBlock>("TLampBlock", &TCustomDiagramBlock::StaticClass(),
                                  [](auto& p) { DescribeBlockProperties(p, {.library = true}); });
    return c;
}

// Alternate (even-odd) fill decides which parts of a self-crossing symbol path get filled.
TElectricBlock::TElectricBlock() : SymbolPath(std::make_unique<GraphicsPath>(FillModeAlternate)) {
    SetShape(bsNoShape);
    Drawer().DesignRect = Rect(0, 0, 200, 200);
    GPDrawer().SetSourceRect(FloatRect(0, 0, 100, 100));
    // textAlign_ starts as taLeftTop, so this call passes the equality check and places the first
    // text cell below the symbol. With the 200 square, SetBounds receives 0, 200, 200, 200.
    SetTextAlign(taRightBottom);
    UpdateHandles();
    addSideLinkPoints(*this);
    SetMinWidth(20);
    SetMinHeight(20);
    SetWidth(60);
    SetHeight(20);
    SetFirstCellRotateFont(*this, false);
    SetClipText(false);
}

TElectricBlock::~TElectricBlock() = default;

void TElectricBlock::SetTextAlign(TBlockTextAlign value) {
    // An equal value returns early, with no cell move and no Changed.
    if (value == textAlign_) return;
    textAlign_ = value;
    const TRect& d = Drawer().DesignRect;
    const int w = d.Right - d.Left, h = d.Bottom - d.Top;
    // The offset is one full design height: -h puts the cell above the symbol and h puts it below.
    FirstTextCell()->SetBounds(0, value == taLeftTop ? -h : h, w, h);
    Changed();
}

void TElectricBlock::OutlineSymbol() {
    takeBlockPen(*this);
    // Reset comes first because the member path would otherwise keep the figures from earlier
    // paints.
    SymbolPath->Reset();
    AddSymbol(*SymbolPath);
    GPDrawer().TransformPath(*SymbolPath);
    GPDrawer().Canvas()->OutlinePath(*SymbolPath);
}

void TElectricBlock::GetShapePath(GraphicsPath& path) {
    addSourceRect(GPDrawer(), path);
}

TRect TElectricBlock::GetPaintedRect(float onePixel) {
    // A local path leaves the paint scratch SymbolPath untouched.
    GraphicsPath symbol;
    AddSymbol(symbol);
    return symbolPaintedRect(*this, symbol, onePixel);
}

void TResistorBlock::AddSymbol(GraphicsPath& path) {
    path.AddLines(kResistor);
}

void TResistorBlock::DrawBlock(TCanvas&, const TRect&) {
    OutlineSymbol();
}

void TCapacitorBlock::AddSymbol(GraphicsPath& p) {
    p.AddLine(0, 20, 35, 20);
    p.AddLine(35, 5, 35, 35);
    p.AddLine(35, 5, 35, 20);
    // This closes the left half's figure, joining its last point to its first, so the right half
    // starts a new figure.
    p.CloseFigure();
    p.AddLine(80, 20, 45, 20);
    p.AddLine(45, 5, 45, 35);
    p.AddLine(45, 35, 45, 20);
}

void TCapacitorBlock::DrawBlock(TCanvas&, const TRect&) {
    OutlineSymbol();
}

void TDiodeBlock::AddSymbol(GraphicsPath& path) {
    path.AddLines(kDiode);
}

void TDiodeBlock::DrawBlock(TCanvas&, const TRect&) {
    // Unlike OutlineSymbol, this also sets a solid brush in the pen colour and the block's
    // transparency. DrawPath therefore paints the symbol filled.
    SymbolPath->Reset();
    AddSymbol(*SymbolPath);
    GPDrawer().TransformPath(*SymbolPath);
    takeBlockPen(*this);
    TDgrBrush& brush = *GPDrawer().Canvas()->Brush();
    brush.SetBrushMode(bmSolid);
    brush.SetColor(Pen()->Color());
    brush.SetTransparency(Transparency());
    GPDrawer().Canvas()->DrawPath(*SymbolPath);
}

void TBulle1::AddSymbol(GraphicsPath& path) {
    path.AddClosedCurve(kBubble);
}

void TBulle1::DrawBlock(TCanvas&, const TRect&) {
    OutlineSymbol();
}

TLampBlock::TLampBlock() {
    SetMinWidth(20);
    SetMinHeight(20);
    SetShape(bsNoShape);
    Drawer().DesignRect = Rect(0, 0, 40, 40);
    GPDrawer().SetSourceRect(FloatRect(0, 0, 40, 40));
    UpdateHandles();
    addSideLinkPoints(*this);
    SetWidth(30);
    SetHeight(30);
    SetFirstCellRotateFont(*this, false);
    SetClipText(false);
}

void TLampBlock::GetShapePath(GraphicsPath& path) {
    addSourceRect(GPDrawer(), path);
}

void TLampBlock::addSymbol(GraphicsPath& path) {
    // One figure: the straight joins between the three arcs are the two
    // diagonals of the bulb.
    path.AddLine(0, 20, 5, 20);
    // All three arcs lie on the circle of radius 15 about (20, 20), with angles running clockwise
    // from +x. This arc runs from (5, 20) round to 135 degrees, about (9.4, 30.6). The next arc
    // starts at 315 degrees, about (30.6, 9.4).
    path.AddArc(5, 5, 30, 30, 180, 315);
    path.AddArc(5, 5, 30, 30, 315, -270);
    path.AddArc(5, 5, 30, 30, 225, 135);
    path.AddLine(35, 20, 40, 20);
}

TRect TLampBlock::GetPaintedRect(float onePixel) {
    GraphicsPath symbol;
    addSymbol(symbol);
    return symbolPaintedRect(*this, symbol, onePixel);
}

void TLampBlock::DrawBlock(TCanvas&, const TRect&) {
    GraphicsPath path;
    addSymbol(path);
    takeBlockPen(*this);
    GPDrawer().TransformPath(path);
    GPDrawer().Canvas()->OutlinePath(path);
}

void RegisterElectricBlocks() {
    RegisterDControl(&TResistorBlock::StaticClass(), "", "Resistor", "Electric");
    RegisterDControl(&TCapacitorBlock::StaticClass(), "", "Capacitor", "Electric");
    RegisterDControl(&TDiodeBlock::StaticClass(), "", "Diode", "Electric");
    RegisterDControl(&TLampBlock::StaticClass(), "", "Lamp", "Electric");
    RegisterDControl(&TBulle1::StaticClass(), "", "Bulle", "Electric");
}
