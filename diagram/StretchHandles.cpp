/*
 * Streamable handle and draw-point collections for diagram elements. A TStretchHandle keeps an
 * unrotated position (OrX, OrY) with a cursor, an integer of data and a style. Its on-screen
 * position comes from the element that owns its collection when there is one, and otherwise from
 * its own coordinates rounded. TStretchHandles reports item changes and deletions to that element
 * until the collection's destructor begins. Its Assign keeps the first and last handles at the
 * ends and grows or shrinks the middle ones. TDrawPoint is the integer X/Y counterpart.
 */
#include "diagram/StretchHandles.h"

#include "diagram/DiagramControl.h"

const TEnumInfo HandleStyleInfo("THandleStyle", {"hsSize", "hsRotate", "hsRotCenter", "hsCustom"});

const TClass& TStretchHandle::StaticClass() {
    using T = TStretchHandle;
    static const TClass c =
        DescribeClass<T>("TStretchHandle", &TCollectionItem::StaticClass(), [](auto& p) {
            p.Float("OrX", &T::OrX, &T::SetOrX).Magnitude(MaxStoredMagnitude);
            p.Float("OrY", &T::OrY, &T::SetOrY).Magnitude(MaxStoredMagnitude);
            p.Enum("Style", HandleStyleInfo, &T::Style, &T::SetStyle);
        });
    return c;
}

// Copies position, cursor and data from another handle; any other source goes to the
// collection-item base.
void TStretchHandle::Assign(const TPersistent* source) {
    if (auto* s = dynamic_cast<const TStretchHandle*>(source)) {
        orX_ = s->orX_;
        orY_ = s->orY_;
        cursor_ = s->cursor_;
        data_ = s->data_;
        return;
    }
    TCollectionItem::Assign(source);
}

void TStretchHandle::SetOrX(double value) {
    // An unchanged value returns before Changed, so no change notification fires; the other
    // setters below follow the same rule.
    if (value == orX_) return;
    orX_ = value;
    Changed(false);
}

void TStretchHandle::SetOrY(double value) {
    if (value == orY_) return;
    orY_ = value;
    Changed(false);
}

void TStretchHandle::SetOrPoint(TPointX p) {
    if (p.X == orX_ && p.Y == orY_) return;
    orX_ = p.X;
    orY_ = p.Y;
    Changed(false);
}

void TStretchHandle::SetStyle(THandleStyle value) {
    if (value == style_) return;
    style_ = value;
    Changed(false);
}

TDiagramControl* TStretchHandle::DControl() const {
    auto* c = dynamic_cast<TStretchHandles*>(Collection());
    return c ? c->DControl() : nullptr;
}

// With an element, the element decides where the handle shows, so an override can map or rotate
// it. Without one, the stored coordinates are rounded.
void TStretchHandle::GetPosition(TPoint& p) const {
    if (TDiagramControl* e = DControl())
        e->GetHandlePosition(const_cast<TStretchHandle*>(this), p);
    else
        p = Point(int(Round(orX_)), int(Round(orY_)));
}

// A visible handle is still not drawn while its element is grouped.
bool TStretchHandle::IsDrawn() const {
    TDiagramControl* e = DControl();
    return visible_ && !(e && e->IsGrouped());
}

bool TStretchHandle::IsEnabled() const {
    TDiagramControl* e = DControl();
    // Disabled only when the element restricts resizing and the handle is not marked always
    // enabled.
    return !(e && e->Restrictions().Contains(crNoResize) && !alwaysEnabled_);
}

// --- TStretchHandles ---------------------------------------------------------

TStretchHandles::TStretchHandles(TDiagramControl* element)
    : TCollection(TStretchHandle::StaticClass(), element), element_(element) {}

TStretchHandles::~TStretchHandles() {
    // The element hears of each handle going only while it is whole.
    element_ = nullptr;
}

TStretchHandle* TStretchHandles::AddHandle(double orX, double orY, TCursor cursor, int data,
                                           THandleStyle style) {
    // The update bracket groups the field settings into one update. Cursor and data are written
    // directly and raise no notification of their own. The catch balances EndUpdate before
    // rethrowing.
    BeginUpdate();
    TStretchHandle* h = nullptr;
    try {
        h = Add();
        h->SetOrX(orX);
        h->SetOrY(orY);
        h->cursor_ = cursor;
        h->data_ = data;
        h->SetStyle(style);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
    return h;
}

TStretchHandle* TStretchHandles::FindByData(int key) const {
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->data_ == key) return Items(i);
    return nullptr;
}

TStretchHandle* TStretchHandles::firstOfStyle(THandleStyle s) const {
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->style_ == s) return Items(i);
    return nullptr;
}

void TStretchHandles::Assign(const TPersistent* source) {
    auto* src = dynamic_cast<const TStretchHandles*>(source);
    // Either side having at most one handle, or a source that is not a handle collection, means a
    // plain collection assign.
    if (!src || Count() <= 1 || src->Count() <= 1) {
        TCollection::Assign(source);
        return;
    }
    if (src == this) return;
    BeginUpdate();
    try {
        // Ends are copied to ends, so the last handle stays last and the middle handles match by
        // index.
        Items(0)->Assign(src->Items(0));
        Items(Count() - 1)->Assign(src->Items(src->Count() - 1));
        if (Count() < src->Count()) {
            for (int i = 1; i <= Count() - 2; ++i)
                Items(i)->Assign(src->Items(i));
            // Example: this has 3 handles and the source has 5. Index 1 is copied, then b runs
            // from 2 to 3, and each new handle is appended and moved to index b. The old last
            // handle ends at index 4.
            for (int b = Count() - 1; b <= src->Count() - 2; ++b) {
                TStretchHandle* h = Add();
                h->Assign(src->Items(b));
                h->SetIndex(b);
            }
        } else {
            for (int i = 1; i <= src->Count() - 2; ++i)
                Items(i)->Assign(src->Items(i));
            // Shrinking deletes the handle just before the last. For example, going from 5 to 3
            // deletes index 3 and then index 2.
            while (Count() > src->Count())
                Delete(Count() - 2);
        }
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TStretchHandles::Update(TCollectionItem*) {
    if (element_) element_->HandlesChanged();
}

void TStretchHandles::Notify(TCollectionItem* item, TCollectionNotification action) {
    // The element hears of a handle before it is removed, so it can drop any link to it.
    if (action == cnDeleting && element_)
        element_->HandleDestroying(static_cast<TStretchHandle*>(item));
}

// --- TDrawPoints -------------------------------------------------------------

const TClass& TDrawPoint::StaticClass() {
    using T = TDrawPoint;
    static const TClass c =
        DescribeClass<T>("TDrawPoint", &TCollectionItem::StaticClass(), [](auto& p) {
            p.Integer("X", &T::X, &T::SetX).Magnitude(MaxStoredMagnitude);
            p.Integer("Y", &T::Y, &T::SetY).Magnitude(MaxStoredMagnitude);
        });
    return c;
}

void TDrawPoint::Assign(const TPersistent* source) {
    // Only the coordinates are copied.
    if (auto* s = dynamic_cast<const TDrawPoint*>(source)) {
        x_ = s->x_;
        y_ = s->y_;
        return;
    }
    TCollectionItem::Assign(source);
}

TDrawPoint* TDrawPoints::AddPoint(int x, int y) {
    TDrawPoint* p = Add();
    p->SetPoint(Point(x, y));
    return p;
}
