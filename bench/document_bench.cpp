// Saving and loading a comic page to and from memory in the document's text
// form: 7 panels holding 1600 x 1200 JPEG photographs and 30 speech bubbles
// holding EMF clip art with two lines of text. The embedded picture bytes
// dominate, written and read as hexadecimal.
#include <QApplication>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "BenchMain.h"
#include "ComicPage.h"
#include "diagram/Diagram.h"
#include "platform/Bitmap.h"
#include "platform/ComponentStreams.h"
#include "platform/Canvas.h"
#include "platform/EncodedImages.h"
#include "platform/Metafile.h"
#include "platform/Picture.h"
#include "platform/Streams.h"

namespace {

// Owns the diagram as one of its components; the destructor destroys everything it owns.
struct Page : TComponent {
    TDiagram* diagram = CreateComponent<TDiagram>();
    ~Page() override { DestroyComponents(); }

    Page() {
        for (int i = 0; i < 7; ++i) {
            auto* b = static_cast<TDiagramBlock*>(
                diagram->CreateDControl(TDiagramBlock::StaticClass(), "TDiagramBlock"));
            // The first 4 panels fill row 0 in 4 columns (w = 290), the last 3 fill row 1 in 3
            // columns (w = 386). For example, i = 5 gives bounds (406, 460, 366, 420).
            const int row = i < 4 ? 0 : 1, col = i < 4 ? i : i - 4, cols = i < 4 ? 4 : 3;
            const int w = 1160 / cols;
            b->SetBounds(20 + col * w, 20 + row * 440, w - 20, 420);
            b->SetTag(1);
            b->Pen()->SetWidth(3);
            b->Shadow()->SetVisible(true);
            b->Picture()->SetGraphic(BenchPhotograph(unsigned(i + 1)).get());
            b->SetStringData("C:\\Photos\\photo" + std::to_string(i) + ".jpg");
            b->SetDiagram(diagram);
        }
        // Every bubble loads the same EMF file from the resources.
        const std::string art = std::string(GRIMASKA_RESOURCES) + "/bparlees/bulle1.emf";
        for (int i = 0; i < 30; ++i) {
            auto* b = static_cast<TDiagramBlock*>(
                diagram->CreateDControl(TDiagramBlock::StaticClass(), "TDiagramBlock"));
            b->SetShape(bsNoShape);
            // A grid of 6 columns by 5 rows at 190 x 170 steps. Each 240 x 160 bubble is larger
            // than its step, so neighbours overlap. For example, i = 7 lands at (230, 210).
            b->SetBounds(40 + (i % 6) * 190, 40 + (i / 6) * 170, 240, 160);
            b->SetTag(2);
            b->Metafile()->LoadFromFile(art);
            b->Strings()->SetText("Bonjour, voici\r\nla planche " + std::to_string(i));
            b->SetDiagram(diagram);
        }
    }
};

// A new stream each iteration, so growing its buffer is part of the time. bytes keeps the last
// size for the counter.
void BM_DocumentSave(benchmark::State& state) {
    Page page;
    int64_t bytes = 0;
    for (auto _ : state) {
        TMemoryStream s;
        page.diagram->SaveToStream(s, true);
        bytes = s.Size();
        benchmark::DoNotOptimize(s.Memory());
    }
    state.counters["document_bytes"] = double(bytes);
}
BENCHMARK(BM_DocumentSave)->Unit(benchmark::kMillisecond);

// The text is saved once, untimed. reader is a second full page, so every load reads over a page
// already filled. The controls counter shows what the last load left.
void BM_DocumentLoad(benchmark::State& state) {
    Page page;
    TMemoryStream text;
    page.diagram->SaveToStream(text, true);
    Page reader;
    for (auto _ : state) {
        // Each load reads to the end of the stream; without rewinding, later loads would start
        // there.
        text.SetPosition(0);
        reader.diagram->LoadFromStream(text, true);
    }
    state.counters["controls"] = double(reader.diagram->DControlCount());
}
BENCHMARK(BM_DocumentLoad)->Unit(benchmark::kMillisecond);

// The yardstick: one plain copy of the page's text, what memory speed
// alone costs on this machine.
void BM_CopyOfTheText(benchmark::State& state) {
    Page page;
    TMemoryStream text;
    page.diagram->SaveToStream(text, true);
    std::vector<uint8_t> copy(text.Bytes().size());
    for (auto _ : state) {
        std::memcpy(copy.data(), text.Memory(), copy.size());
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_CopyOfTheText)->Unit(benchmark::kMillisecond);

void BM_ParseTheText(benchmark::State& state) {
    Page page;
    TMemoryStream text;
    page.diagram->SaveToStream(text, true);
    // The view points into text's memory, which stays unchanged while the loop runs.
    const std::string_view view(reinterpret_cast<const char*>(text.Memory()), text.Bytes().size());
    for (auto _ : state)
        benchmark::DoNotOptimize(TextToTree(view));
}
BENCHMARK(BM_ParseTheText)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return RunQtBenchmarks<QApplication>(argc, argv, InitializeDiagramUnit, FinalizeDiagramUnit);
}
