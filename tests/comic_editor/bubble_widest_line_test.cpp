// The widest line a bubble's text can wrap to, lettered in each bubble of
// the galleries that take text, on the shipped clip art, on the page and in
// its export: it reaches no farther than onto the speech and caption
// outlines on any pixel row it covers, and clouds and bursts, whose puffs
// and points stand out of their body, let it come only a few units past the
// inside of their outline. Sentences as typed stay inside every outline.
#include "EditorFixture.h"
#include "PageFixture.h"
#include "platform/widgets/OfficeSelectors.h"

#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

namespace {

constexpr TPoint kAt{100, 100}; // where each bubble is dropped, in page units

// Speech and caption outlines hold their text; a cloud's puffs and a
// burst's points stand out of the body that holds it, by at most the pixels
// their bound allows.
enum class Outline { Holds, Puffs, Points };
int bound(Outline o) {
    return o == Outline::Holds ? 0 : o == Outline::Puffs ? 4 : 8;
}
struct Bubble {
    const char* name;
    Outline outline;
};
const Bubble kBubbles[] = {
    {"bparlees/bulle1", Outline::Holds},  {"bparlees/bulle2", Outline::Holds},
    {"bparlees/bulle3", Outline::Holds},  {"bparlees/bulle4", Outline::Holds},
    {"bparlees/bulle5", Outline::Holds},  {"bparlees/bulle6", Outline::Holds},
    {"bparlees/bulle7", Outline::Holds},  {"bparlees/bulle8", Outline::Holds},
    {"bparlees/bulle9", Outline::Points}, {"bparlees/bulle10", Outline::Puffs},
    {"blegendes/bulle1", Outline::Holds}, {"blegendes/bulle2", Outline::Holds},
    {"blegendes/bulle3", Outline::Holds}, {"blegendes/bulle4", Outline::Holds},
    {"bpensees/bulle1", Outline::Puffs},  {"bpensees/bulle2", Outline::Puffs},
    {"bpensees/bulle3", Outline::Puffs},  {"bpensees/bulle4", Outline::Puffs},
    {"bpensees/bulle5", Outline::Puffs},  {"bpensees/bulle6", Outline::Puffs},
    {"bactions/bulle1", Outline::Points}, {"bactions/bulle2", Outline::Points},
    {"bactions/bulle3", Outline::Points}, {"bactions/bulle4", Outline::Points},
    {"bactions/bulle5", Outline::Points},
};

// How far, in pixels, a line of text drawn in lettered comes past the
// outline drawn in blank, the same picture without the text, within the
// bubble's rectangle box. On each pixel row the text covers, the outline is
// found by walking in from both sides of the box to its first run of ink
// (a gap of a few rows in a dashed line bridged): past counts from where that
// run ends, the inside, a text pixel on the outline's own ink counting at
// least one; pastOuter counts from where it starts, out on the page.
struct Spill {
    int textPixels = 0;
    int left = INT_MAX, right = -1; // the text's columns
    int past = 0, pastOuter = 0;
    std::string where;
};
Spill spillPastTheOutline(const QImage& blank, const QImage& lettered, QRect box) {
    Spill s;
    const auto ink = [&](int x, int y) { return qGray(blank.pixel(x, y)) < 235; };
    const auto line = [&](int x, int y) {
        if (ink(x, y)) return true;
        bool above = false, below = false;
        for (int d = 1; d <= 3; ++d) {
            above = above || (y - d >= box.top() && ink(x, y - d));
            below = below || (y + d <= box.bottom() && ink(x, y + d));
        }
        return above && below;
    };
    const auto text = [&](int x, int y) {
        const QRgb a = blank.pixel(x, y), b = lettered.pixel(x, y);
        return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
                   std::abs(qBlue(a) - qBlue(b)) >=
               60;
    };
    const int mid = box.center().x();
    for (int y = box.top(); y <= box.bottom(); ++y) {
        int x = box.left();
        while (x < mid && !line(x, y))
            ++x;
        const int outerLeft = x;
        while (x < mid && line(x, y))
            ++x;
        const int insideLeft = x;
        x = box.right();
        while (x > mid && !line(x, y))
            --x;
        const int outerRight = x;
        while (x > mid && line(x, y))
            --x;
        const int insideRight = x;
        for (x = box.left(); x <= box.right(); ++x) {
            if (!text(x, y)) continue;
            ++s.textPixels;
            s.left = std::min(s.left, x), s.right = std::max(s.right, x);
            s.pastOuter = std::max({s.pastOuter, outerLeft - x, x - outerRight});
            const int past = std::max({insideLeft - x, x - insideRight, ink(x, y) ? 1 : 0});
            if (past > s.past) {
                s.past = past;
                s.where = "(" + std::to_string(x - box.left()) + ", " +
                          std::to_string(y - box.top()) + ")";
            }
        }
    }
    return s;
}

class WidestLine : public EditorTest {
protected:
    void SetUp() override {
        form = std::make_unique<TForm1>(ResourcesFolder());
        hookQuestions();
        form->resize(1200, 900);
        form->show();
        form->enablePages();
        form->fontColorSelector->SetSelectedColor(clRed);
    }
    TDiagramBlock* drop(const char* name) {
        TDiagramBlock* b = form->bulleInserer(name, kAt.X, kAt.Y, 0);
        page().CloseEditor(true);
        return b;
    }
    QImage onPage() {
        page().Invalidate();
        QApplication::processEvents();
        return canvas()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    QImage exported() {
        const QString file = exports.filePath(QString::number(++exportCount) + ".bmp");
        page().ExportAsBMP(file.toStdString(), 1);
        return QImage(file).convertToFormat(QImage::Format_RGB32);
    }
    QRect boxOnPage() {
        const QPoint from = clientOf(kAt);
        return QRect(from.x(), from.y(), 240, 160);
    }
    // The rows the text's pixels span in b, lettered with text.
    int textHeight(TDiagramBlock& b, const std::string& text) {
        b.FirstTextCell()->SetText("");
        const QImage blank = onPage();
        b.FirstTextCell()->SetText(text);
        const QImage lettered = onPage();
        int top = INT_MAX, bottom = -1;
        const QRect box = boxOnPage();
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                if (blank.pixel(x, y) != lettered.pixel(x, y))
                    top = std::min(top, y), bottom = std::max(bottom, y);
        return bottom < 0 ? 0 : bottom - top + 1;
    }
    // The longest line of French words that the bubble's text still lays out
    // on one row: words are added, longest first, while the text stays one
    // line high, then narrow marks close the last gap.
    std::string widestLine(TDiagramBlock& b) {
        const int one = textHeight(b, "Éj"), two = textHeight(b, "Éj\r\nÉj");
        const auto fits = [&](const std::string& t) { return textHeight(b, t) * 2 < one + two; };
        std::vector<std::string> words{"êtes-vous", "Besançon", "garçon...", "c'est",
                                       "l'été",     "Noël",     "fâché",     "très",
                                       "ça,",       "Où",       "à",         "?"};
        std::string line;
        for (bool grew = true; grew;) {
            grew = false;
            for (const std::string& w : words)
                if (fits(line.empty() ? w : line + " " + w)) {
                    line = line.empty() ? w : line + " " + w;
                    grew = true;
                    break;
                }
        }
        for (const char* mark : {"!", ".", ","})
            while (fits(line + mark))
                line += mark;
        return line;
    }

    QTemporaryDir exports;
    int exportCount = 0;
};

// A line whose letters reach the block's sides meets an outline drawn
// within the block: on the middle rows the speech and caption outlines run
// along the block's sides, thin, so the line reaches at most onto their
// ink and never past them; puffs and points hold it within a few units.
TEST_F(WidestLine, StaysWithinSpeechAndCaptionOutlinesAndNearCloudsAndBursts) {
    ASSERT_EQ(form->fontsizeCombo->SelectedFontSize(), 11);
    std::string line;
    for (const Bubble& bubble : kBubbles) {
        SCOPED_TRACE(bubble.name);
        TDiagramBlock* b = drop(bubble.name);
        ASSERT_EQ(b->Width(), 240);
        ASSERT_EQ(b->Height(), 160);
        ASSERT_EQ(b->VertAlign(), vaCenter);
        if (line.empty()) line = widestLine(*b);
        b->FirstTextCell()->SetText("");
        const QImage blankPage = onPage(), blankExport = exported();
        b->FirstTextCell()->SetText(line);
        const QImage letteredPage = onPage(), letteredExport = exported();
        const Spill seen[] = {
            spillPastTheOutline(blankPage, letteredPage, boxOnPage()),
            spillPastTheOutline(blankExport, letteredExport, QRect(kAt.X, kAt.Y, 240, 160))};
        for (const Spill& s : seen) {
            SCOPED_TRACE(&s == &seen[0] ? "on the page" : "in the export");
            SCOPED_TRACE(line);
            // The line fills the width the text wraps to.
            ASSERT_GT(s.textPixels, 300);
            EXPECT_GE(s.right - s.left + 1, 232);
            if (bubble.outline == Outline::Holds) {
                // Onto the outline's own ink at most.
                EXPECT_EQ(s.pastOuter, 0);
                EXPECT_LE(s.past, 2) << "farthest at " << s.where;
            } else {
                EXPECT_LE(s.past, bound(bubble.outline)) << "farthest at " << s.where;
            }
        }
        b->SetVisible(false);
    }
}

// Sentences as a user letters them, at the default size and larger: in
// speech and caption bubbles every letter stays inside the outline; in a
// cloud within the bound of its puffs.
TEST_F(WidestLine, LetteredSentencesStayInsideTheirOutlines) {
    struct Case {
        Bubble bubble;
        const char* text;
        std::vector<int> sizes;
    };
    const Case cases[] = {
        {{"bparlees/bulle1", Outline::Holds},
         "ça, c'est l'été à Noël ! Où êtes-vous ?",
         {11, 14, 20}},
        {{"bparlees/bulle3", Outline::Holds},
         "ça, c'est l'été à Noël ! Où êtes-vous ?",
         {11, 14, 20}},
        {{"blegendes/bulle3", Outline::Holds}, "Pendant ce temps, à Besançon...", {11, 14, 20}},
        {{"blegendes/bulle4", Outline::Holds}, "Pendant ce temps, à Besançon...", {11, 14, 20}},
        // Four lines at size 20 reach where the cloud rounds off.
        {{"bpensees/bulle1", Outline::Puffs},
         "Je pense donc je suis... très fâché contre ce garçon...",
         {11, 14}},
    };
    for (const Case& c : cases)
        for (const int size : c.sizes) {
            form->fontsizeCombo->SelectFontSize(size);
            SCOPED_TRACE(std::string(c.bubble.name) + " at size " + std::to_string(size));
            TDiagramBlock* b = drop(c.bubble.name);
            const QImage blank = onPage();
            b->FirstTextCell()->SetText(c.text);
            const Spill s = spillPastTheOutline(blank, onPage(), boxOnPage());
            ASSERT_GT(s.textPixels, 300);
            EXPECT_LE(s.past, bound(c.bubble.outline)) << "farthest at " << s.where;
            b->SetVisible(false);
        }
}

} // namespace
