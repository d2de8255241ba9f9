#pragma once
// A comic page as the benchmarks measure it: 7 panels showing 1600 x 1200
// JPEG photographs panned and zoomed (with shadows and 3-pixel borders) in
// two rows, and 30 speech bubbles of clip art with two lines of text each.
#include <benchmark/benchmark.h>

#include <exception>
#include <functional>
#include <memory>
#include <random>
#include <string>

#include "diagram/Diagram.h"
#include "platform/Bitmap.h"
#include "platform/Canvas.h"
#include "platform/EncodedImages.h"
#include "platform/Metafile.h"
#include "platform/Picture.h"

// Soft shapes; with a grain seed, grain over them as well, so that the JPEG
// is of a camera's size rather than a flat drawing's.
inline std::unique_ptr<TJPEGImage> BenchPhotograph(unsigned grainSeed = 0) {
    TBitmap pixels(1600, 1200);
    TCanvas& c = *pixels.Canvas();
    for (int i = 0; i < 40; ++i) {
        c.Brush()->SetColor(
            TColor((i * 37 % 256) | ((i * 91 % 256) << 8) | ((i * 53 % 256) << 16)));
        c.FillRect(Rect(i * 40, (i % 7) * 150, i * 40 + 300, (i % 7) * 150 + 400));
    }
    if (grainSeed != 0) {
        std::mt19937 rng(grainSeed);
        for (int y = 0; y < 1200; y += 4)
            for (int x = 0; x < 1600; x += 4)
                c.SetPixel(x, y, TColor(rng() & 0xFFFFFF));
    }
    auto jpeg = std::make_unique<TJPEGImage>();
    jpeg->Assign(&pixels);
    return jpeg;
}

// make gives a new block, not yet on a canvas; it is set up and attached to
// diagram here. With ownPhotographs every panel shows a photograph of its
// own, with grain, as a page of a user's photographs does; otherwise all
// show one flat picture.
inline void BuildComicPage(TDiagram& diagram, const std::function<TDiagramBlock*()>& make,
                           bool panels = true, bool bubbles = true, bool ownPhotographs = false) {
    auto jpeg = BenchPhotograph();
    for (int i = 0; i < (panels ? 7 : 0); ++i) {
        if (ownPhotographs) jpeg = BenchPhotograph(unsigned(i + 1));
        TDiagramBlock* b = make();
        const int row = i < 4 ? 0 : 1, col = i < 4 ? i : i - 4, cols = i < 4 ? 4 : 3;
        const int w = 1160 / cols;
        b->SetBounds(20 + col * w, 20 + row * 440, w - 20, 420);
        b->Pen()->SetWidth(3);
        b->Shadow()->SetVisible(true);
        b->Picture()->SetGraphic(jpeg.get());
        b->SetPictureMode(pmScaled);
        b->SetScale(30 + 5 * i);
        b->SetOffsetX(10 * i);
        b->SetOffsetY(5 * i);
        b->SetDiagram(&diagram);
    }
    const std::string art = std::string(GRIMASKA_RESOURCES) + "/bactions/bulle1.emf";
    for (int i = 0; i < (bubbles ? 30 : 0); ++i) {
        TDiagramBlock* b = make();
        b->SetShape(bsNoShape);
        b->SetTransparent(true);
        b->SetBounds(40 + (i % 6) * 190, 40 + (i / 6) * 170, 150, 90);
        b->Metafile()->LoadFromFile(art);
        b->Strings()->SetText("Bonjour, voici\r\nla planche " + std::to_string(i));
        b->SetDiagram(&diagram);
    }
}

// Timed rounds of copying every control of the canvas and pasting it back;
// between rounds, untimed, the pasted controls go again. A paste the canvas
// refuses ends the benchmark with its message.
inline void CopyPasteRounds(benchmark::State& state, TDiagram& d) {
    const int kept = d.DControlCount();
    for (auto _ : state) {
        d.SelectAll();
        d.CopyToClipboard();
        try {
            d.PasteFromClipboard();
        } catch (const std::exception& refused) {
            state.SkipWithError(refused.what());
            break;
        }
        state.PauseTiming();
        while (d.DControlCount() > kept)
            d.FreeDControl(d.GetDControl(d.DControlCount() - 1));
        state.ResumeTiming();
    }
}
