// Documents as a page reads them: the text either loads into the canvas or
// raises the reader's error and leaves the page as it was. A page that
// loaded saves, and what it saved loads and saves again unchanged. Then the
// page is used as a user would first use it: everything selected, nudged
// with the keys and dragged, painted, saved.
#include <QApplication>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "diagram/Diagram.h"
#include "platform/Bitmap.h"
#include "platform/Canvas.h"
#include "platform/Streams.h"

namespace {

std::string Save(TDiagram& d) {
    TMemoryStream s;
    d.SaveToStream(s, true);
    return std::string(s.Bytes().begin(), s.Bytes().end());
}

void Load(TDiagram& d, const std::string& text) {
    TMemoryStream s;
    if (!text.empty()) s.WriteBuffer(text.data(), int64_t(text.size()));
    s.SetPosition(0);
    d.LoadFromStream(s, true);
}

// Select all, Ctrl+arrows (right, then up), a drag of the selection applied
// as a move applies it, a paint of the screen and a save.
void Use(TDiagram& d) {
    d.SelectAll();
    d.MoveSelection(1, 0);
    d.MoveSelection(0, -1);
    std::vector<TDiagramControl*> moved;
    for (int i = 0; i < d.DControlCount(); ++i)
        if (d.GetDControl(i)->IsSelected() && !d.GetDControl(i)->IsGroupMember())
            moved.push_back(d.GetDControl(i));
    for (TDiagramControl* c : moved)
        c->StartMove();
    TControlMoveInfo move;
    move.Delta = Point(3, 2);
    move.Mode = dmApply;
    for (TDiagramControl* c : moved)
        c->UpdateMove(move);
    for (int i = 0; i < d.DControlCount(); ++i)
        d.GetDControl(i)->UpdateAnchoredLinks(0);
    TBitmap bmp(64, 48);
    d.PaintTo(*bmp.Canvas(), ptScreen);
    Save(d);
}

// A form holding the page canvas, as in the editor.
TComponent* form = nullptr;
TDiagram* page = nullptr;
// What the page saves as: it changes only when a document loads, so it is
// kept rather than written again before every input.
std::string pageText;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_document";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    InitializeDiagramUnit();
    static TComponent owner;
    form = &owner;
    page = owner.CreateComponent<TDiagram>();
    pageText = Save(*page);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        Load(*page, std::string(reinterpret_cast<const char*>(data), size));
    } catch (const Exception&) {
        if (Save(*page) != pageText) std::abort(); // a broken document changed the page
        return 0;
    }
    const std::string once = Save(*page);
    try {
        Load(*page, once);
    } catch (const Exception&) {
        std::abort(); // the reader refused what the writer wrote
    }
    if (Save(*page) != once) std::abort();
    try {
        Use(*page);
    } catch (const Exception&) {
        // An event handler's or a picture's error: the page stays usable.
    }
    pageText = Save(*page);
    return 0;
}
