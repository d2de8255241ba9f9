/*
 * Turns a photograph file into a panel's picture. The header size and the panel size give the
 * dimensions of a JPEG thumbnail that covers the panel. The panel is then switched to that scaled
 * thumbnail, with its offsets reset.
 */
#include "comic_editor/PanelPictures.h"

#include <cmath>
#include <memory>

#include "comic_editor/ImgSize.h"
#include "diagram/Diagram.h"
#include "platform/EncodedImages.h"
#include "platform/Picture.h"
#include "platform/Streams.h"
#include "platform/SysUtils.h"
#include "platform/Thumbnails.h"

TThumbnailSize PanelThumbnailSize(int64_t photoWidth, int64_t photoHeight, int64_t panelWidth,
                                  int64_t panelHeight) {
    if (panelWidth <= 0 || panelHeight <= 0)
        throw EInvalidGraphic(Format("Taille de vignette incorrecte (%lld × %lld)",
                                     static_cast<long long>(panelWidth),
                                     static_cast<long long>(panelHeight)));
    CheckImageSize(photoWidth, photoHeight);
    const float rw = float(photoWidth) / float(panelWidth);
    const float rh = float(photoHeight) / float(panelHeight);
    // The smaller ratio makes both sides at least the panel's: a 4000 × 3000 photo on a 400 × 200
    // panel gives ratios 10 and 15, so ratio 10 and a 400 × 300 thumbnail.
    const float ratio = rw > rh ? rh : rw;
    const long double w = std::nearbyint(static_cast<long double>(photoWidth) / ratio);
    const long double h = std::nearbyint(static_cast<long double>(photoHeight) / ratio);
    // Checked before narrowing: an absurd ratio must not wrap into a size
    // that looks sane.
    if (w < 1 || h < 1 || w > MaxThumbnailSide || h > MaxThumbnailSide ||
        w * h > MaxThumbnailPixels)
        throw EInvalidGraphic(Format("Vignette trop grande (%.0Lf × %.0Lf pixels)", w, h));
    return {int64_t(w), int64_t(h)};
}

void LoadPanelPhotograph(TCustomDiagramBlock& panel, const std::string& fileName) {
    int64_t w = 0, h = 0;
    // The size comes from the header alone, so PanelThumbnailSize can throw before the whole file
    // is read into memory.
    if (!GetImageSize(fileName, w, h))
        throw EInvalidGraphic("Impossible de lire la taille de l'image " + fileName);
    const TThumbnailSize size = PanelThumbnailSize(w, h, panel.Width(), panel.Height());

    TMemoryStream photo;
    photo.LoadFromFile(fileName);
    auto thumbnail = std::make_unique<TJPEGImage>();
    thumbnail->SetBytes(
        MakeJpegThumbnail(photo.Memory(), size_t(photo.Size()), int(size.Width), int(size.Height)));

    // The panel is changed only after the thumbnail exists, so an exception from loading or
    // shrinking leaves it untouched.
    panel.SetPictureMode(pmScaled);
    panel.SetStringData(fileName);
    panel.SetRestrictions(panel.Restrictions() + TControlRestrictions{crNoSelect});
    panel.SetOffsetX(0);
    panel.SetOffsetY(0);
    panel.Picture()->SetGraphic(std::move(thumbnail));
}
