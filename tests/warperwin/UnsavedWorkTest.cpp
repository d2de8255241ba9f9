// Unsaved warps are never lost without a question: closing the window or
// opening another photo after strokes asks first ("Non" keeps everything);
// and the save dialog names the file with the type chosen in it.
#include "WindowFixture.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>

namespace {

const QString kQuestion = QStringLiteral("La photo a été modifiée. Abandonner les modifications ?");

std::vector<TFixedPoint> vectors(const TVectorMap& map) {
    return {map.Vectors(), map.Vectors() + size_t(map.Width()) * map.Height()};
}

class UnsavedWorkTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        putDefaultPicture();
    }
    // A close as the window's close button asks for it; true when accepted.
    bool closeWindow() {
        QCloseEvent close;
        QApplication::sendEvent(form.get(), &close);
        return close.isAccepted();
    }
    QString otherPicture() {
        const QString name = path(QStringLiteral("other.png"));
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(QColor(10, 200, 30));
        EXPECT_TRUE(image.save(name, "PNG"));
        return name;
    }
};

TEST_F(UnsavedWorkTest, ClosingAfterStrokesAsksAndNoKeepsEverything) {
    TMainForm& f = start();
    stroke({200, 200}, {215, 205});
    stroke({260, 220}, {250, 232});
    const TBitmap32 before = view();
    const std::vector<TFixedPoint> warp = vectors(f.Session()->Warp().VectorMap());

    answer = false;
    EXPECT_FALSE(closeWindow());
    EXPECT_EQ(asked, std::vector<QString>{kQuestion});
    ASSERT_NE(f.Session(), nullptr);
    EXPECT_TRUE(SamePixels(before, view()));
    EXPECT_EQ(vectors(f.Session()->Warp().VectorMap()), warp);
    EXPECT_EQ(f.UndoIndex, 2);
    EXPECT_TRUE(f.UndoBtn->isEnabled());

    answer = true;
    EXPECT_TRUE(closeWindow());
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(f.Session(), nullptr);
}

TEST_F(UnsavedWorkTest, OpeningAnotherPhotoAfterStrokesAsksAndNoKeepsEverything) {
    TMainForm& f = start();
    stroke({200, 200}, {215, 205});
    const TBitmap32 before = view();
    const std::vector<TFixedPoint> warp = vectors(f.Session()->Warp().VectorMap());
    const QString caption = f.fileLabel;
    openName = otherPicture();

    answer = false;
    f.mOpenImage->trigger();
    EXPECT_EQ(asked, std::vector<QString>{kQuestion});
    EXPECT_TRUE(SamePixels(before, view()));
    EXPECT_EQ(vectors(f.Session()->Warp().VectorMap()), warp);
    EXPECT_EQ(f.fileLabel, caption);
    EXPECT_EQ(f.UndoIndex, 1);

    answer = true;
    f.mOpenImage->trigger();
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(f.fileLabel, openName);
    EXPECT_EQ(f.DstImg->Bitmap().Width(), 64);
    // A photo just opened has nothing to lose.
    EXPECT_TRUE(closeWindow());
    EXPECT_EQ(asked.size(), 2u);
}

// Nothing to lose, nothing asked: no stroke yet, or every stroke saved. An
// undo or a reset after the save changes the picture again.
TEST_F(UnsavedWorkTest, NoQuestionWithoutUnsavedWork) {
    TMainForm& f = start();
    openName = otherPicture();
    f.mOpenImage->trigger();
    EXPECT_TRUE(asked.empty());

    stroke({20, 20}, {30, 25});
    stroke({40, 20}, {30, 25});
    saveName = path(QStringLiteral("saved.png"));
    f.mSaveImage->trigger();
    ASSERT_TRUE(QFileInfo::exists(saveName));
    EXPECT_FALSE(f.PhotoModified());
    f.mOpenImage->trigger();
    EXPECT_TRUE(asked.empty());

    struct Change {
        const char* name;
        std::function<void()> make;
    };
    const Change changes[] = {{"undo", [&] { f.Annuler1->trigger(); }},
                              {"reset", [&] { f.mResetMesh->trigger(); }}};
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        stroke({20, 20}, {30, 25});
        stroke({40, 20}, {30, 25});
        f.mSaveImage->trigger();
        EXPECT_FALSE(f.PhotoModified());
        c.make();
        EXPECT_TRUE(f.PhotoModified());
    }
}

// The question comes exactly when the picture shown differs from the one
// last opened or saved, however the history went there: undoing back to that
// picture or resetting an unwarped one leaves nothing to lose; undoing past a
// save, or resetting what was saved warped, does.
TEST_F(UnsavedWorkTest, AsksOnlyWhenThePictureDiffersFromTheOneOpenedOrSaved) {
    struct Case {
        const char* name;
        // s a stroke, S a save, u an undo, r a reset.
        const char* steps;
        bool changed;
    };
    const Case cases[] = {
        {"nothing done", "", false},
        {"undo every stroke back to the picture as opened", "ssuu", false},
        {"undo back to the picture saved", "sSsu", false},
        {"reset on a picture with no warp", "r", false},
        {"reset after undoing every stroke", "sur", false},
        {"reset after a save of the unwarped picture", "suSr", false},
        {"a stroke", "s", true},
        {"undo after a save, back past it", "ssSu", true},
        {"undo after a save, back to the picture as opened", "sSu", true},
        {"reset after one stroke and a save", "sSr", true},
        {"a new stroke after undoing to the save", "sSsus", true},
        {"undo from a stroke past the last snapshot", "ssssssssssSsu", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        form.reset();
        asked.clear();
        TMainForm& f = start();
        saveName = path(QStringLiteral("saved.png"));
        int spot = 0;
        for (const char* step = c.steps; *step; ++step) {
            switch (*step) {
            case 's': {
                const QPoint at(60 + 25 * (spot % 8), 60 + 40 * (spot / 8));
                ++spot;
                stroke(at, at + QPoint(12, 6));
                break;
            }
            case 'S':
                f.mSaveImage->trigger();
                break;
            case 'u':
                f.Annuler1->trigger();
                break;
            case 'r':
                f.mResetMesh->trigger();
                break;
            }
        }
        EXPECT_EQ(f.PhotoModified(), c.changed);
        answer = false;
        EXPECT_EQ(closeWindow(), !c.changed);
        ASSERT_EQ(asked.size(), c.changed ? 1u : 0u);
        if (c.changed) {
            EXPECT_EQ(asked[0], kQuestion);
        }
    }
    EXPECT_TRUE(errors.empty());
}

// The save dialog filled in as the user would: a name typed without an
// extension takes the extension of the type chosen in the dialog, and the
// file written is of that type.
TEST_F(UnsavedWorkTest, SaveDialogGivesATypedNameTheChosenTypesExtension) {
    form = makeForm(true);
    TMainForm& f = *form;
    stroke({200, 200}, {215, 205});
    struct Case {
        int filter; // 0 BMP, 1 JPEG, 2 PNG
        const char* typed;
        const char* written;
        QByteArray signature;
    };
    const QByteArray bmp("BM"), jpeg("\xFF\xD8\xFF", 3), png("\x89PNG", 4);
    const Case cases[] = {{0, "photo", "photo.bmp", bmp},
                          {1, "portrait", "portrait.jpg", jpeg},
                          {2, "visage", "visage.png", png},
                          {0, "named.png", "named.png", png}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        f.RunFileDialog = [&](QFileDialog& d) {
            const QStringList filters = d.nameFilters();
            EXPECT_EQ(filters.size(), 3);
            d.selectNameFilter(filters.value(c.filter));
            d.selectFile(path(QString::fromUtf8(c.typed)));
            return true;
        };
        f.mSaveImage->trigger();
        const QString written = path(QString::fromUtf8(c.written));
        ASSERT_TRUE(QFileInfo::exists(written)) << messages.size();
        QFile file(written);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_TRUE(file.read(4).startsWith(c.signature));
    }
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("photo.jpg"))));
    EXPECT_TRUE(messages.empty());
}

} // namespace
