#pragma once
// A picture in memory, 32-bit RGB, with a canvas to draw on it. New pixels
// are white.
#include <memory>

#include "platform/Canvas.h"
#include "platform/Classes.h"

class TBitmap : public TPersistent {
    PLATFORM_CLASS(TBitmap)
    TBitmap();
    TBitmap(int width, int height);
    ~TBitmap() override;
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;
    // Copies the pixels of another bitmap; the canvas keeps its own state.
    void Assign(const TPersistent* source) override;

    int Width() const;
    int Height() const;
    // Resizing drops the picture: every pixel becomes white.
    void SetSize(int width, int height);
    void SetWidth(int width) { SetSize(width, Height()); }
    void SetHeight(int height) { SetSize(Width(), height); }
    bool Empty() const { return Width() == 0 || Height() == 0; }

    TCanvas* Canvas() { return canvas_.get(); }
    const TCanvas* Canvas() const { return canvas_.get(); }

    // Fires after the size or the whole picture changed.
    TNotifyEvent OnChange;

    struct Data;

private:
    friend struct TCanvasAccess;
    void changed();
    std::unique_ptr<Data> d_;
    std::unique_ptr<TCanvas> canvas_;
};
