#pragma once
// A GrimaskaPhoto window started in a private current folder, with dialogs
// and message boxes replaced so that nothing waits for a click, driven with
// real mouse events on its image view.
#include "platform/widgets/Dialogs.h"
#include "platform/widgets/GaugeBar.h"
#include "platform/widgets/ImgView32.h"
#include "platform/widgets/PaintBox32.h"
#include "platform/widgets/PngSpeedButton.h"
#include "warper/MainUnit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QSettings>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        oldCwd_ = QDir::currentPath();
        QDir::setCurrent(cwd.path());
        QDir(ApplicationDataFolder() + QStringLiteral("Grimaska")).removeRecursively();
        QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Grimaska"))
            .clear();
    }
    void TearDown() override {
        form.reset();
        QDir::setCurrent(oldCwd_);
    }

    QString path(const QString& name) const { return cwd.filePath(name); }
    void putDefaultPicture() {
        ASSERT_TRUE(QFile::copy(QStringLiteral(WARPERWIN_PORTRAIT), path("tolmek.jpg")));
    }
    static void remember(const QString& picture) {
        TRegistryStore(QStringLiteral("Grimaska"))
            .WriteString(QStringLiteral("Main"), QStringLiteral("fileLabel.Caption"), picture);
    }

    // With realSaveDialog the window keeps its own save dialog, to be filled
    // in through RunFileDialog.
    std::unique_ptr<TMainForm> makeForm(bool realSaveDialog = false) {
        auto f = std::make_unique<TMainForm>();
        f->ShowMessage = [this, form = f.get()](const QString& text) {
            messages.push_back(text);
            pictureShownAtMessage.push_back(!form->DstImg->Bitmap().Empty());
        };
        f->ShowError = [this, form = f.get()](const QString& text) {
            messages.push_back(text);
            pictureShownAtMessage.push_back(!form->DstImg->Bitmap().Empty());
            errors.push_back(text);
        };
        f->ExecuteOpenDialog = [this](QString& name) {
            name = openName;
            return !openName.isEmpty();
        };
        if (!realSaveDialog)
            f->ExecuteSaveDialog = [this](QString& name) {
                name = saveName;
                return !saveName.isEmpty();
            };
        f->AskYesNo = [this](const QString& text) {
            asked.push_back(text);
            return answer;
        };
        f->OpenUrl = [this](const QUrl& url) { urls.push_back(url); };
        f->show();
        QApplication::processEvents();
        f->FormCreate();
        return f;
    }
    TMainForm& start() {
        form = makeForm();
        return *form;
    }

    QWidget* viewport() const { return form->DstImg->viewport(); }
    void mouse(QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent e(type, QPointF(p), QPointF(viewport()->mapToGlobal(p)), button, buttons,
                      Qt::NoModifier);
        QApplication::sendEvent(viewport(), &e);
    }
    // Press at from, one move to to, release there.
    void stroke(QPoint from, QPoint to, Qt::MouseButton button = Qt::LeftButton) {
        mouse(QEvent::MouseButtonPress, from, button, button);
        mouse(QEvent::MouseMove, to, Qt::NoButton, button);
        mouse(QEvent::MouseButtonRelease, to, button, Qt::NoButton);
    }
    void chooseTool(int tool) { form->ToolButtons->button(tool)->click(); }

    TBitmap32 view() const {
        TBitmap32 copy;
        copy.Assign(&form->DstImg->Bitmap());
        return copy;
    }
    QString workFile(const QString& name) const { return form->WorkFolder + name; }

    QTemporaryDir cwd;
    std::unique_ptr<TMainForm> form;
    std::vector<QString> messages;
    std::vector<bool> pictureShownAtMessage;
    // The messages shown as errors.
    std::vector<QString> errors;
    std::vector<QUrl> urls;
    QString openName, saveName;
    // The questions asked, and what they are answered ("Oui" by default).
    std::vector<QString> asked;
    bool answer = true;

private:
    QString oldCwd_;
};

inline bool SamePixels(const TBitmap32& a, const TBitmap32& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
    return std::equal(a.Bits(), a.Bits() + size_t(a.Width()) * a.Height(), b.Bits());
}

// What the user sees: equal pixels, or both fully transparent (the colour of
// a transparent pixel shows nowhere).
inline bool SameVisiblePixels(const TBitmap32& a, const TBitmap32& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
    const size_t n = size_t(a.Width()) * a.Height();
    for (size_t i = 0; i < n; ++i) {
        const TColor32 p = a.Bits()[i], q = b.Bits()[i];
        if (p != q && ((p >> 24) != 0 || (q >> 24) != 0)) return false;
    }
    return true;
}
