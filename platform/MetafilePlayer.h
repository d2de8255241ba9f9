#pragma once
// INTERNAL to the platform layer (uses Qt). Plays enhanced and Windows
// metafiles onto a target that receives device-space shapes, text and
// pictures, so that the same player draws on a painter, checks a file and
// converts one format into the other.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainterPath>
#include <QTransform>
#include <cstdint>
#include <optional>
#include <span>

struct TMetafileFacts {
    bool Enhanced = true;
    // The picture frame in reference-device pixels (floating point).
    QRectF Frame;
    // Size in hundredths of a millimetre and in 96 dpi pixels.
    int MMWidth = 0, MMHeight = 0;
    int Width = 0, Height = 0;
};

struct TPlayPen {
    bool Visible = true;
    QColor Color = Qt::black;
    double Width = 0;           // device units; 0 is a one-pixel hairline
    uint32_t Style = 0;         // PS_SOLID ... PS_INSIDEFRAME, PS_USERSTYLE
    std::vector<double> Dashes; // device units, for PS_USERSTYLE
    Qt::PenCapStyle Cap = Qt::RoundCap;
    Qt::PenJoinStyle Join = Qt::RoundJoin;
    double MiterLimit = 10;
};

struct TPlayBrush {
    bool Visible = true;
    QColor Color = Qt::white;
    int Hatch = -1; // -1 solid, else HS_*
    QImage Pattern; // when set: tiles of this picture in device pixels, from the device origin
};

inline TPlayPen NoPen() {
    TPlayPen p;
    p.Visible = false;
    return p;
}
inline TPlayBrush NoBrush() {
    TPlayBrush b;
    b.Visible = false;
    return b;
}
inline TPlayBrush SolidBrush(QColor c) {
    TPlayBrush b;
    b.Color = c;
    return b;
}

class TPlayTarget {
public:
    virtual ~TPlayTarget() = default;
    // A shape in device space: filled with brush (when visible) by the rule,
    // outlined with pen (when visible). bk is the colour behind hatches and
    // dashes when the background is opaque.
    virtual void Shape(const QPainterPath& path, const TPlayPen& pen, const TPlayBrush& brush,
                       std::optional<QColor> bk) = 0;
    // Text whose baseline starts at origin (device space), turned by angle
    // degrees clockwise; font pixel size is in device units.
    virtual void Text(QPointF origin, double angle, const QFont& font, QColor color,
                      const QString& text, std::optional<QColor> cellFill) = 0;
    // A picture mapped by xf from its own pixels to device space.
    virtual void Image(const QTransform& xf, const QImage& image) = 0;
    // The clip in device space; nullopt: none.
    virtual void SetClip(const std::optional<QPainterPath>& clip) = 0;
};

// Facts from the header; raise EInvalidGraphic when the bytes are not a
// metafile or the header is broken.
TMetafileFacts ReadMetafileFacts(std::span<const uint8_t> bytes);
// Plays every record; raises EInvalidGraphic on a malformed record. With
// target null only the checks run.
void PlayMetafile(std::span<const uint8_t> bytes, TPlayTarget* target);

// Targets.
// Draws on a painter through deviceToOutput; the painter's clip at the call
// stays in force.
std::unique_ptr<TPlayTarget> MakePainterTarget(QPainter& painter, const QTransform& deviceToOutput);

// Writers that receive playback: each returns the finished file.
// A placeable Windows metafile of frame (device units, 96 per inch).
class TFileTarget : public TPlayTarget {
public:
    virtual std::vector<uint8_t> Finish() = 0;
};
std::unique_ptr<TFileTarget> MakeWmfTarget(const QRectF& frame);
// An enhanced metafile of frame (device units, 96 per inch).
std::unique_ptr<TFileTarget> MakeEmfTarget(const QRectF& frame);

// Plays bytes (already checked) stretched so that their frame fills dest, on
// a painter in its current transform; the painter state is kept.
void PlayMetafileOn(QPainter& painter, std::span<const uint8_t> bytes, const QRectF& dest);

// A paint device whose drawing is written into out as metafile records (the
// recording canvas binds to one, so the GDI+-like layer records through it).
class TEmfWriter;
std::unique_ptr<QPaintDevice> MakeRecordingDevice(TEmfWriter& out, int width, int height);
bool IsRecordingDevice(const QPaintDevice* device);
