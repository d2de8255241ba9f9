/*
 * Keeps one process-wide collection of the element kinds a canvas can insert, each pairing a class
 * with an ID, a caption and a category. InitializeDiagramUnit empties it and then registers the
 * standard kinds, and FinalizeDiagramUnit empties it again. RegisterDControl either overwrites the
 * entry already held under the same ID or appends a new one. It also enters the class in the
 * platform class registry by name, which is how documents and the clipboard find it.
 */
#include "diagram/DiagramRegistry.h"

#include "diagram/CurveLines.h"
#include "diagram/DiagramBlock.h"
#include "diagram/DiagramLine.h"
#include "diagram/LineJoin.h"
#include "diagram/PolygonBlock.h"
#include "diagram/SideLine.h"
#include "platform/Properties.h"

const TClass& TRegDControl::StaticClass() {
    static const TClass c =
        DescribeClass<TRegDControl>("TRegDControl", &TCollectionItem::StaticClass(), [](auto&) {});
    return c;
}

const TClass& TRegDControls::StaticClass() {
    static const TClass c =
        DescribeClass<TRegDControls>("TRegDControls", &TCollection::StaticClass(), [](auto&) {});
    return c;
}

// A linear scan that stops at the first match, so lookups cost one comparison per registered kind.
TRegDControl* TRegDControls::FindByID(const std::string& id) const {
    for (int i = 0; i < Count(); ++i)
        if (SameText(Items(i)->DControlID, id)) return Items(i);
    return nullptr;
}

TRegDControls& RegDControls() {
    // A function-local static, so the registry is built on first use, whichever start-up function
    // runs first.
    static TRegDControls registry;
    return registry;
}

void RegisterStandardDControls() {
    RegisterDControl(&TDiagramBlock::StaticClass(), "TDiagramBlock", "TDiagramBlock");
    RegisterDControl(&TDiagramLineJoin::StaticClass(), "TDiagramLineJoin", "TDiagramLineJoin");
    RegisterDControl(&TTextBlock::StaticClass(), "TTextBlock", "Text");
    RegisterDControl(&TDiagramLine::StaticClass(), "TDiagramLine", "Line", "Lines");
    RegisterDControl(&TDiagramSideLine::StaticClass(), "TDiagramSideLine", "Side line", "Lines");
    RegisterDControl(&TDiagramPolyLine::StaticClass(), "TDiagramPolyLine", "Poly line", "Lines");
    RegisterDControl(&TPolygonBlock::StaticClass(), "TPolygonBlock", "Polygon");
    RegisterDControl(&TDiagramArc::StaticClass(), "TDiagramArc", "Arc", "Lines");
    RegisterDControl(&TDiagramBezier::StaticClass(), "TDiagramBezier", "Bezier", "Lines");
}

void InitializeDiagramUnit() {
    // Clearing first drops kinds left from an earlier start-up, so only the standard set and later
    // registrations remain.
    RegDControls().Clear();
    RegisterStandardDControls();
}

void FinalizeDiagramUnit() {
    // Classes stay known by name for the life of the process.
    RegDControls().Clear();
}

void RegisterDControl(const TClass* cls, std::string id, std::string caption,
                      std::string category) {
    if (!cls) return;
    if (id.empty()) id = cls->Name();
    if (caption.empty()) caption = id;
    TRegDControl* item = RegDControls().FindByID(id);
    // Reusing an existing item keeps its place, so a replaced kind stays where it was first
    // registered.
    if (!item) item = RegDControls().Add();
    item->DControlID = id;
    item->DControlClass = cls;
    item->Caption = caption;
    item->Category = category;
    if (!GetClass(cls->Name())) RegisterClass(*cls);
}
