// Picture bombs: files of a few kilobytes that announce 16,000 × 16,000
// pixels (1 GB decoded whole). Each case runs what a user's action runs:
// a photograph placed in a panel, a page holding such pictures opened and
// painted, GrimaskaPhoto opening one. Peak memory is that of the process:
// run one case at a time (--benchmark_filter) under /usr/bin/time -v.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <fstream>
#include <string>
#include <vector>

#include "BenchMain.h"
#include "HugePng.h"
#include "PictureBombs.h"
#include "ScratchFolder.h"
#include "comic_editor/PanelPictures.h"
#include "diagram/Diagram.h"
#include "diagram/GdipClasses.h"
#include "platform/Bitmap.h"
#include "platform/Picture.h"
#include "platform/Properties.h"
#include "warper/PictureFiles.h"

namespace {

std::string write(const char* name, const std::vector<uint8_t>& bytes) {
    const std::string file = (ScratchFolder() / name).string();
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return file;
}

const std::string& rleBmp() {
    static const std::string f = write("bomb.bmp", HugeRleBmp(16000, 16000));
    return f;
}
const std::string& gif() {
    static const std::string f = write("bomb.gif", HugeGif(16000, 16000));
    return f;
}
const std::string& png() {
    static const std::string f = write("bomb.png", HugeHalfWhitePng(16000, 16000));
    return f;
}
const std::string& file(int which) {
    return which == 0 ? rleBmp() : which == 1 ? gif() : png();
}

struct Page : TComponent {
    TDiagram* diagram;
    Page() {
        if (!GetClass("TDiagramBlock")) RegisterClass(TDiagramBlock::StaticClass());
        diagram = CreateComponent<TDiagram>();
        diagram->SetName("Diagram1");
    }
    ~Page() override { DestroyComponents(); }
    TDiagramBlock* panel(int left) {
        auto* b =
            static_cast<TDiagramBlock*>(diagram->CreateDControl(TDiagramBlock::StaticClass(), ""));
        b->SetBounds(left, 0, 320, 240);
        b->SetDiagram(diagram);
        b->SetTag(1);
        b->SetPictureMode(pmScaled);
        b->SetScale(2);
        return b;
    }
};

// A page of one panel holding the run-length BMP as a bitmap picture (the
// page is about 4 KB).
const std::string& bombPage() {
    static const std::string f = [] {
        const std::string name = (ScratchFolder() / "bomb.pgo").string();
        Page page;
        page.panel(0)->Picture()->LoadFromFile(rleBmp());
        page.diagram->SaveToFile(name);
        return name;
    }();
    return f;
}

void PanelPhotograph(benchmark::State& state) {
    const std::string& photo = file(int(state.range(0)));
    auto run = [&] {
        Page page;
        LoadPanelPhotograph(*page.panel(0), photo);
    };
    for (auto _ : state)
        run();
}
BENCHMARK(PanelPhotograph)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void PageWithBombOpensAndPaints(benchmark::State& state) {
    const std::string& name = bombPage();
    auto run = [&] {
        Page page;
        page.diagram->LoadFromFile(name);
        TBitmap screen(1024, 768);
        page.diagram->PaintTo(*screen.Canvas(), ptScreen);
    };
    for (auto _ : state)
        run();
}
BENCHMARK(PageWithBombOpensAndPaints)->Unit(benchmark::kMillisecond)->UseRealTime();

// GrimaskaPhoto refuses each from its header (the start-up with such a
// remembered picture runs this, once).
void WarperOpens(benchmark::State& state) {
    const std::string& photo = file(int(state.range(0)));
    auto run = [&] {
        TBitmap32 bitmap;
        try {
            LoadPictureFile(photo, bitmap);
        } catch (const EInvalidGraphic&) {
        }
    };
    for (auto _ : state)
        run();
}
BENCHMARK(WarperOpens)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return RunQtBenchmarks<QApplication>(argc, argv, [] {
        rleBmp();
        gif();
        png();
        bombPage();
    });
}
