// The bubble galleries: which button drags which clip art, and the drag
// object that carries a gallery button's settings to the page.
#pragma once

#include "platform/Colors.h"

#include <QPixmap>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

class QLabel;
class QObject;

// A gallery button: its name, its clip art (relative to the install folder,
// without extension), its block kind and the gallery page it sits on
// (0 "Bulles parlées" .. 4 "Bulles sons").
struct TGalleryButton {
    const char* name;
    const char* helpKeyword;
    int32_t tag;
    int page;
};
extern const std::array<TGalleryButton, 36> kGalleryButtons;
// The gallery button of that name; null when none has it.
const TGalleryButton* FindGalleryButton(std::string_view name);
// The clip-art file of a gallery keyword.
std::string ClipArtFileName(const std::string& installFolder, const std::string& helpKeyword);

// The MIME type of a gallery drag; its data is the dragged button's name, so
// a drop can trust nothing but the identity of one of our own buttons.
inline constexpr const char* kBubbleMimeType = "application/x-pagefolio-gallery-button";

// One instance serves every gallery drag; each drag overwrites the clip art
// and kind it carries.
class TMyDragImageObject {
public:
    TMyDragImageObject();
    // Takes image's picture as the drag picture, FMaskColor drawn
    // transparent; null clears it.
    void AssignImage(QLabel* image);
    const QPixmap& GetDragImages() const { return FDragImages; }
    // The picture the drag shows; null when cleared.
    QLabel* Control() const { return control_; }

    QPixmap FDragImages;
    QLabel* FImage = nullptr; // not owned
    TColor FMaskColor = TColor(128);
    std::string FClipArtName;
    int32_t FBubbleTag = 0;

private:
    QLabel* control_ = nullptr;
};

// The 55 x 55 drag picture of the galleries, on the mask colour.
QPixmap GalleryDragPicture();
