#pragma once
// A holder of one graphic of any registered class, which it owns. Files are
// read by the class their first bytes (else their extension) call for, and
// documents stream the graphic as its class name followed by its data.
#include <memory>
#include <string>
#include <vector>

#include "platform/Codecs.h"
#include "platform/Graphic.h"

class TBitmap;

using TGraphicFactory = std::unique_ptr<TGraphic> (*)();

// Enters a graphic class: its name as documents write it, how to make one,
// the file extensions it reads (lower case, without the point) and the file
// formats it recognises by their first bytes. Registering a name again
// replaces the entry (the metafile class registers itself this way).
void RegisterGraphicClass(const std::string& className, TGraphicFactory factory,
                          std::vector<std::string> extensions = {},
                          std::vector<TImageFormat> formats = {});
// A new graphic of the class registered under that name (without regard to
// case), or null.
std::unique_ptr<TGraphic> NewGraphic(const std::string& className);

class TPicture : public TPersistent {
    PLATFORM_CLASS(TPicture)
    TPicture();
    ~TPicture() override;
    TPicture(const TPicture&) = delete;
    TPicture& operator=(const TPicture&) = delete;

    // The owned graphic, or null.
    TGraphic* Graphic() const { return graphic_.get(); }
    // Holds a copy of value (a new graphic of its class, assigned from it);
    // null removes the graphic.
    void SetGraphic(const TGraphic* value);
    // Takes the graphic itself.
    void SetGraphic(std::unique_ptr<TGraphic> value);
    // The graphic as a bitmap; a graphic of another class (or none) is
    // replaced by an empty bitmap first.
    TBitmap* Bitmap();

    int Width() const { return graphic_ ? graphic_->Width() : 0; }
    int Height() const { return graphic_ ? graphic_->Height() : 0; }

    // The class is chosen by the file's first bytes, else by its extension;
    // a file no class reads raises EInvalidGraphic "Format d'image inconnu".
    // Any failure leaves the picture as it was.
    void LoadFromFile(const std::string& fileName);
    // Writes the graphic in its own format; nothing without a graphic.
    void SaveToFile(const std::string& fileName) const;

    // From a picture: a copy of its graphic; from a graphic: a copy of it;
    // null removes the graphic.
    void Assign(const TPersistent* source) override;

    // "Data": one byte L, the graphic's class name in L characters, then the
    // graphic's own data; written only when there is a graphic.
    void DefineProperties(TFiler& filer) override;
    void ReadData(const std::vector<uint8_t>& data);
    std::vector<uint8_t> WriteData() const;

    // Fires after the graphic changed or was replaced.
    TNotifyEvent OnChange;

protected:
    virtual void Changed();
    void AssignTo(TPersistent* dest) const override;

private:
    void take(std::unique_ptr<TGraphic> graphic);
    std::unique_ptr<TGraphic> graphic_;
};
