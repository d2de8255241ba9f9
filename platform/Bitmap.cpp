/*
 * Implements TBitmap's pixel storage: a QImage held behind d_, with the bitmap's own canvas bound
 * to it from construction to destruction. SetSize, SetImage, Assign and AssignShared each replace
 * the pixels in the same order. First they end any painting on the canvas, then they swap the
 * image and reset or copy the kept file bytes and reduction factor, and last they call changed()
 * to raise the graphic's change notification.
 */
#include "platform/Bitmap.h"

#include <algorithm>

#include "platform/QtBridge.h"
#include "platform/SysUtils.h"

struct TBitmap::Data {
    QImage image;
};

QImage& TCanvasAccess::Image(TBitmap& bitmap) {
    return bitmap.d_->image;
}
const QImage& TCanvasAccess::Image(const TBitmap& bitmap) {
    return bitmap.d_->image;
}

TBitmap::TBitmap() : d_(std::make_unique<Data>()), canvas_(std::make_unique<TCanvas>()) {
    TCanvasAccess::Bind(*canvas_, &d_->image);
}

TBitmap::TBitmap(int width, int height) : TBitmap() {
    SetSize(width, height);
}

TBitmap::~TBitmap() {
    TCanvasAccess::Bind(*canvas_, nullptr);
}

int TBitmap::Width() const {
    // While a file is held reduced, the image is smaller than the file, so the recorded file size
    // is reported instead.
    return reduction_ > 1 ? fileWidth_ : d_->image.width();
}
int TBitmap::Height() const {
    return reduction_ > 1 ? fileHeight_ : d_->image.height();
}

void TBitmap::SetSize(int width, int height) {
    // Negative sizes are clamped, so SetSize(-5, 10) gives an empty bitmap.
    width = std::max(0, width);
    height = std::max(0, height);
    // A bitmap of no size holds bytes only from a file of no size; sizing
    // it, even to no size, forgets them.
    const bool keptWithoutSize = Empty() && !raw_.empty();
    if (width == Width() && height == Height() && !keptWithoutSize) return;
    // The painter must not outlive the pixels it paints on.
    TCanvasAccess::EndPainting(*canvas_);
    if (width == 0 || height == 0) {
        d_->image = QImage();
    } else {
        QImage image(width, height, QImage::Format_RGB32);
        // QImage gives a null image when allocation fails; this is turned into an exception before
        // the old pixels are replaced.
        if (image.isNull()) throw Exception("Mémoire insuffisante pour l'image");
        image.fill(Qt::white);
        d_->image = std::move(image);
    }
    raw_.clear();
    reduction_ = 1;
    changed();
}

void TCanvasAccess::SetImage(TBitmap& bitmap, const QImage& image) {
    // A deep copy: the caller's image must not see later drawing.
    QImage own;
    if (!image.isNull()) {
        own = image.format() == QImage::Format_RGB32 ? image.copy()
                                                     : image.convertToFormat(QImage::Format_RGB32);
        if (own.isNull()) throw Exception("Mémoire insuffisante pour l'image");
    }
    EndPainting(*bitmap.canvas_);
    bitmap.d_->image = std::move(own);
    bitmap.raw_.clear();
    bitmap.reduction_ = 1;
    bitmap.changed();
}

void TBitmap::Assign(const TPersistent* source) {
    auto* bitmap = dynamic_cast<const TBitmap*>(source);
    if (!bitmap) {
        TPersistent::Assign(source);
        return;
    }
    if (bitmap == this) return;
    // Both copies are made before this bitmap's state is touched.
    QImage copy = bitmap->d_->image.copy();
    std::vector<uint8_t> raw = bitmap->raw_;
    TCanvasAccess::EndPainting(*canvas_);
    d_->image = std::move(copy);
    raw_ = std::move(raw);
    reduction_ = bitmap->reduction_;
    fileWidth_ = bitmap->fileWidth_;
    fileHeight_ = bitmap->fileHeight_;
    pixelFormat_ = bitmap->pixelFormat_;
    SetTransparent(bitmap->Transparent());
    changed();
}

void TBitmap::AssignShared(TBitmap& source) {
    if (&source == this) return;
    // A painter running on either would draw into both.
    TCanvasAccess::EndPainting(*source.canvas_);
    TCanvasAccess::EndPainting(*canvas_);
    // QImage assignment shares the pixel data implicitly; Qt detaches on the first write through
    // either image.
    d_->image = source.d_->image;
    raw_ = source.raw_;
    reduction_ = source.reduction_;
    fileWidth_ = source.fileWidth_;
    fileHeight_ = source.fileHeight_;
    pixelFormat_ = source.pixelFormat_;
    SetTransparent(source.Transparent());
    changed();
}

void TBitmap::changed() {
    Changed();
}
