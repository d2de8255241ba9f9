// Writes resources/planches/N/M.dgr (N = 1..7 panels, M = 1..4), each a comic
// page of about 600 by 800 units, then reads every file back and renders its
// 96 by 128 picture for the ribbon beside it as planches/N/M.png. With a
// second folder it also draws the info panel's glyphs there.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "diagram/Diagram.h"
#include "platform/Bitmap.h"
#include "platform/Codecs.h"
#include "platform/GdiObjects.h"
#include "platform/Resamplers.h"
#include "platform/Streams.h"

namespace {

constexpr int PageWidth = 600, PageHeight = 800, Margin = 24;
constexpr TColor GradientEnd = 16776176;

struct Box {
    double l, t, r, b;
};
using Boxes = std::vector<Box>;

// Splits a box into runs of the given relative sizes, gutter units apart.
Boxes split(Box box, std::vector<double> weights, double gutter, bool vertical) {
    double total = 0;
    for (double w : weights)
        total += w;
    double length = (vertical ? box.b - box.t : box.r - box.l) - gutter * (weights.size() - 1);
    Boxes out;
    double pos = vertical ? box.t : box.l;
    for (double w : weights) {
        double len = length * w / total;
        out.push_back(vertical ? Box{box.l, pos, box.r, pos + len}
                               : Box{pos, box.t, pos + len, box.b});
        pos += len + gutter;
    }
    return out;
}
Boxes rows(Box box, std::vector<double> weights, double gutter) {
    return split(box, std::move(weights), gutter, true);
}
Boxes cols(Box box, std::vector<double> weights, double gutter) {
    return split(box, std::move(weights), gutter, false);
}
// Rows, each then cut into columns ({} or {1} keeps the row whole).
Boxes grid(Box box, std::vector<double> rowWeights, std::vector<std::vector<double>> colWeights,
           double gutter) {
    Boxes out;
    Boxes r = rows(box, rowWeights, gutter);
    for (size_t i = 0; i < r.size(); ++i) {
        if (colWeights[i].size() <= 1) {
            out.push_back(r[i]);
            continue;
        }
        for (Box b : cols(r[i], colWeights[i], gutter))
            out.push_back(b);
    }
    return out;
}
// Columns, each then cut into rows.
Boxes columns(Box box, std::vector<double> colWeights, std::vector<std::vector<double>> rowWeights,
              double gutter) {
    Boxes out;
    Boxes c = cols(box, colWeights, gutter);
    for (size_t i = 0; i < c.size(); ++i)
        for (Box b : rows(c[i], rowWeights[i], gutter))
            out.push_back(b);
    return out;
}

const Box Page{Margin, Margin, PageWidth - Margin, PageHeight - Margin};

// The layout of template M of N panels. Gutters vary between pages; a wide
// establishing panel opens many of them, and rows whose wide and narrow
// panels swap sides give the eye a diagonal path down the page.
Boxes layout(int n, int m) {
    switch (n * 10 + m) {
    case 11:
        return {Page};
    case 12:
        return {{Margin, 193, PageWidth - Margin, 607}};
    case 13:
        return {{60, 60, PageWidth - 60, PageHeight - 60}};
    case 14:
        return {{Margin, Margin, PageWidth - Margin, 664}};

    case 21:
        return rows(Page, {1, 1}, 12);
    case 22:
        return rows(Page, {2, 1}, 16);
    case 23:
        return cols(Page, {1, 1}, 12);
    case 24:
        return rows(Page, {1, 2}, 10);

    case 31:
        return rows(Page, {1, 1, 1}, 12);
    case 32:
        return grid(Page, {1.4, 1}, {{}, {1, 1}}, 12);
    case 33:
        return columns(Page, {1.3, 1}, {{1}, {1, 1}}, 14);
    case 34:
        return grid(Page, {1, 1.5}, {{1, 1}, {}}, 10);

    case 41:
        return grid(Page, {1, 1}, {{1, 1}, {1, 1}}, 12);
    case 42:
        return grid(Page, {1.2, 1, 1}, {{}, {1, 1}, {}}, 12);
    case 43:
        return rows(Page, {1, 1, 1, 1}, 10);
    case 44:
        return grid(Page, {1, 1}, {{2, 1}, {1, 2}}, 14);

    case 51:
        return grid(Page, {1.3, 1, 1}, {{}, {1, 1}, {1, 1}}, 12);
    case 52:
        return grid(Page, {1, 1, 1}, {{2, 1}, {}, {1, 2}}, 10);
    case 53:
        return columns(Page, {1, 1}, {{1, 1}, {1, 1, 1}}, 12);
    case 54:
        return grid(Page, {1, 1.2, 1}, {{1, 1}, {}, {1, 1}}, 14);

    case 61:
        return grid(Page, {1, 1, 1}, {{1, 1}, {1, 1}, {1, 1}}, 12);
    case 62:
        return grid(Page, {1, 1, 1}, {{2, 1}, {1, 1}, {1, 2}}, 10);
    case 63:
        return grid(Page, {1.2, 1, 1, 1}, {{}, {1, 1}, {1, 1}, {}}, 10);
    case 64:
        return columns(Page, {1, 1}, {{1, 1, 1}, {0.6, 1, 1.4}}, 12);

    case 71:
        return grid(Page, {1.3, 1, 1}, {{}, {1, 1, 1}, {1, 1, 1}}, 10);
    case 72:
        return grid(Page, {1, 1, 1}, {{1, 1}, {1, 1, 1}, {1, 1}}, 12);
    case 73:
        return grid(Page, {1, 1, 1, 1}, {{2, 1}, {1, 1}, {1, 2}, {}}, 10);
    case 74:
        return grid(Page, {1, 1.3, 1}, {{1, 1, 1}, {}, {1, 1, 1}}, 12);
    }
    return {};
}

struct Root : TComponent {
    TDiagram* diagram = CreateComponent<TDiagram>();
    ~Root() override { DestroyComponents(); }
};

void writeTemplate(const std::string& file, const Boxes& boxes) {
    Root root;
    TDiagram& d = *root.diagram;
    d.Background()->SetVisible(true);
    d.Background()->Gradient()->SetDirection(grTopBottom);
    d.Background()->Gradient()->SetStartColor(clWhite);
    d.Background()->Gradient()->SetEndColor(GradientEnd);
    d.Background()->Gradient()->SetVisible(true);
    int index = 0;
    for (const Box& b : boxes) {
        auto* block =
            static_cast<TDiagramBlock*>(d.CreateDControl(TDiagramBlock::StaticClass(), ""));
        block->SetName("vignette" + std::to_string(++index));
        int l = int(b.l + 0.5), t = int(b.t + 0.5), r = int(b.r + 0.5), bt = int(b.b + 0.5);
        block->SetBounds(l, t, r - l, bt - t);
        block->Pen()->SetColor(clBlack);
        block->Pen()->SetWidth(1);
        block->Pen()->SetStyle(psSolid);
        block->SetColor(clWhite);
        block->SetDiagram(&d);
    }
    d.SaveToFile(file);
}

// The page as the ribbon shows it: read from the file, painted at full size,
// reduced with the thumbnail filter.
void renderPicture(const std::string& dgr, const std::string& png) {
    Root root;
    root.diagram->LoadFromFile(dgr);
    // The export paints what the canvas's window would show: make it the
    // size of the page.
    root.diagram->SetBounds(0, 0, PageWidth, PageHeight);
    TBitmap page(PageWidth, PageHeight);
    root.diagram->PaintTo(*page.Canvas(), ptExport);
    TRasterImage full = page.ToRaster();
    TRasterImage small(96, 128);
    ResampleLanczos(full, small);
    // A one-unit border shrinks to a faint grey at this size: the ink is
    // deepened so that the panels read on the ribbon.
    for (int y = 0; y < small.Height(); ++y)
        for (uint32_t* p = small.Scanline(y); p != small.Scanline(y) + small.Width(); ++p) {
            uint32_t out = 0xFF000000u;
            for (int s = 0; s < 24; s += 8)
                out |= uint32_t(255 - std::min(255, 3 * (255 - int((*p >> s) & 0xFF)))) << s;
            *p = out;
        }
    std::vector<uint8_t> bytes;
    EncodePng(small, bytes);
    TMemoryStream s;
    s.SetBytes(std::move(bytes));
    s.SaveToFile(png);
}

// The info panel's glyphs, drawn in black on transparent.
void drawGlyph(const std::string& file, int w, int h, const std::function<void(QPainter&)>& draw) {
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 40, 40), 1.6));
    draw(p);
    p.end();
    img.save(QString::fromStdString(file));
}

void drawGlyphs(const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir);
    drawGlyph((dir / "lock.png").string(), 24, 22, [](QPainter& p) {
        QPainterPath shackle;
        shackle.moveTo(8, 11);
        shackle.lineTo(8, 7);
        shackle.arcTo(8, 2, 8, 9, 180, -180);
        shackle.lineTo(16, 11);
        p.drawPath(shackle);
        p.setBrush(QColor(200, 160, 40));
        p.drawRoundedRect(QRectF(5.5, 10.5, 13, 9), 1.5, 1.5);
        p.setBrush(QColor(40, 40, 40));
        p.drawEllipse(QPointF(12, 14.5), 1.2, 1.2);
    });
    const QColor fill(150, 190, 230);
    drawGlyph((dir / "rectangle.png").string(), 23, 22, [&](QPainter& p) {
        p.setBrush(fill);
        p.drawRect(QRectF(3.5, 4.5, 16, 13));
    });
    drawGlyph((dir / "roundrect.png").string(), 23, 22, [&](QPainter& p) {
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(3.5, 4.5, 16, 13), 4, 4);
    });
    drawGlyph((dir / "ellipse.png").string(), 28, 22, [&](QPainter& p) {
        p.setBrush(fill);
        p.drawEllipse(QRectF(3.5, 4.5, 21, 13));
    });
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: page_templates <resources folder> [<glyph folder>]\n");
        return 2;
    }
    if (!GetClass("TDiagramBlock")) RegisterClass(TDiagramBlock::StaticClass());
    const std::filesystem::path resources(argv[1]);
    try {
        for (int n = 1; n <= 7; ++n) {
            const auto folder = resources / "planches" / std::to_string(n);
            std::filesystem::create_directories(folder);
            for (int m = 1; m <= 4; ++m) {
                const std::string dgr = (folder / (std::to_string(m) + ".dgr")).string();
                writeTemplate(dgr, layout(n, m));
                renderPicture(dgr, (folder / (std::to_string(m) + ".png")).string());
            }
        }
        if (argc > 2) drawGlyphs(argv[2]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "page_templates: %s\n", e.what());
        return 1;
    }
    return 0;
}
