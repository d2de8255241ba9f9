/*
 * Declares the grips of a selected diagram control, the collection that holds them, and a plain
 * collection of integer points. Each TStretchHandle stores a floating-point position (OrX, OrY), a
 * cursor, an integer Data key, a THandleStyle and two flags. TStretchHandles binds its handles to
 * one TDiagramControl, finds them by Data key or by style, and overrides Update and Notify to hear
 * of item changes. TDrawPoints holds TDrawPoint items, each an integer x and y, and can be built
 * with another item class.
 */
#pragma once
// Stretch handles, the grips of a selected element, and the small point
// collection that polygons and line routing build on.
#include "diagram/DiagramUtils.h"
#include "platform/Components.h"
#include "platform/Controls.h"

class TDiagramControl;

// hsRotate and hsRotCenter are the styles that RotateHandle and RotCenterHandle search for.
enum THandleStyle { hsSize, hsRotate, hsRotCenter, hsCustom };
extern const TEnumInfo HandleStyleInfo;

class TStretchHandle : public TCollectionItem {
    PLATFORM_CLASS(TStretchHandle)
    TStretchHandle() = default;
    void Assign(const TPersistent* source) override;

    double OrX() const { return orX_; }
    void SetOrX(double value);
    double OrY() const { return orY_; }
    void SetOrY(double value);
    // Packs the two stored coordinates into one TPointX and reads no other state.
    TPointX GetOrPoint() const { return FloatPoint(orX_, orY_); }
    void SetOrPoint(TPointX p);
    TCursor Cursor() const { return cursor_; }
    void SetCursor(TCursor v) { cursor_ = v; }
    int Data() const { return data_; }
    void SetData(int v) { data_ = v; }
    THandleStyle Style() const { return style_; }
    void SetStyle(THandleStyle value);
    bool Visible() const { return visible_; }
    void SetVisible(bool v) { visible_ = v; }
    bool AlwaysEnabled() const { return alwaysEnabled_; }
    void SetAlwaysEnabled(bool v) { alwaysEnabled_ = v; }

    TDiagramControl* DControl() const;
    // Writes the handle's integer position into p instead of returning it.
    void GetPosition(TPoint& p) const;
    bool IsDrawn() const;
    bool IsEnabled() const;

private:
    // Lets the collection reach the private fields directly, without going through the setters.
    friend class TStretchHandles;
    // A new handle starts as a visible, not always enabled hsSize grip at (0, 0), with cursor
    // crSizeNWSE and Data 0.
    double orX_ = 0, orY_ = 0;
    TCursor cursor_ = crSizeNWSE;
    int data_ = 0;
    THandleStyle style_ = hsSize;
    bool visible_ = true, alwaysEnabled_ = false;
};

class TStretchHandles : public TCollection {
public:
    explicit TStretchHandles(TDiagramControl* element);
    ~TStretchHandles() override;
    TDiagramControl* DControl() const { return element_; }
    // The static_cast is only valid if the collection was created with TStretchHandle as its item
    // class.
    TStretchHandle* Add() { return static_cast<TStretchHandle*>(TCollection::Add()); }
    TStretchHandle* AddHandle(double orX, double orY, TCursor cursor, int data, THandleStyle style);
    TStretchHandle* Items(int i) const { return ItemAs<TStretchHandle>(i); }
    TStretchHandle* FindByData(int key) const;
    TStretchHandle* RotateHandle() const { return firstOfStyle(hsRotate); }
    TStretchHandle* RotCenterHandle() const { return firstOfStyle(hsRotCenter); }
    // Keeps the first and last handle objects in place.
    void Assign(const TPersistent* source) override;

protected:
    void Update(TCollectionItem* item) override;
    void Notify(TCollectionItem* item, TCollectionNotification action) override;

private:
    TStretchHandle* firstOfStyle(THandleStyle s) const;
    // The control passed to the constructor, returned unchanged by DControl.
    TDiagramControl* element_;
};

class TDrawPoint : public TCollectionItem {
    PLATFORM_CLASS(TDrawPoint)
    TDrawPoint() = default;
    void Assign(const TPersistent* source) override;
    int X() const { return x_; }
    void SetX(int v) { x_ = v; }
    int Y() const { return y_; }
    void SetY(int v) { y_ = v; }
    TPoint GetPoint() const { return Point(x_, y_); }
    void SetPoint(TPoint p) {
        SetX(p.X);
        SetY(p.Y);
    }

private:
    int x_ = 0, y_ = 0;
};

class TDrawPoints : public TCollection {
public:
    // The owner may be null. Another item class may be passed, but Add and Items still cast to
    // TDrawPoint, so that class must derive from TDrawPoint.
    explicit TDrawPoints(TPersistent* owner = nullptr,
                         const TClass& itemClass = TDrawPoint::StaticClass())
        : TCollection(itemClass, owner) {}
    TDrawPoint* Add() { return static_cast<TDrawPoint*>(TCollection::Add()); }
    TDrawPoint* AddPoint(int x, int y);
    TDrawPoint* Items(int i) const { return ItemAs<TDrawPoint>(i); }
};
