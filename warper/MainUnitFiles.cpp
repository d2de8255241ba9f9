// Start-up, opening and saving pictures, the zoom, the web site and closing.
#include "warper/MainUnit.h"
#include "warper/PictureFiles.h"

#include "platform/widgets/Dialogs.h"
#include "platform/widgets/GaugeBar.h"
#include "platform/widgets/ImgView32.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLockFile>
#include <QPainter>
#include <QTimer>
#include <QUrl>
#include <vector>

namespace {
constexpr const char* kWebSite = "https://www.grimaska.fr/";
constexpr const char* kLockName = "GrimaskaPhoto.lock";

// The wait cursor while it lives, when asked for.
class TWaitCursor {
public:
    explicit TWaitCursor(bool show) : shown_(show) {
        if (shown_) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~TWaitCursor() {
        if (shown_) QGuiApplication::restoreOverrideCursor();
    }
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;

private:
    bool shown_;
};

std::string local(const QString& s) {
    return s.toStdString();
}

// Holds the lock of a folder for as long as the program runs; null when
// another running copy holds it.
std::unique_ptr<QLockFile> lockFolder(const QString& folder) {
    auto lock = std::make_unique<QLockFile>(folder + QString::fromUtf8(kLockName));
    // Only a lock whose program has ended is stale, however old it is.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0)) return nullptr;
    return lock;
}
} // namespace

void TMainForm::FormCreate() {
    // What goes wrong during start-up is told once the window shows its
    // picture, not over a half-built window.
    std::vector<QString> told;
    const auto show = ShowMessage;
    ShowMessage = [&told](const QString& text) { told.push_back(text); };
    try {
        createObjects();
    } catch (...) {
        ShowMessage = show;
        throw;
    }
    ShowMessage = show;
    for (const QString& text : told)
        if (ShowMessage) ShowMessage(text);
}

void TMainForm::createObjects() {
    setUpWorkFolder();
    fileLabel = TRegistryStore(QString::fromUtf8(kStoreKey))
                    .ReadString(QString::fromUtf8(kStoreSection), QString::fromUtf8(kStoreItem),
                                QStringLiteral("fileLabel"));

    // Every object exists before anything can fail, so that no later action
    // meets a missing one.
    session_ = std::make_unique<TWarpSession>();
    cursorLayer_ = std::make_unique<TPositionedLayer>(*DstImg);
    brushCursor_ = std::make_unique<TBrushLayer>();
    brushCursor_->OnInvalidate = [this](const TRect& box) {
        if (cursorLayer_) cursorLayer_->Changed(box);
    };
    cursorLayer_->OnPaint = [this](QPainter& p) {
        if (!brushCursor_) return;
        p.setRenderHint(QPainter::Antialiasing);
        for (const TOutlineSegment& s : brushCursor_->OutlineSegments()) {
            // Pixel centres lie half a pixel into the pixel for the painter.
            p.setPen(QPen(QColor::fromRgba(s.Color), 1.0));
            p.drawLine(QPointF(FixedToFloat(s.From.X) + 0.5, FixedToFloat(s.From.Y) + 0.5),
                       QPointF(FixedToFloat(s.To.X) + 0.5, FixedToFloat(s.To.Y) + 0.5));
        }
    };

    loadStartPicture();
    showPicture();

    PressureBarChange();
    BrushChanged();
    init_save();
    UpdateTimer->start();
}

void TMainForm::setUpWorkFolder() {
    undoAvailable_ = false;
    WorkFolder = ApplicationDataFolder();
    if (WorkFolder.isEmpty() || !QDir().mkpath(WorkFolder + QStringLiteral("Grimaska"))) {
        ShowMessage(QStringLiteral("Le dossier de travail « %1Grimaska » ne peut pas être créé : "
                                   "l'annulation des actions est désactivée.")
                        .arg(WorkFolder));
        WorkFolder.clear();
        return;
    }
    WorkFolder += QStringLiteral("Grimaska/");
    // A second running copy keeps its snapshots in a folder of its own, so
    // that neither deletes nor overwrites the other's.
    workLock_ = lockFolder(WorkFolder);
    for (int copy = 2; !workLock_ && copy < 100; ++copy) {
        const QString folder = WorkFolder + QStringLiteral("copie%1/").arg(copy);
        if (QDir().mkpath(folder) && (workLock_ = lockFolder(folder))) WorkFolder = folder;
    }
    if (!workLock_) {
        ShowMessage(QStringLiteral("Le dossier de travail « %1 » est occupé : l'annulation des "
                                   "actions est désactivée.")
                        .arg(WorkFolder));
        WorkFolder.clear();
        return;
    }
    QDir dir(WorkFolder);
    const QStringList leftovers =
        dir.entryList({QStringLiteral("*.msh")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : leftovers) {
        const QString path = dir.filePath(name);
        if (!QFile::remove(path)) {
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
            QFile::remove(path);
        }
    }
    undoAvailable_ = true;
}

void TMainForm::loadStartPicture() {
    QStringList candidates;
    if (QFileInfo(fileLabel).isFile()) candidates << fileLabel;
    candidates << QDir::current().filePath(QString::fromUtf8(kDefaultPicture));
    const QString installed =
        QDir(QCoreApplication::applicationDirPath()).filePath(QString::fromUtf8(kDefaultPicture));
    if (QFileInfo(installed).absoluteFilePath() != QFileInfo(candidates.last()).absoluteFilePath())
        candidates << installed;
    for (const QString& path : candidates) {
        if (!QFileInfo(path).isFile()) continue;
        try {
            auto picture = std::make_unique<TBitmap32>();
            LoadPictureFile(local(path), *picture);
            session_->SetPicture(std::move(picture));
            return;
        } catch (const std::exception& e) {
            // The remembered path stays: a picture unreadable for a while (a
            // disk not yet mounted, a permission) opens again once it can be
            // read, and one refused from its header costs only its header.
            ShowMessage(QString::fromUtf8(e.what()));
        }
    }
    TBitmap32 blank(320, 240);
    blank.Clear(0xFFFFFFFF);
    session_->SetPicture(blank);
    ShowMessage(QStringLiteral("Aucune image n'a pu être ouverte : une page blanche la remplace. "
                               "Ouvrez une photo par le menu Fichier."));
}

void TMainForm::showPicture() {
    DstImg->Bitmap().Assign(&session_->OriginalImage());
    DstImg->BitmapResized();
}

void TMainForm::mOpenImageClick() {
    QString name;
    if (!ExecuteOpenDialog || !ExecuteOpenDialog(name)) return;
    if (mayDiscardPhoto()) OpenImageFile(name);
}

bool TMainForm::mayDiscardPhoto() {
    if (!PhotoModified()) return true;
    return AskYesNo && AskYesNo(QStringLiteral("La photo a été modifiée. Abandonner les "
                                               "modifications ?"));
}

void TMainForm::OpenImageFile(const QString& fileName) {
    if (!session_) return;
    // The picture is read and checked before anything changes, so a failed
    // open keeps the photograph, the warp, the caption and the history.
    auto picture = std::make_unique<TBitmap32>();
    LoadPictureFile(local(fileName), *picture);
    session_->SetPicture(std::move(picture));
    fileLabel = fileName;
    showPicture();
    shownState_ = savedState_ = kUnwarped;
    init_save();
}

void TMainForm::mSaveImageClick() {
    QString name;
    if (ExecuteSaveDialog && ExecuteSaveDialog(name)) SaveImageFile(name);
}

void TMainForm::SaveImageFile(const QString& fileName) {
    const TSaveFormat format = SaveFormatOf(local(fileName));
    if (format == TSaveFormat::None) {
        ShowMessage(QStringLiteral("Rien n'a été enregistré : « %1 » ne se termine ni par .bmp, "
                                   "ni par .jpg, ni par .png.")
                        .arg(QFileInfo(fileName).fileName()));
        return;
    }
    const TBitmap32& picture = DstImg->Bitmap();
    const TWaitCursor busy(int64_t(picture.Width()) * picture.Height() >= kWaitCursorPixels);
    WritePicture(picture, fileName, format);
    savedState_ = shownState_;
}

void TMainForm::zoomgaugeChange() {
    LabelZoom->setText(QStringLiteral("Zoom:%1%").arg(zoomgauge->Position()));
    DstImg->SetScale(zoomgauge->Position() / 100.0);
}

void TMainForm::resetBtnClick() {
    DstImg->SetScale(1.0);
    // The gauge and its caption follow, so they never show a zoom that is
    // not the view's.
    zoomgauge->SetPosition(100);
}

void TMainForm::mExitClick() {
    close();
}

void TMainForm::PngSpeedButton6Click() {
    if (OpenUrl) OpenUrl(QUrl(QString::fromUtf8(kWebSite)));
}

void TMainForm::FormClose() {
    if (closed_) return;
    closed_ = true;
    // Nothing may tick into the objects freed below.
    UpdateTimer->stop();
    if (session_)
        TRegistryStore(QString::fromUtf8(kStoreKey))
            .WriteString(QString::fromUtf8(kStoreSection), QString::fromUtf8(kStoreItem),
                         fileLabel);
    brushCursor_.reset();
    cursorLayer_.reset();
    session_.reset();
    workLock_.reset();
}
