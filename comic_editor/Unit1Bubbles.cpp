// The bubble galleries: their 36 buttons with the clip art they drag, the
// drag itself, and the drop that puts a bubble on the page.
//
// A drag carries only the name of the gallery button it started from; the
// drop takes the clip art and kind from that button's own settings, so no
// program can make the page read a file of its choosing by offering our
// drag type. Drops of anything else (files, text) are refused.
#include "comic_editor/Bubbles.h"
#include "comic_editor/Unit1.h"
#include "diagram/Diagram.h"
#include "platform/Metafile.h"
#include "platform/SysUtils.h"
#include "platform/widgets/AdvGlowButton.h"
#include "platform/widgets/GraphicImage.h"
#include "platform/widgets/OfficeSelectors.h"
#include "platform/widgets/RibbonPager.h"

#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <algorithm>

namespace {

// The yellow of a lettered bubble, 00BBGGRR.
constexpr TColor kBubbleColor = TColor(0xFFFF);

// Starts the drag of a gallery button once the mouse, held down on it, has
// moved far enough: the buttons' automatic drag mode.
class TGalleryDragStarter : public QObject {
public:
    TGalleryDragStarter(TForm1& form) : QObject(&form), form_(form) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* me = static_cast<QMouseEvent*>(event);
            if (me->button() == Qt::LeftButton) pressAt_ = me->position().toPoint();
            break;
        }
        case QEvent::MouseMove: {
            auto* me = static_cast<QMouseEvent*>(event);
            if (!(me->buttons() & Qt::LeftButton) || pressAt_.x() < 0) break;
            if ((me->position().toPoint() - pressAt_).manhattanLength() <
                QApplication::startDragDistance())
                break;
            // Looked at only here: the filter also sees the events a
            // button gets while it is destroyed, when it is no longer one.
            auto* button = dynamic_cast<TAdvGlowButton*>(watched);
            if (!button) break;
            pressAt_ = QPoint(-1, -1);
            button->setDown(false);
            form_.AdvGlowButton9StartDrag(button);
            return true;
        }
        case QEvent::MouseButtonRelease:
            pressAt_ = QPoint(-1, -1);
            break;
        default:
            break;
        }
        return false;
    }

private:
    TForm1& form_;
    QPoint pressAt_{-1, -1};
};

// Hands the page's drag events to the form's handlers.
class TPageDropTarget : public QObject {
public:
    TPageDropTarget(TForm1& form) : QObject(&form), form_(form) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* de = static_cast<QDragMoveEvent*>(event);
            if (form_.Diagram1DragOver(*de))
                de->acceptProposedAction();
            else
                de->ignore();
            return true;
        }
        case QEvent::Drop: {
            auto* de = static_cast<QDropEvent*>(event);
            if (!form_.Diagram1DragOver(*de)) {
                de->ignore();
                return true;
            }
            de->acceptProposedAction();
            form_.Diagram1DragDrop(*de);
            return true;
        }
        default:
            return false;
        }
    }

private:
    TForm1& form_;
};

// The gallery button a drag names, when it is one of ours.
const TGalleryButton* draggedButton(const QMimeData* mime) {
    if (!mime || !mime->hasFormat(QString::fromLatin1(kBubbleMimeType))) return nullptr;
    const QByteArray name = mime->data(QString::fromLatin1(kBubbleMimeType));
    const TGalleryButton* b = FindGalleryButton(std::string_view(name.constData(), name.size()));
    if (!b || (b->tag != 0 && b->tag != -1)) return nullptr;
    return b;
}

} // namespace

void TForm1::wireBubbles() {
    TAdvToolBar* bars[] = {AdvToolBar11, AdvToolBar4, AdvToolBar9, AdvToolBar8, AdvToolBar7};
    auto* starter = new TGalleryDragStarter(*this);
    const std::string& folder = session_->State().installFolder;
    for (const TGalleryButton& g : kGalleryButtons) {
        auto* b = new TAdvGlowButton;
        b->setObjectName(QString::fromLatin1(g.name));
        b->setText(QString::fromLatin1(g.helpKeyword));
        b->setShowCaption(false);
        b->setFlat(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setMargin(4);
        const int side = g.page == 4 ? 63 : 64;
        b->setFixedSize(side, side);
        b->setProperty("HelpKeyword", QString::fromLatin1(g.helpKeyword));
        b->setProperty("Tag", g.tag);
        // A clip art missing from the install folder leaves its button
        // blank; dropping it then says what is wrong.
        try {
            TMetafile art;
            art.LoadFromFile(ClipArtFileName(folder, g.helpKeyword));
            const int inner = side - 8;
            b->setPicture(GraphicImage(art, QSize(inner, inner), Qt::white));
        } catch (const std::exception&) {
        }
        b->installEventFilter(starter);
        bars[g.page]->addLarge(b);
        galleryButtons.push_back(b);
    }
    Image1->setPixmap(GalleryDragPicture());
    Diagram1Window->setAcceptDrops(true);
    Diagram1Window->installEventFilter(new TPageDropTarget(*this));
    ExecDrag = [](QDrag& drag) { drag.exec(Qt::CopyAction); };
    Diagram1->OnInsertDControl = [this](TObject*, TDiagramControl* c) {
        Diagram1InsertDControl(c);
    };
}

void TForm1::AdvGlowButton9StartDrag(TAdvGlowButton* sender) {
    const TGalleryButton* g = FindGalleryButton(sender->objectName().toStdString());
    if (!g) return;
    if (!dragImageObject) dragImageObject = std::make_unique<TMyDragImageObject>();
    dragImageObject->AssignImage(Image1);
    dragImageObject->FClipArtName = sender->property("HelpKeyword").toString().toStdString();
    dragImageObject->FBubbleTag = sender->property("Tag").toInt();

    auto* drag = new QDrag(sender);
    auto* mime = new QMimeData;
    mime->setData(QString::fromLatin1(kBubbleMimeType), QByteArray(g->name));
    drag->setMimeData(mime);
    drag->setPixmap(dragImageObject->GetDragImages());
    // The picture hangs at the mouse by its top-left corner.
    drag->setHotSpot(QPoint(0, 0));
    ExecDrag(*drag);
    drag->deleteLater();
    dragImageObject->AssignImage(nullptr);
}

bool TForm1::Diagram1DragOver(const QDropEvent& event) const {
    return draggedButton(event.mimeData()) != nullptr;
}

void TForm1::Diagram1DragDrop(const QDropEvent& event) {
    const TGalleryButton* g = draggedButton(event.mimeData());
    if (!g) return;
    // The drop lands where the user sees it: client pixels become page units
    // through the scroll position and the zoom.
    const TPoint at = pagePoint(event.position().toPoint().x(), event.position().toPoint().y());
    try {
        bulleInserer(g->helpKeyword, at.X, at.Y, g->tag);
    } catch (const Exception& e) {
        ShowInformation(QString::fromStdString(e.Message));
    }
}

TDiagramBlock* TForm1::bulleInserer(const std::string& name, int x, int y, int32_t tag) {
    // The clip art is read before the bubble exists: a broken one adds
    // nothing to the page.
    TMetafile art;
    try {
        art.LoadFromFile(ClipArtFileName(session_->State().installFolder, name));
    } catch (const std::exception&) {
        throw Exception("Impossible de charger la bulle « " + name +
                        " » : le fichier est absent ou illisible.");
    }
    auto* block =
        static_cast<TDiagramBlock*>(Diagram1->CreateDControl(TDiagramBlock::StaticClass(), ""));
    // Every bubble has a name of its own: the clipboard and the document
    // reader rely on it.
    block->SetName(Diagram1->UniqueDControlName(block, "bulle"));
    // A drop past the edge of the range a page stores lands at the edge.
    const auto edge = [](int v, int size) {
        return std::clamp(v, -MaxStoredMagnitude, MaxStoredMagnitude - size);
    };
    block->SetBounds(edge(x, 240), edge(y, 160), 240, 160);
    block->SetDiagram(Diagram1);
    block->SetShape(bsNoShape);
    block->SetMetafile(&art);
    block->SetTag(tag);
    if (tag == -1) return block;

    block->Strings()->SetText("");
    applyTextFormat(*block->Font());
    block->SetVertAlign(vaCenter);
    block->SetColor(kBubbleColor);
    editBubbleText(block);
    AdvToolBarPager1->setActivePage(pageFonts);
    return block;
}

void TForm1::Diagram1InsertDControl(TDiagramControl* control) {
    const std::string id = UpperCase(control->GetDControlID());
    if (id == "MYBLOCK") {
        auto* block = dynamic_cast<TDiagramBlock*>(control);
        if (!block) return;
        // Read first: a broken file leaves the block as it was.
        TMetafile art;
        art.LoadFromFile("bulle1.emf");
        art.SetEnhanced(true);
        block->SetShape(bsNoShape);
        block->SetMetafile(&art);
    } else if (id == "MYOTHERBLOCK") {
        if (auto* block = dynamic_cast<TCustomDiagramBlock*>(control))
            block->SetColor(kBubbleColor);
    }
}
