// "Polices": New, Open and Save of the page as a document, and its export
// as a JPEG, BMP or WMF picture. Every load and save runs with the page as
// the user made it: page-edit mode is left and the in-place editor closed,
// keeping its text, first.
#include "comic_editor/Unit1.h"
#include "diagram/Diagram.h"
#include "platform/Bitmap.h"
#include "platform/EncodedImages.h"
#include "platform/widgets/AdvGlowButton.h"
#include "platform/widgets/Dialogs.h"
#include "platform/widgets/RibbonPager.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>

namespace {
const QString kDocumentFilter = QStringLiteral("*.pgo|*.pgo");
const QString kExportFilter = QStringLiteral(
    "JPEG Image File (*.jpg)|*.jpg|Bitmaps (*.bmp)|*.bmp|Métafichiers (*.wmf)|*.wmf");
const char* const kExportExtensions[] = {".jpg", ".bmp", ".wmf"};

// The name a save dialog hands back: a document gets ".pgo" when typed with
// no extension; an export always ends with its filter's extension, added
// unless the name already ends with it in any case.
QString completedName(const QString& typed, bool exportFilter, int filterIndex) {
    if (!exportFilter)
        return QFileInfo(typed).suffix().isEmpty() ? typed + QStringLiteral(".pgo") : typed;
    if (filterIndex < 1 || filterIndex > 3) return typed;
    const QString ext = QString::fromLatin1(kExportExtensions[filterIndex - 1]);
    return typed.endsWith(ext, Qt::CaseInsensitive) ? typed : typed + ext;
}

} // namespace

void TForm1::wireFiles() {
    RunFileDialog = ExecFileDialog;
    // A save dialog that completes the name before it asks whether to
    // replace an existing file, so that the question names the file really
    // written.
    auto saveOptions = [this](const QString& title, const QString& filter, bool exportFilter) {
        TSaveDialogOptions o;
        o.title = title;
        o.filter = filter;
        o.complete = [exportFilter](const QString& typed, int filterIndex) {
            return completedName(typed, exportFilter, filterIndex);
        };
        o.run = [this](QFileDialog& d) { return RunFileDialog(d); };
        o.askYesNo = [this](QWidget*, const QString& text) { return AskYesNo(text); };
        return o;
    };
    SaveDialog1 = [this, saveOptions](QString& fileName) {
        int filterIndex = 1;
        return ExecuteSaveDialog(this, saveOptions(QStringLiteral("Save Pagefoilo"),
                                                   kDocumentFilter, false),
                                 fileName, filterIndex);
    };
    OpenDialog1 = [this](QString& fileName) {
        return ExecuteOpenDialog(this, QStringLiteral("load Pagefolio"), kDocumentFilter, fileName,
                                 [this](QFileDialog& d) { return RunFileDialog(d); });
    };
    SavePictureDialog1 = [this, saveOptions](QString& fileName, int& filterIndex) {
        return ExecuteSaveDialog(this, saveOptions(QString(), kExportFilter, true), fileName,
                                 filterIndex);
    };
    AskYesNo = [this](const QString& text) {
        // Over the dialog that asks, when one is open.
        QWidget* over = QApplication::activeModalWidget();
        return ::AskYesNo(over ? over : this, text);
    };
    QObject::connect(AdvGlowButton15, &QAbstractButton::clicked, this,
                     [this] { AdvGlowButton15Click(); });
    QObject::connect(AdvGlowButton16, &QAbstractButton::clicked, this,
                     [this] { AdvGlowButton16Click(); });
    QObject::connect(AdvGlowButton17, &QAbstractButton::clicked, this,
                     [this] { AdvGlowButton17Click(); });
    QObject::connect(btnExport, &QAbstractButton::clicked, this, [this] { btnExportClick(); });
}

void TForm1::closeInplaceEditor() {
    Diagram1->CloseEditor(true);
}

void TForm1::markPageSaved() {
    pageModified_ = false;
}

void TForm1::pageEdited() {
    // The editor's own edits push no undo step; they report the change the
    // way the canvas reports its own, so that one flag hears of every one.
    Diagram1->Modified();
    Diagram1->Redraw();
}

void TForm1::bringToFront(TDiagramControl* control) {
    const auto front = [this] {
        const int n = Diagram1->DControlCount();
        return n > 0 ? Diagram1->GetDControl(n - 1) : nullptr;
    };
    const bool behind = front() != control;
    control->BringToFront();
    if (behind && front() == control) Diagram1->Modified();
}

void TForm1::editBubbleText(TDiagramBlock* block) {
    block->EditText();
    const TDiagramMemo* editor = Diagram1->Editor();
    editedCell_ = Diagram1->IsEditing() ? editor->Cell() : nullptr;
    editedCellText_ = editedCell_ ? editedCell_->Text() : std::string();
}

bool TForm1::closingEditorOnOpenedText() const {
    // The canvas reports every close that keeps the text as a change, after
    // it lets go of the cell and before it tells the editor it closed.
    return editedCell_ && !Diagram1->IsEditing() && editedCell_->Text() == editedCellText_;
}

bool TForm1::pageChanged() const {
    if (pageModified_) return true;
    // Text typed in the open editor is not in its cell yet.
    const TDiagramMemo* editor = Diagram1->Editor();
    const TTextCell* cell = editor ? editor->Cell() : nullptr;
    return cell && editor->Text() != cell->Text();
}

bool TForm1::mayDiscardPage() {
    if (pageChanged() &&
        !(AskYesNo && AskYesNo(QStringLiteral("La planche a été modifiée depuis son dernier "
                                              "enregistrement.\nAbandonner les modifications ?"))))
        return false;
    // The page goes: nothing of page-edit mode or of the text editor may
    // stay behind on it.
    leavePageEditMode();
    closeInplaceEditor();
    return true;
}

void TForm1::AdvGlowButton15Click() {
    leavePageEditMode();
    closeInplaceEditor();
    QString fileName;
    if (!SaveDialog1 || !SaveDialog1(fileName)) return;
    // Written to a temporary file renamed over the old one: a failed save
    // leaves the existing document whole.
    Diagram1->SaveToFile(fileName.toStdString());
    markPageSaved();
}

void TForm1::AdvGlowButton16Click() {
    QString fileName;
    if (!OpenDialog1 || !OpenDialog1(fileName)) return;
    if (!mayDiscardPage()) return;
    hidePanelInfo();
    panels_.panBlock = nullptr;
    try {
        // The document is read whole before the page is touched.
        Diagram1->LoadFromFile(fileName.toStdString());
    } catch (const Exception& e) {
        throw Exception("Impossible d'ouvrir la planche « " +
                        QFileInfo(fileName).fileName().toStdString() + " » : " + e.Message);
    }
    enablePages();
    btnEditPage->setEnabled(true);
    syncZoomBar();
    markPageSaved();
}

void TForm1::AdvGlowButton17Click() {
    // The page stays until a template is chosen there.
    AdvToolBarPager1->setActivePage(pageComics);
}

void TForm1::btnExportClick() {
    leavePageEditMode();
    closeInplaceEditor();
    QString fileName;
    int filterIndex = 0;
    if (!SavePictureDialog1 || !SavePictureDialog1(fileName, filterIndex)) return;
    const std::string name = fileName.toStdString();
    switch (filterIndex) {
    case 1:
        bmpToJpeg(name);
        break;
    case 2:
        Diagram1->ExportAsBMP(name, 1);
        break;
    case 3:
        Diagram1->ExportAsWMF(name, 0);
        break;
    default:
        break;
    }
}

bool TForm1::bmpToJpeg(const std::string& target) {
    // Encoded from the page's bitmap in memory: no file is left behind.
    const std::unique_ptr<TBitmap> bitmap = Diagram1->RenderBitmap(1);
    TJPEGImage jpeg;
    jpeg.Assign(bitmap.get());
    jpeg.SaveToFile(target);
    return true;
}
