// A push button with the two-tone "glow" look: an upper gradient and a lower
// mirror gradient, a picture and a wrapped caption beside or under it. As a
// ribbon button it may be flat (a face only when hot, down or checked), check
// style (setCheckable) and carry a rich hint with a title and a note.
#pragma once

#include "platform/Colors.h"

#include <QAbstractButton>
#include <QImage>

// One face of the button: the upper half runs Color -> ColorTo, the lower
// (mirror) half ColorMirror -> ColorMirrorTo. Colours are 00BBGGRR.
struct TGlowFace {
    TColor Color, ColorTo, ColorMirror, ColorMirrorTo, Border;
};

// Where the picture stands: left of the caption, or above it (the large
// buttons of a ribbon).
enum TGlowLayout { blGlyphLeft, blGlyphTop };

class TAdvGlowButton : public QAbstractButton {
public:
    explicit TAdvGlowButton(QWidget* parent = nullptr);

    // Faces by state; the state shown is disabled, else down, else checked,
    // else hot (under the mouse), else normal.
    TGlowFace Normal, Hot, Down, Checked, Disabled;

    void setPicture(const QImage& picture);
    const QImage& picture() const { return picture_; }

    // The face the button paints in its present state.
    const TGlowFace& currentFace() const;

    void setGlyphLayout(TGlowLayout layout);
    TGlowLayout glyphLayout() const { return layout_; }
    // Space between the rim and the content, in pixels (8 by default).
    void setMargin(int margin);
    // A flat button paints its face only when hot, down or checked.
    void setFlat(bool flat);
    bool isFlat() const { return flat_; }
    // The caption may be kept for hints and accessibility but not drawn.
    void setShowCaption(bool show);
    bool showCaption() const { return showCaption_; }
    // A rich hint: a bold title over a note; an empty title falls back to
    // the plain hint (setToolTip).
    void setOfficeHint(const QString& title, const QString& notes);
    const QString& officeHintTitle() const { return hintTitle_; }
    const QString& officeHintNotes() const { return hintNotes_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    QImage picture_;
    QString plainHint_, hintTitle_, hintNotes_;
    TGlowLayout layout_ = blGlyphLeft;
    int margin_ = 8;
    bool flat_ = false, showCaption_ = true;
};
