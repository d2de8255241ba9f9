/*
 * Declares sample classes with one published property of each kind: a persistent frame with a
 * change event, a collection item and a collection that logs its notifications, a component with
 * fields of several integer widths, floats, an enum, a set, strings, a nested object, collections,
 * a component reference and bytes, and a subclass that publishes the same offset accessors under a
 * second name. The getters and setters are what the property tables in the matching source reach,
 * and the control also defines extra properties through DefineProperties.
 */
#pragma once
// Small classes that publish one property of every kind, for the registry
// and component tests.
#include "platform/Colors.h"
#include "platform/Components.h"
#include "platform/Controls.h"

enum TSampleShape { shNone, shRect, shEllipse };
enum TSampleOption { soMove, soSize, soTurn, soEdit };
using TSampleOptions = TSet<TSampleOption>;

const TEnumInfo& SampleShapeInfo();
const TEnumInfo& SampleOptionInfo();

// A nested persistent object with a change event, as pens and brushes are.
class TSampleFrame : public TPersistent {
    PLATFORM_CLASS(TSampleFrame)
    TColor Color() const { return color_; }
    void SetColor(TColor c);
    int Width() const { return width_; }
    void SetWidth(int w);
    void Assign(const TPersistent* source) override;
    // Called with the frame after a setter changes a value or after Assign copies one.
    TNotifyEvent OnChange;

private:
    TColor color_ = clBlack;
    int width_ = 1;
};

class TSamplePoint : public TCollectionItem {
    PLATFORM_CLASS(TSamplePoint)
    int X() const { return x_; }
    // Unlike the frame's setters, these notify through Changed(false) even when the value is
    // unchanged.
    void SetX(int v) {
        x_ = v;
        Changed(false);
    }
    int Y() const { return y_; }
    void SetY(int v) {
        y_ = v;
        Changed(false);
    }

private:
    int x_ = 0, y_ = 0;
};

// Records what a collection reports.
class TSamplePoints : public TCollection {
public:
    // Items are TSamplePoint, and the owner may be null.
    explicit TSamplePoints(TPersistent* owner = nullptr)
        : TCollection(TSamplePoint::StaticClass(), owner) {}
    // One line per Update or Notify, in the order they arrive.
    std::vector<std::string> log;

protected:
    void Update(TCollectionItem* item) override;
    void Notify(TCollectionItem* item, TCollectionNotification action) override;
};

class TSampleControl : public TComponent {
    PLATFORM_CLASS(TSampleControl)
    TSampleControl();
    ~TSampleControl() override;

    int32_t Left() const { return left_; }
    void SetLeft(int32_t v) { left_ = v; }
    uint8_t Level() const { return level_; }
    void SetLevel(uint8_t v) { level_ = v; }
    int16_t Small() const { return small_; }
    void SetSmall(int16_t v) { small_ = v; }
    int64_t Big() const { return big_; }
    void SetBig(int64_t v) { big_ = v; }
    TColor Color() const { return color_; }
    void SetColor(TColor v) { color_ = v; }
    TCursor Cursor() const { return cursor_; }
    void SetCursor(TCursor v) { cursor_ = v; }
    uint8_t Charset() const { return charset_; }
    void SetCharset(uint8_t v) { charset_ = v; }
    float Ratio() const { return ratio_; }
    void SetRatio(float v) { ratio_ = v; }
    double Angle() const { return angle_; }
    void SetAngle(double v) { angle_ = v; }
    // Drives the Stored condition of Angle, so zero is not written.
    bool IsAngleStored() const { return angle_ != 0; }
    bool Visible() const { return visible_; }
    void SetVisible(bool v) { visible_ = v; }
    TSampleShape Shape() const { return shape_; }
    void SetShape(TSampleShape v) { shape_ = v; }
    TSampleOptions Options() const { return options_; }
    void SetOptions(TSampleOptions v) { options_ = v; }
    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& v) { caption_ = v; }
    // Returns a copy, unlike Caption's reference.
    std::string Hidden() const { return hidden_; }
    void SetHidden(std::string v) { hidden_ = std::move(v); }
    // The control owns the frame; the pointer lives as long as the control does.
    TSampleFrame* Frame() const { return frame_.get(); }
    TSamplePoints* Points() const { return points_.get(); }
    TSampleControl* Anchor() const { return anchor_; }
    void SetAnchor(TSampleControl* v);
    const TBytes& Data() const { return data_; }
    void SetData(const TBytes& v) { data_ = v; }
    int32_t Offset() const { return offset_; }
    void SetOffset(int32_t v) { offset_ = v; }

    // Defined properties.
    std::string Ident;
    // Ident and Collapsed are written only through DefineProperties, not through the published
    // table.
    bool Collapsed = false;
    TSamplePoints* Extra() const { return extra_.get(); }
    void DefineProperties(TFiler& filer) override;

    // Set to true by the destructor when not null; the flag must outlive the control.
    bool* destroyedFlag = nullptr;
    // Receives the control's name in its destructor when not null.
    std::vector<std::string>* destroyLog = nullptr;

protected:
    void Notification(TComponent* c, TOperation op) override;

private:
    int32_t left_ = 0;
    uint8_t level_ = 0;
    int16_t small_ = 0;
    int64_t big_ = 0;
    TColor color_ = clWhite;
    TCursor cursor_ = crDefault;
    // Starts at 1 rather than 0, unlike the other integers.
    uint8_t charset_ = 1;
    float ratio_ = 0;
    double angle_ = 0;
    bool visible_ = true;
    TSampleShape shape_ = shRect;
    TSampleOptions options_;
    std::string caption_, hidden_;
    std::unique_ptr<TSampleFrame> frame_;
    std::unique_ptr<TSamplePoints> points_;
    std::unique_ptr<TSamplePoints> extra_;
    // Not owned; Notification clears it when the anchored control is removed.
    TSampleControl* anchor_ = nullptr;
    TBytes data_;
    int32_t offset_ = 0;
};

// Redeclares "offset" with another spelling, as a subclass may.
class TSampleBlock : public TSampleControl {
    PLATFORM_CLASS(TSampleBlock)
    int32_t Extent() const { return extent_; }
    void SetExtent(int32_t v) { extent_ = v; }

private:
    int32_t extent_ = 0;
};
