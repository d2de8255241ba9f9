#pragma once
// The abstract picture: something with a size that loads from and saves to
// a file or a stream, draws itself stretched onto a canvas, and is streamed
// in documents as its "Data".
#include <string>

#include "platform/Classes.h"
#include "platform/Types.h"

class TCanvas;
class TStream;

class TGraphic : public TPersistent {
    PLATFORM_CLASS(TGraphic)

    virtual bool Empty() const = 0;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    // Only a bitmap can be resized; other pictures ignore these.
    virtual void SetWidth(int) {}
    virtual void SetHeight(int) {}

    // Transparent: drawn with one colour left out (the bottom-left pixel's).
    bool Transparent() const { return transparent_; }
    virtual void SetTransparent(bool value);

    // Reads the whole file first; a file that cannot be read or decoded
    // raises and leaves the graphic as it was.
    virtual void LoadFromFile(const std::string& fileName);
    // Writes the whole file or nothing (a failure keeps any previous file).
    virtual void SaveToFile(const std::string& fileName) const;
    // Reads from the stream's position to its end.
    virtual void LoadFromStream(TStream& stream) = 0;
    virtual void SaveToStream(TStream& stream) const = 0;

    // Stretches the picture into rect on the canvas.
    virtual void Draw(TCanvas& canvas, const TRect& rect) const = 0;

    // The streamed "Data" of documents, written when the graphic is not
    // empty. By default the file bytes themselves; classes that prefix a
    // byte count override both.
    virtual void ReadData(TStream& stream);
    virtual void WriteData(TStream& stream) const;
    void DefineProperties(TFiler& filer) override;

    // Fires after every change of the picture.
    TNotifyEvent OnChange;

protected:
    virtual void Changed();
    // Whether documents store the "Data": when the graphic is not empty.
    virtual bool HasData() const { return !Empty(); }

private:
    bool transparent_ = false;
};
