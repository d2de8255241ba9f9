/*
 * Describes the sample classes to the class registry and implements their behaviour: each
 * StaticClass builds its property table once, in a function-local static, naming the getter and
 * setter that each published property goes through. The frame's setters and Assign raise OnChange,
 * and the collection writes each Update and Notify into its log. The control owns its frame and
 * two point collections, keeps its anchor through free notification and reports its destruction
 * through pointers the caller supplies. TSampleBlock's table extends TSampleControl's with a
 * second name for the same offset accessors.
 */
#include "sample_classes.h"

// Built on the first call; the names follow the enum order, so index 0 is shNone.
const TEnumInfo& SampleShapeInfo() {
    static const TEnumInfo info("TSampleShape", {"shNone", "shRect", "shEllipse"});
    return info;
}

const TEnumInfo& SampleOptionInfo() {
    static const TEnumInfo info("TSampleOption", {"soMove", "soSize", "soTurn", "soEdit"});
    return info;
}

const TClass& TSampleFrame::StaticClass() {
    static const TClass c =
        DescribeClass<TSampleFrame>("TSampleFrame", &TPersistent::StaticClass(), [](auto& p) {
            // The defaults clBlack and 1 match the initial values of color_ and width_.
            p.Mapped("Color", ColorIdents, &TSampleFrame::Color, &TSampleFrame::SetColor)
                .Default(clBlack);
            p.Integer("Width", &TSampleFrame::Width, &TSampleFrame::SetWidth).Default(1);
        });
    return c;
}

void TSampleFrame::SetColor(TColor c) {
    // Setting the current value returns early, so OnChange fires only on a real change.
    if (c == color_) return;
    color_ = c;
    if (OnChange) OnChange(this);
}

void TSampleFrame::SetWidth(int w) {
    if (w == width_) return;
    width_ = w;
    if (OnChange) OnChange(this);
}

void TSampleFrame::Assign(const TPersistent* source) {
    // Copies the fields directly rather than through the setters, so OnChange fires exactly once,
    // even when nothing changed; any other source goes to the base class.
    if (auto* f = dynamic_cast<const TSampleFrame*>(source)) {
        color_ = f->color_;
        width_ = f->width_;
        if (OnChange) OnChange(this);
    } else {
        TPersistent::Assign(source);
    }
}

const TClass& TSamplePoint::StaticClass() {
    static const TClass c =
        DescribeClass<TSamplePoint>("TSamplePoint", &TCollectionItem::StaticClass(), [](auto& p) {
            p.Integer("X", &TSamplePoint::X, &TSamplePoint::SetX);
            p.Integer("Y", &TSamplePoint::Y, &TSamplePoint::SetY);
        });
    return c;
}

void TSamplePoints::Update(TCollectionItem* item) {
    // A null item stands for the whole collection.
    log.push_back(item ? "update " + std::to_string(item->Index()) : "update all");
}

void TSamplePoints::Notify(TCollectionItem* item, TCollectionNotification action) {
    // Indexed by the action's value, so the names must stay in the enumeration's order; item must
    // not be null.
    static const char* names[] = {"added", "extracting", "deleting"};
    log.push_back(std::string(names[action]) + " " + std::to_string(item->Index()));
}

const TClass& TSampleControl::StaticClass() {
    using T = TSampleControl;
    static const TClass c =
        DescribeClass<T>("TSampleControl", &TComponent::StaticClass(), [](auto& p) {
            p.Integer("Left", &T::Left, &T::SetLeft);
            // Published as offsetX; TSampleBlock adds OffsetX over the same accessors.
            p.Integer("offsetX", &T::Offset, &T::SetOffset);
            p.Integer("Level", &T::Level, &T::SetLevel);
            p.Integer("Small", &T::Small, &T::SetSmall);
            p.Integer("Big", &T::Big, &T::SetBig);
            p.Mapped("Color", ColorIdents, &T::Color, &T::SetColor);
            p.Mapped("Cursor", CursorIdents, &T::Cursor, &T::SetCursor);
            p.Mapped("Charset", CharsetIdents, &T::Charset, &T::SetCharset);
            p.Float("Ratio", &T::Ratio, &T::SetRatio);
            // Angle is written only while it is nonzero, and Hidden below is never written.
            p.Float("Angle", &T::Angle, &T::SetAngle).Stored(&T::IsAngleStored);
            p.Boolean("Visible", &T::Visible, &T::SetVisible);
            p.Enum("Shape", SampleShapeInfo(), &T::Shape, &T::SetShape);
            p.Set("Options", SampleOptionInfo(), &T::Options, &T::SetOptions);
            p.String("Caption", &T::Caption, &T::SetCaption);
            p.String("Hidden", &T::Hidden, &T::SetHidden).Stored(false);
            p.Object("Frame", &T::Frame);
            p.Collection("Points", &T::Points);
            p.Component("Anchor", &T::Anchor, &T::SetAnchor);
            p.Binary("Data", &T::Data, &T::SetData);
        });
    return c;
}

TSampleControl::TSampleControl()
    : frame_(std::make_unique<TSampleFrame>()), points_(std::make_unique<TSamplePoints>(this)),
      extra_(std::make_unique<TSamplePoints>(this)) {}

TSampleControl::~TSampleControl() {
    // Both pointers belong to the caller and must outlive the control.
    if (destroyedFlag) *destroyedFlag = true;
    if (destroyLog) destroyLog->push_back(Name());
}

void TSampleControl::SetAnchor(TSampleControl* v) {
    if (anchor_ == v) return;
    // Moving the free-notification registration from the old anchor to the new one means
    // Notification hears of the current anchor's removal only, and can clear anchor_ before it
    // dangles.
    if (anchor_) anchor_->RemoveFreeNotification(this);
    anchor_ = v;
    if (anchor_) anchor_->FreeNotification(this);
}

void TSampleControl::Notification(TComponent* c, TOperation op) {
    TComponent::Notification(c, op);
    if (op == opRemove && c == anchor_) anchor_ = nullptr;
}

void TSampleControl::DefineProperties(TFiler& filer) {
    TComponent::DefineProperties(filer);
    filer.DefineProperty(
        "Ident", [this](const TPropValue& v) { Ident = PropValueStr(v); },
        [this]() -> TPropValue { return Ident; }, !Ident.empty() && Ident != ClassName());
    filer.DefineProperty(
        "Collapsed", [this](const TPropValue& v) { Collapsed = PropValueBool(v); },
        [this]() -> TPropValue { return Collapsed; }, true);
    filer.DefineCollectionProperty("Extra", *extra_, true);
    filer.DefineBinaryProperty(
        "Blob", [this](const TBytes& b) { SetData(b); }, [this] { return Data(); },
        !Data().empty());
}

const TClass& TSampleBlock::StaticClass() {
    using T = TSampleBlock;
    static const TClass c =
        DescribeClass<T>("TSampleBlock", &TSampleControl::StaticClass(), [](auto& p) {
            p.Integer("Extent", &T::Extent, &T::SetExtent);
            p.Integer("OffsetX", &T::Offset, &T::SetOffset);
        });
    return c;
}
