/*
 * Keeps a list of graphic classes (name, factory, file extensions, sniffed formats), seeded with
 * four built-in classes, and a TPicture that owns one graphic made from that list. Loading a file
 * sniffs the bytes for a format and falls back to the extension; streaming writes a
 * length-prefixed class name and then the graphic's own data, and reading turns the name back into
 * a class through NewGraphic. Every replacement of the graphic goes through take, which hooks the
 * graphic's OnChange to the picture's Changed and then fires Changed itself.
 */
#include "platform/Picture.h"

#include <algorithm>

#include "platform/Bitmap.h"
#include "platform/EncodedImages.h"
#include "platform/Properties.h"
#include "platform/Streams.h"

namespace {

// One entry of the list: formats are tried before extensions by findForFile, and the name is
// matched without regard to case by findByName and RegisterGraphicClass.
struct GraphicClass {
    std::string name;
    TGraphicFactory factory;
    std::vector<std::string> extensions;
    std::vector<TImageFormat> formats;
};

template <class T> std::unique_ptr<TGraphic> make() {
    return std::make_unique<T>();
}

// Built on first use, so it already holds the built-in classes before any RegisterGraphicClass
// call adds to it. Lookups scan in order, so the first entry that lists a format or extension
// wins.
std::vector<GraphicClass>& registry() {
    static std::vector<GraphicClass> classes = {
        {"TBitmap", make<TBitmap>, {"bmp"}, {TImageFormat::Bmp}},
        {"TJPEGImage", make<TJPEGImage>, {"jpg", "jpeg"}, {TImageFormat::Jpeg}},
        {"TPNGObject", make<TPNGObject>, {"png"}, {TImageFormat::Png}},
        {"TGIFImage", make<TGIFImage>, {"gif"}, {TImageFormat::Gif}},
    };
    return classes;
}

const GraphicClass* findByName(const std::string& name) {
    for (const GraphicClass& c : registry())
        if (SameText(c.name, name)) return &c;
    return nullptr;
}

const GraphicClass* findForFile(const std::string& fileName, const std::vector<uint8_t>& bytes) {
    // The sniffed format takes priority: a file named "x.png" whose bytes are recognised as JPEG
    // goes to TJPEGImage.
    TImageFormat format = SniffImageFormat(bytes.data(), bytes.size());
    if (format != TImageFormat::Unknown)
        for (const GraphicClass& c : registry())
            if (std::find(c.formats.begin(), c.formats.end(), format) != c.formats.end()) return &c;
    // The last dot or slash; a slash there means the last path component has no dot, so there is
    // no extension. For "Photo.JPG" the extension becomes "jpg" and selects TJPEGImage.
    size_t dot = fileName.find_last_of("./");
    if (dot == std::string::npos || fileName[dot] != '.') return nullptr;
    std::string ext = LowerCase(fileName.substr(dot + 1));
    for (const GraphicClass& c : registry())
        if (std::find(c.extensions.begin(), c.extensions.end(), ext) != c.extensions.end())
            return &c;
    return nullptr;
}

} // namespace

void RegisterGraphicClass(const std::string& className, TGraphicFactory factory,
                          std::vector<std::string> extensions, std::vector<TImageFormat> formats) {
    // A name already present (in any case) is replaced in place, keeping its lookup position; a
    // new one is appended after the built-ins, so built-ins still win for a format or extension
    // both list.
    std::vector<GraphicClass>& classes = registry();
    GraphicClass entry{className, factory, std::move(extensions), std::move(formats)};
    for (GraphicClass& c : classes)
        if (SameText(c.name, className)) {
            c = std::move(entry);
            return;
        }
    classes.push_back(std::move(entry));
}

std::unique_ptr<TGraphic> NewGraphic(const std::string& className) {
    const GraphicClass* c = findByName(className);
    return c ? c->factory() : nullptr;
}

const TClass& TPicture::StaticClass() {
    static const TClass c =
        DescribeClass<TPicture>("TPicture", &TPersistent::StaticClass(), [](auto&) {});
    return c;
}

TPicture::TPicture() = default;

// The graphic's handler captures this picture, so it is cleared before graphic_ is destroyed with
// the picture.
TPicture::~TPicture() {
    if (graphic_) graphic_->OnChange = nullptr;
}

void TPicture::take(std::unique_ptr<TGraphic> graphic) {
    // The hook is set before ownership moves; the old graphic is destroyed by the assignment, and
    // Changed fires for a removal too.
    if (graphic) graphic->OnChange = [this](TObject*) { Changed(); };
    graphic_ = std::move(graphic);
    Changed();
}

void TPicture::SetGraphic(std::unique_ptr<TGraphic> value) {
    take(std::move(value));
}

void TPicture::SetGraphic(const TGraphic* value) {
    if (!value) {
        take(nullptr);
        return;
    }
    // Assigning the held graphic to itself changes nothing, so no copy is made and Changed does
    // not fire.
    if (value == graphic_.get()) return;
    // The copy is made by class name, so the value's class must be registered; an unknown class
    // throws before graphic_ is touched.
    std::unique_ptr<TGraphic> copy = NewGraphic(value->ClassName());
    if (!copy)
        throw EInvalidGraphic(std::string("Classe d'image inconnue : ") + value->ClassName());
    copy->Assign(value);
    take(std::move(copy));
}

TBitmap* TPicture::Bitmap() {
    // A TBitmap or any class derived from it is kept; anything else, or no graphic, is replaced by
    // a new bitmap, which fires Changed.
    if (!dynamic_cast<TBitmap*>(graphic_.get())) take(std::make_unique<TBitmap>());
    return static_cast<TBitmap*>(graphic_.get());
}

void TPicture::LoadFromFile(const std::string& fileName) {
    std::vector<uint8_t> bytes = ReadFileBytes(fileName);
    const GraphicClass* c = findForFile(fileName, bytes);
    if (!c) throw EInvalidGraphic("Format d'image inconnu : " + fileName);
    // The new graphic is made and fully loaded before take, so a throw while reading or decoding
    // leaves the current graphic in place.
    std::unique_ptr<TGraphic> graphic = c->factory();
    TMemoryStream stream;
    stream.SetBytes(std::move(bytes));
    graphic->LoadFromStream(stream);
    take(std::move(graphic));
}

void TPicture::SaveToFile(const std::string& fileName) const {
    if (graphic_) graphic_->SaveToFile(fileName);
}

void TPicture::Assign(const TPersistent* source) {
    if (!source) {
        take(nullptr);
        return;
    }
    if (auto* picture = dynamic_cast<const TPicture*>(source)) {
        // Another picture's null graphic reaches SetGraphic as null and removes this one's.
        if (picture != this) SetGraphic(picture->Graphic());
        return;
    }
    if (auto* graphic = dynamic_cast<const TGraphic*>(source)) {
        SetGraphic(graphic);
        return;
    }
    TPersistent::Assign(source);
}

void TPicture::AssignTo(TPersistent* dest) const {
    if (auto* graphic = dynamic_cast<TGraphic*>(dest)) {
        // Lets a graphic be assigned from a picture; the graphic receives the held graphic, which
        // may be null.
        graphic->Assign(graphic_.get());
        return;
    }
    TPersistent::AssignTo(dest);
}

void TPicture::ReadData(const std::vector<uint8_t>& data) {
    // Layout: byte L, L name bytes, then data. For "TBitmap" the first byte is 7 and the graphic's
    // data starts at index 8; input shorter than 1 + L raises.
    if (data.empty() || data.size() < 1u + data[0])
        throw EInvalidGraphic("Données d'image incorrectes");
    std::string name(data.begin() + 1, data.begin() + 1 + data[0]);
    std::unique_ptr<TGraphic> graphic = NewGraphic(name);
    if (!graphic) throw EInvalidGraphic("Classe d'image inconnue : " + name);
    TMemoryStream stream;
    stream.SetBytes(std::vector<uint8_t>(data.begin() + 1 + data[0], data.end()));
    graphic->ReadData(stream);
    take(std::move(graphic));
}

std::vector<uint8_t> TPicture::WriteData() const {
    TMemoryStream stream;
    // No graphic writes nothing, matching the hasData flag in DefineProperties.
    if (!graphic_) return {};
    std::string name = graphic_->ClassName();
    // A name over 255 bytes is cut to 255 so its length fits the single length byte.
    uint8_t length = static_cast<uint8_t>(std::min<size_t>(name.size(), 255));
    stream.WriteBuffer(&length, 1);
    stream.WriteBuffer(name.data(), length);
    graphic_->WriteData(stream);
    return stream.Bytes();
}

void TPicture::DefineProperties(TFiler& filer) {
    // The flag is taken when the property is defined, so a picture without a graphic has no "Data"
    // written.
    filer.DefineBinaryProperty(
        "Data", [this](const TBytes& bytes) { ReadData(bytes); }, [this] { return WriteData(); },
        graphic_ != nullptr);
}

void TPicture::Changed() {
    // Called for every replacement and, through the graphic's hook, for every change of the
    // graphic.
    if (OnChange) OnChange(this);
}
