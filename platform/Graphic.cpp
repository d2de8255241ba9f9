/*
 * Implements the shared parts of the abstract picture: its class record, the transparency switch,
 * file loading and saving, and the document "Data" property. File and data routines all pass
 * through an in-memory stream into the subclass's LoadFromStream and SaveToStream.
 */
#include "platform/Graphic.h"

#include "platform/Properties.h"
#include "platform/Streams.h"

const TClass& TGraphic::StaticClass() {
    static const TClass c("TGraphic", &TPersistent::StaticClass(), nullptr, nullptr);
    return c;
}

void TGraphic::SetTransparent(bool value) {
    // Only a real change fires OnChange.
    if (value == transparent_) return;
    transparent_ = value;
    Changed();
}

void TGraphic::LoadFromFile(const std::string& fileName) {
    TMemoryStream stream;
    stream.SetBytes(ReadFileBytes(fileName));
    LoadFromStream(stream);
}

void TGraphic::SaveToFile(const std::string& fileName) const {
    TMemoryStream stream;
    SaveToStream(stream);
    WriteFileAtomic(fileName, stream.Memory(), stream.Bytes().size());
}

void TGraphic::ReadData(TStream& stream) {
    LoadFromStream(stream);
}

void TGraphic::WriteData(TStream& stream) const {
    SaveToStream(stream);
}

void TGraphic::DefineProperties(TFiler& filer) {
    // Both lambdas go through the virtual ReadData and WriteData, so subclass overrides that
    // prefix a byte count apply here too. HasData decides whether the property is written.
    filer.DefineBinaryProperty(
        "Data",
        [this](const TBytes& bytes) {
            TMemoryStream stream;
            stream.SetBytes(bytes);
            ReadData(stream);
        },
        [this] {
            TMemoryStream stream;
            WriteData(stream);
            return stream.Bytes();
        },
        HasData());
}

void TGraphic::Changed() {
    // Without a handler nothing happens.
    if (OnChange) OnChange(this);
}
