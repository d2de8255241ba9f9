#pragma once
// A page as the editor holds it: a form owning the canvas, with the panel
// class known to the streaming.
#include <QTemporaryDir>

#include <fstream>
#include <string>
#include <vector>

#include "platform/Codecs.h"

#include "diagram/Diagram.h"
#include "platform/Properties.h"

inline void RegisterPanelClass() {
    if (!GetClass("TDiagramBlock")) RegisterClass(TDiagramBlock::StaticClass());
}

struct TPageForm : TComponent {
    TDiagram* diagram;
    TPageForm() {
        RegisterPanelClass();
        diagram = CreateComponent<TDiagram>();
        diagram->SetName("Diagram1");
    }
    ~TPageForm() override { DestroyComponents(); }

    TDiagramBlock* panel(int left, int top, int width, int height) {
        auto* b =
            static_cast<TDiagramBlock*>(diagram->CreateDControl(TDiagramBlock::StaticClass(), ""));
        b->SetBounds(left, top, width, height);
        b->SetDiagram(diagram);
        b->SetTag(1);
        return b;
    }
};

inline std::string ResourcesFolder() {
    return std::string(GRIMASKA_SOURCE_DIR) + "/resources/";
}

// A JPEG photograph of a horizontal and a vertical ramp, written in dir.
inline std::string WriteJpegPhoto(const QTemporaryDir& dir, const char* name, int w, int h) {
    TRasterImage photo(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            photo.SetPixel(x, y, 0xFF000000u | uint32_t((x * 255 / w) << 16) | uint32_t(y % 256));
    std::vector<uint8_t> bytes;
    EncodeJpeg(photo, 90, bytes);
    std::string file = dir.filePath(name).toStdString();
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return file;
}
