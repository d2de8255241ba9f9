/*
 * Maps each of the 36 gallery buttons, by name, to its clip art and gallery page, and builds the
 * picture a gallery drag shows. FindGalleryButton and ClipArtFileName turn a button name into its
 * .emf file under the install folder. AssignImage paints a label onto a picture filled with the
 * mask colour, then makes every opaque pixel of that colour transparent. GalleryDragPicture draws
 * on that same colour, (128, 0, 0), which is what the default FMaskColor of 128 becomes.
 */
#include "comic_editor/Bubbles.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>

const std::array<TGalleryButton, 36> kGalleryButtons = {{
    {"AdvGlowButton9", "bparlees/bulle1", 0, 0},   {"AdvGlowButton8", "bparlees/bulle2", 0, 0},
    {"AdvGlowButton7", "bparlees/bulle3", 0, 0},   {"AdvGlowButton3", "bparlees/bulle4", 0, 0},
    {"AdvGlowButton12", "bparlees/bulle5", 0, 0},  {"AdvGlowButton11", "bparlees/bulle6", 0, 0},
    {"AdvGlowButton29", "bparlees/bulle7", 0, 0},  {"AdvGlowButton45", "bparlees/bulle8", 0, 0},
    {"AdvGlowButton46", "bparlees/bulle9", 0, 0},  {"AdvGlowButton47", "bparlees/bulle10", 0, 0},
    {"AdvGlowButton35", "blegendes/bulle1", 0, 1}, {"AdvGlowButton34", "blegendes/bulle2", 0, 1},
    {"AdvGlowButton33", "blegendes/bulle3", 0, 1}, {"AdvGlowButton32", "blegendes/bulle4", 0, 1},
    {"AdvGlowButton28", "bpensees/bulle1", 0, 2},  {"AdvGlowButton23", "bpensees/bulle2", 0, 2},
    {"AdvGlowButton24", "bpensees/bulle3", 0, 2},  {"AdvGlowButton25", "bpensees/bulle4", 0, 2},
    {"AdvGlowButton26", "bpensees/bulle5", 0, 2},  {"AdvGlowButton27", "bpensees/bulle6", 0, 2},
    {"AdvGlowButton10", "bactions/bulle1", 0, 3},  {"AdvGlowButton2", "bactions/bulle2", 0, 3},
    {"AdvGlowButton21", "bactions/bulle3", 0, 3},  {"AdvGlowButton22", "bactions/bulle4", 0, 3},
    {"AdvGlowButton44", "bactions/bulle5", 0, 3},  {"AdvGlowButton18", "bsons/bulle1", -1, 4},
    {"AdvGlowButton20", "bsons/bulle2", -1, 4},    {"AdvGlowButton19", "bsons/bulle3", -1, 4},
    {"AdvGlowButton30", "bsons/bulle4", -1, 4},    {"AdvGlowButton37", "bsons/bulle5", -1, 4},
    {"AdvGlowButton38", "bsons/bulle6", -1, 4},    {"AdvGlowButton39", "bsons/bulle7", -1, 4},
    {"AdvGlowButton40", "bsons/bulle8", -1, 4},    {"AdvGlowButton41", "bsons/bulle9", -1, 4},
    {"AdvGlowButton42", "bsons/bulle10", -1, 4},   {"AdvGlowButton43", "bsons/bulle11", -1, 4},
}};

// A linear search by exact, case-sensitive name; the pointer returned points into kGalleryButtons
// and stays valid for the whole run.
const TGalleryButton* FindGalleryButton(std::string_view name) {
    for (const TGalleryButton& b : kGalleryButtons)
        if (name == b.name) return &b;
    return nullptr;
}

std::string ClipArtFileName(const std::string& installFolder, const std::string& helpKeyword) {
    // No separator is added, so installFolder must already end with one: "/opt/app/" and
    // "bsons/bulle3" give "/opt/app/bsons/bulle3.emf".
    return installFolder + helpKeyword + ".emf";
}

namespace {
QColor maskColour(TColor c) {
    // Red is taken from the low byte, then green, then blue: 128 (0x000080) gives red 128, green
    // 0, blue 0.
    const auto v = uint32_t(c);
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}
} // namespace

TMyDragImageObject::TMyDragImageObject() = default;

void TMyDragImageObject::AssignImage(QLabel* image) {
    // The old picture is dropped first and control_ is set even when image is null, so a null
    // label leaves both the pixmap and Control() empty while FImage keeps the last label.
    FDragImages = QPixmap();
    control_ = image;
    if (!image) return;
    FImage = image;
    QImage picture(image->size(), QImage::Format_ARGB32);
    picture.fill(maskColour(FMaskColor));
    {
        QPainter p(&picture);
        // Only DrawChildren is passed, without DrawWindowBackground, so the label's background is
        // not painted and the mask fill stays wherever the label draws nothing; the empty QRegion
        // renders the whole label.
        image->render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    // The mask colour is the picture's transparent colour.
    const QRgb mask = maskColour(FMaskColor).rgb();
    for (int y = 0; y < picture.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            if ((line[x] | 0xFF000000u) == mask && qAlpha(line[x]) == 255) line[x] = 0;
    }
    FDragImages = QPixmap::fromImage(picture);
}

QPixmap GalleryDragPicture() {
    QImage picture(55, 55, QImage::Format_RGB32);
    picture.fill(QColor(128, 0, 0));
    QPainter p(&picture);
    // A small white speech bubble with its tail, outlined in black: what
    // the user carries to the page. Drawn without smoothing so that no edge
    // pixel blends into the mask colour.
    QPainterPath bubble;
    bubble.addEllipse(QRectF(4, 6, 46, 32));
    QPainterPath tail;
    tail.moveTo(16, 34);
    tail.lineTo(10, 50);
    tail.lineTo(28, 36);
    tail.closeSubpath();
    p.setPen(QPen(Qt::black, 2));
    p.setBrush(Qt::white);
    // Stroking the union draws one outline round bubble and tail together, with no line across the
    // joint.
    p.drawPath(bubble.united(tail));
    p.setPen(QPen(Qt::black, 1));
    for (int i = 0; i < 3; ++i)
        p.drawLine(16, 16 + 6 * i, 38 - 4 * (i == 2) * 2, 16 + 6 * i);
    return QPixmap::fromImage(picture);
}
