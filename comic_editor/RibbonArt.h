// The pictures of Pagefolio's ribbon buttons, drawn as vector figures in one
// style (dark blue outlines, a few flat colours) at the size asked for.
#pragma once

#include <QImage>

enum class TRibbonArt {
    New,
    Open,
    Save,
    Export,
    Paste,
    Copy,
    Cut,
    Delete,
    EditText,
    Bold,
    Italic,
    Underline,
    AlignTop,
    AlignMiddle,
    AlignBottom,
    TextLeft,
    TextCenter,
    TextRight,
    FontColor,
    Web,
    MoreImages,
    EditPage,
    AddPanel,
    RemovePanel,
    BackgroundPicture,
    ClearBackground,
    GradientStart,
    GradientEnd,
    BorderColor,
    BorderWidth,
    ShadowColor,
    ShadowWidth,
    AppIcon
};

QImage RibbonPicture(TRibbonArt art, int size);
// The face of a template selector: a page split into panels panels.
QImage PageLayoutPicture(int panels, int size);
// A page thumbnail of that layout, drawn with thin lines at the given size.
QImage PageLayoutThumbnail(int panels, QSize size);
