// Pages far larger than a comic page, as hostile or generated documents bring
// them: reading, writing and the undo snapshot of many bubbles and of a long
// chain of nested groups, a polygon of many points and a block of many text
// cells read and painted, and many blocks pasted at one spot. Every case
// should grow in proportion to its size: compare the figures of one case at
// its two sizes. Reading, writing, snapshots and pastes are computation on one
// thread, where processor time and the wall clock agree; paints are timed by
// the wall clock (Qt's drawing may hand parts to helper threads), and the
// shown page on the display (run under xvfb-run, as scripts/bench does) to
// its presented frame.
#include <QApplication>
#include <QWidget>
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "ComicPage.h"
#include "FramePresented.h"
#include "diagram/Diagram.h"
#include "diagram/DiagramRegistry.h"
#include "diagram/GroupBlock.h"
#include "diagram/PolygonBlock.h"
#include "platform/Bitmap.h"
#include "platform/Clipboard.h"
#include "platform/QtControl.h"
#include "platform/Streams.h"

namespace {

struct Page {
    TComponent owner;
    TDiagram* diagram = owner.CreateComponent<TDiagram>();
    ~Page() { owner.DestroyComponents(); }

    template <class T> T* make(const std::string& name = "") {
        auto* c = static_cast<T*>(diagram->CreateDControl(T::StaticClass(), ""));
        if (!name.empty()) c->SetName(name);
        return c;
    }
    std::string text() const {
        TMemoryStream s;
        diagram->SaveToStream(s, true);
        return std::string(reinterpret_cast<const char*>(s.Memory()), size_t(s.Size()));
    }
    void read(const std::string& text) {
        TMemoryStream s;
        s.WriteBuffer(text.data(), int64_t(text.size()));
        s.SetPosition(0);
        diagram->LoadFromStream(s, true);
    }
};

void bubble(Page& page, int i, const std::string& name) {
    auto* b = page.make<TDiagramBlock>(name);
    b->SetShape(bsNoShape);
    b->SetTransparent(true);
    b->SetBounds(40 + (i % 100) * 60, 40 + (i / 100) * 40, 50, 30);
    b->Strings()->SetText("Bonjour\r\nbulle " + std::to_string(i));
    b->SetDiagram(page.diagram);
}

// The text of a page of n bubbles: one bubble is written by the engine and
// its object repeated under n names, so building the page costs nothing.
std::string bubblesText(int n) {
    Page page;
    bubble(page, 0, "bulleX");
    const std::string one = page.text();
    const size_t start = one.find("  object bulleX");
    const size_t end = one.rfind("end");
    const std::string head = one.substr(0, start), body = one.substr(start, end - start);
    std::string out = head;
    out.reserve(head.size() + size_t(n) * (body.size() + 8) + 8);
    for (int i = 0; i < n; ++i) {
        std::string b = body;
        b.replace(b.find("bulleX"), 6, "bulle" + std::to_string(i));
        out += b;
    }
    return out + "end\r\n";
}

// n blocks in a row of rows and one group holding all of them, the group
// written last as the editor writes it. One block and one member item are
// written by the engine and repeated.
std::string flatGroupText(int n) {
    Page page;
    auto* b = page.make<TDiagramBlock>("bX");
    b->SetBounds(40, 40, 50, 30);
    b->SetDiagram(page.diagram);
    auto* g = page.make<TGroupBlock>("g");
    g->SetDiagram(page.diagram);
    g->Members()->AddDControl(b);
    const std::string one = page.text();
    const size_t blockAt = one.find("  object bX"), groupAt = one.find("  object g");
    const size_t itemAt = one.find("      item", groupAt);
    const size_t itemEnd = one.find("      end", itemAt) + 9;
    const std::string block = one.substr(blockAt, groupAt - blockAt);
    const std::string item = one.substr(itemAt, itemEnd - itemAt);
    std::string blocks, items;
    for (int i = 0; i < n; ++i) {
        const std::string name = "b" + std::to_string(i);
        std::string bi = block;
        bi.replace(bi.find("bX"), 2, name);
        bi.replace(bi.find("Left = 40"), 9, "Left = " + std::to_string(40 + (i % 100) * 60));
        bi.replace(bi.find("Top = 40"), 8, "Top = " + std::to_string(40 + (i / 100) * 40));
        blocks += bi;
        std::string it = item;
        it.replace(it.find("bX"), 2, name);
        if (i) items += "\r\n";
        items += it;
    }
    return one.substr(0, blockAt) + blocks + one.substr(groupAt, itemAt - groupAt) + items +
           one.substr(itemEnd);
}

// A block inside n groups, each group the only member of the next.
std::string nestedGroupsText(int n) {
    Page page;
    TDiagramControl* inner = page.make<TDiagramBlock>("b");
    static_cast<TDiagramBlock*>(inner)->SetBounds(10, 10, 100, 50);
    inner->SetDiagram(page.diagram);
    for (int i = 0; i < n; ++i) {
        auto* g = page.make<TGroupBlock>("g" + std::to_string(i));
        g->SetDiagram(page.diagram);
        g->Members()->AddDControl(inner);
        inner = g;
    }
    return page.text();
}

std::string polygonText(int points) {
    Page page;
    auto* p = page.make<TPolygonBlock>("p");
    for (int i = 0; i < points; ++i) {
        // A star-like outline inside 1000 x 1000.
        const int r = i % 2 ? 500 : 200;
        const double a = 6.283185307179586 * i / points;
        p->Polygon()->AddPoint(500 + int(r * std::cos(a)), 500 + int(r * std::sin(a)));
    }
    p->UpdatePolygon();
    p->SetDiagram(page.diagram);
    return page.text();
}

std::string textCellsText(int cells) {
    Page page;
    auto* b = page.make<TDiagramBlock>("b");
    b->SetBounds(0, 0, 1000, 1000);
    for (int i = 0; i < cells; ++i) {
        TTextCell* c = b->TextCells()->Add();
        c->SetBounds(i % 100, (i / 100) % 100, 10, 10);
        c->SetText("c" + std::to_string(i));
    }
    b->SetDiagram(page.diagram);
    return page.text();
}

void BM_ReadBubbles(benchmark::State& state) {
    const std::string text = bubblesText(int(state.range(0)));
    Page page;
    for (auto _ : state)
        page.read(text);
    state.counters["controls"] = double(page.diagram->DControlCount());
}
BENCHMARK(BM_ReadBubbles)->Arg(480)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_WriteBubbles(benchmark::State& state) {
    Page page;
    page.read(bubblesText(int(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(page.text());
}
BENCHMARK(BM_WriteBubbles)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_UndoSnapshotBubbles(benchmark::State& state) {
    Page page;
    page.read(bubblesText(int(state.range(0))));
    for (auto _ : state)
        page.diagram->PushUndoState("step");
}
BENCHMARK(BM_UndoSnapshotBubbles)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_ReadNestedGroups(benchmark::State& state) {
    const std::string text = nestedGroupsText(int(state.range(0)));
    Page page;
    for (auto _ : state)
        page.read(text);
}
BENCHMARK(BM_ReadNestedGroups)->Arg(500)->Arg(1500)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_WriteNestedGroups(benchmark::State& state) {
    Page page;
    page.read(nestedGroupsText(int(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(page.text());
}
BENCHMARK(BM_WriteNestedGroups)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);

// Every member joining the group as the page is read.
void BM_ReadFlatGroup(benchmark::State& state) {
    const std::string text = flatGroupText(int(state.range(0)));
    Page page;
    for (auto _ : state)
        page.read(text);
    auto* g = dynamic_cast<TGroupBlock*>(page.owner.FindComponent("g"));
    state.counters["members"] = g ? double(g->Members()->Count()) : 0;
}
BENCHMARK(BM_ReadFlatGroup)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();

// A page of n bubbles shown in a window and cleared, as the editor clears
// the page it closes before it opens another or quits, to the presented
// frame of the empty page. Between clears, untimed, the page is read again
// and its frame presented.
void BM_ClearShownPage(benchmark::State& state) {
    const std::string text = bubblesText(int(state.range(0)));
    Page page;
    QWidget host;
    QWidget* window = TControlAccess::Widget(*page.diagram);
    window->setParent(&host);
    page.diagram->SetBounds(0, 0, 1200, 900);
    host.resize(1200, 900);
    TFrameWatch frames(window);
    host.show();
    frames.FirstFrame();
    for (auto _ : state) {
        state.PauseTiming();
        const int before = frames.Paints();
        page.read(text);
        if (!frames.Present(before)) {
            state.SkipWithError("the page read was not painted");
            break;
        }
        state.ResumeTiming();
        if (!frames.Presents(state, [&] { page.diagram->Clear(); })) break;
    }
}
BENCHMARK(BM_ClearShownPage)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();

// A page of n bubbles shown in a window and freed by its owner, the blocks
// first and the canvas after them, as a form goes when the program quits.
// Between teardowns, untimed, a new page is read and its frame presented.
void BM_TearDownShownPage(benchmark::State& state) {
    const std::string text = bubblesText(int(state.range(0)));
    QWidget host;
    host.resize(1200, 900);
    host.show();
    for (auto _ : state) {
        state.PauseTiming();
        auto page = std::make_unique<Page>();
        QWidget* window = TControlAccess::Widget(*page->diagram);
        window->setParent(&host);
        page->diagram->SetBounds(0, 0, 1200, 900);
        window->show();
        page->read(text);
        bool shown;
        {
            TFrameWatch frames(window);
            shown = frames.FirstFrame();
        }
        if (!shown) {
            state.SkipWithError("the page read was not painted");
            break;
        }
        state.ResumeTiming();
        page->owner.DestroyComponents();
        state.PauseTiming();
        page.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TearDownShownPage)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Read over the same page read before: the polygon read then goes first.
void BM_ReadPolygon(benchmark::State& state) {
    const std::string text = polygonText(int(state.range(0)));
    Page page;
    page.read(text);
    for (auto _ : state)
        page.read(text);
}
BENCHMARK(BM_ReadPolygon)->Arg(6000)->Arg(60000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The page drawn whole into a bitmap, selected so that the point handles are
// drawn too, as the screen shows it.
void paintBench(benchmark::State& state, const std::string& text) {
    Page page;
    page.read(text);
    page.diagram->SelectAll();
    for (auto _ : state) {
        std::unique_ptr<TBitmap> bmp = page.diagram->RenderBitmap(0);
        benchmark::DoNotOptimize(bmp.get());
    }
}

void BM_PaintPolygon(benchmark::State& state) {
    paintBench(state, polygonText(int(state.range(0))));
}
BENCHMARK(BM_PaintPolygon)
    ->Arg(6000)
    ->Arg(60000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_PaintTextCells(benchmark::State& state) {
    paintBench(state, textCellsText(int(state.range(0))));
}
BENCHMARK(BM_PaintTextCells)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// n blocks copied from one spot and pasted back over themselves: each pasted
// block has to find a free corner. The last pasted block lands n steps of the
// paste's shift away, so that n stays within what a page stores (3000 steps
// of 20 fit; 5000 are refused).
void BM_PasteAtOneSpot(benchmark::State& state) {
    const int n = int(state.range(0));
    Page page;
    for (int i = 0; i < n; ++i) {
        auto* b = page.make<TDiagramBlock>();
        b->SetBounds(100, 100, 50, 30);
        b->SetDiagram(page.diagram);
    }
    CopyPasteRounds(state, *page.diagram);
}
BENCHMARK(BM_PasteAtOneSpot)->Arg(500)->Arg(2000)->Arg(3000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return RunWindowBenchmarks<QApplication>(argc, argv, InitializeDiagramUnit,
                                             FinalizeDiagramUnit);
}
