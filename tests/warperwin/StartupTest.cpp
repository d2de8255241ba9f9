/*
 * Tests how the main window starts and closes: which picture it shows, how it prepares its work
 * folder and first snapshot, and how it falls back when a remembered picture cannot be read. It
 * also covers the zoom gauge, the web button and the captions. Most tests call putDefaultPicture
 * and the fixture's start(), then read TMainForm fields, the fixture's messages list and files in
 * the work folder. Some tests close the window and read what it wrote to the "Grimaska" registry
 * store.
 */
#include "WindowFixture.h"
#include "PeakMemory.h"
#include "PictureBombs.h"

#include "platform/Codecs.h"
#include "platform/Streams.h"

#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSysInfo>
#include <QTimer>


namespace {
// Saves a w × h solid-colour PNG. An ASSERT failure here only returns from this helper, and the
// calling test goes on.
void writePng(const QString& name, int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(20, 120, 220));
    ASSERT_TRUE(image.save(name, "PNG"));
}
} // namespace

// On a first start the window removes old mesh files from its folder, a read-only one too, but
// keeps other files. It shows the 512-pixel default picture and writes a zero snapshot.
TEST_F(WindowTest, FirstStartOpensTheDefaultPictureWithOneZeroSnapshot) {
    putDefaultPicture();
    // Leftovers of an earlier run, one of them read-only; other files stay.
    const QString folder = ApplicationDataFolder() + QStringLiteral("Grimaska/");
    QDir().mkpath(folder);
    for (const char* name : {"mesh3.msh", "mesh7.msh", "notes.txt"}) {
        QFile f(folder + QString::fromUtf8(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    // Makes mesh7.msh read-only; the start must remove it all the same.
    QFile::setPermissions(folder + QStringLiteral("mesh7.msh"), QFile::ReadOwner);

    TMainForm& f = start();
    EXPECT_TRUE(messages.empty());
    // With the default picture the label keeps its own text, while a remembered file would put its
    // path there.
    EXPECT_EQ(f.fileLabel, QStringLiteral("fileLabel"));
    EXPECT_EQ(f.WorkFolder, folder);
    EXPECT_EQ(f.DstImg->Bitmap().Width(), 512);
    EXPECT_EQ(f.DstImg->Bitmap().Height(), 512);
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("mesh3.msh")));
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("mesh7.msh")));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("notes.txt")));

    // mesh0.msh: the header, 512 x 512 zero vectors, two zero words.
    const std::vector<uint8_t> bytes = ReadFileBytes(workFile("mesh0.msh").toStdString());
    // A 32-byte header plus 8 bytes per vector: 32 + 8 × 262144 = 2097184 bytes.
    ASSERT_EQ(bytes.size(), 32u + 8u * 512u * 512u);
    EXPECT_EQ(std::string(bytes.begin() + 4, bytes.begin() + 12), "yfqLhseM");
    // From byte 24 to the end every byte must be zero, so the snapshot holds no displacement at
    // all.
    EXPECT_TRUE(std::all_of(bytes.begin() + 24, bytes.end(), [](uint8_t b) { return b == 0; }));
    // Only the start snapshot exists, so there is nothing to undo and both undo controls are off.
    EXPECT_EQ(f.UndoIndex, 0);
    EXPECT_FALSE(f.UndoBtn->isEnabled());
    EXPECT_FALSE(f.Annuler1->isEnabled());

    // The view shows the photograph, its frame made transparent.
    const TBitmap32& v = f.DstImg->Bitmap();
    // Pixel (0, 0) lies in the frame and must be fully transparent; (100, 100) lies inside the
    // photograph and must be opaque.
    EXPECT_EQ(AlphaComponent(v.Pixel(0, 0)), 0);
    EXPECT_EQ(AlphaComponent(v.Pixel(100, 100)), 0xFF);
    // The start state has size 100 and the repeat timer running at 50 ms, though tool 0 is the
    // move tool. ToolChoice switches tools first for this reason.
    EXPECT_EQ(f.SizeBar->Position(), 100);
    EXPECT_TRUE(f.UpdateTimer->isActive());
    EXPECT_EQ(f.UpdateTimer->interval(), 50);
}

// Describes one start scenario; remembered picks which file the store remembers, if any.
struct StartCase {
    const char* name;
    bool defaultPicture;
    const char* remembered; // "" none, "good", "gone", "broken"
    int expectedWidth;      // of the picture shown
    bool expectMessage;
};
// Lets gtest print a case by its name instead of its bytes.
void PrintTo(const StartCase& c, std::ostream* os) {
    *os << c.name;
}

class StartFallback : public WindowTest, public ::testing::WithParamInterface<StartCase> {};

// Expected widths: 40 for the remembered PNG, 512 for the default picture, 320 for the blank page
// made when there is no picture to open.
TEST_P(StartFallback, PicksTheFirstReadablePicture) {
    const StartCase& c = GetParam();
    if (c.defaultPicture) putDefaultPicture();
    const std::string kind = c.remembered;
    if (kind == "good") {
        writePng(path("remembered.png"), 40, 30);
        remember(path("remembered.png"));
    } else if (kind == "gone") {
        // The path is remembered but the file is never written.
        remember(path("deleted.jpg"));
    } else if (kind == "broken") {
        QFile f(path("broken.jpg"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // A few bytes that cannot be decoded as a picture.
        f.write("\xFF\xD8\xFF garbage");
        f.close();
        remember(path("broken.jpg"));
    }
    TMainForm& form = start();
    EXPECT_EQ(form.DstImg->Bitmap().Width(), c.expectedWidth);
    // A deleted file falls back silently; a broken file or a start with nothing to open is told to
    // the user.
    EXPECT_EQ(!messages.empty(), c.expectMessage);
    // Told over a finished window, never over a half-built one.
    for (bool shown : pictureShownAtMessage)
        EXPECT_TRUE(shown);
    // Whatever was loaded, strokes work.
    stroke({20, 20}, {26, 22});
    // One stroke gives UndoIndex 1 on every fallback picture, the blank page included.
    EXPECT_EQ(form.UndoIndex, 1);
}

// The lambda names each case after param.name, so the test names read as the scenario.
INSTANTIATE_TEST_SUITE_P(
    Startup, StartFallback,
    ::testing::Values(StartCase{"RememberedPicture", true, "good", 40, false},
                      StartCase{"RememberedFileDeleted", true, "gone", 512, false},
                      StartCase{"RememberedFileBroken", true, "broken", 512, true},
                      StartCase{"NothingToOpenGivesABlankPage", false, "gone", 320, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A remembered picture that cannot be opened (too large, or not yet whole)
// is told and the default picture shown, but the path stays remembered: the
// window writes it back when it closes, and once the picture can be read the
// next start opens it. Too large, it is refused from its header.
TEST_F(WindowTest, ARememberedPictureThatCannotBeOpenedStaysRemembered) {
    putDefaultPicture();
    // A 40 × 30 photo encoded as JPEG at quality 90. It is the whole file later written for the
    // half-copied case.
    TRasterImage photo(40, 30);
    photo.Fill(0xFF1478DCu);
    std::vector<uint8_t> jpeg;
    EncodeJpeg(photo, 90, jpeg);
    const QByteArray whole(reinterpret_cast<const char*>(jpeg.data()), qsizetype(jpeg.size()));
    // A bitmap whose header declares 16000 × 16000 pixels.
    const std::vector<uint8_t> bomb = HugeRleBmp(16000, 16000);
    const struct Case {
        const char* name;
        QByteArray bytes;     // at the first start
        const char* told;     // in the message
        // 512 means the file stays unreadable at the next start, so the default picture and the
        // message come again.
        int widthOnceWhole;   // at the next start, once the file is whole
    } cases[] = {
        {"bomb.bmp", QByteArray(reinterpret_cast<const char*>(bomb.data()), qsizetype(bomb.size())),
         "16000 × 16000 pixels", 512},
        // Half copied, as on a disk still being written or mounted.
        {"photo.jpg", whole.left(whole.size() / 2), "photo.jpg", 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        QFile file(path(c.name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
        file.close();
        remember(path(c.name));
        TMainForm* started = nullptr;
        // Measures how far this process's peak memory rises while the window starts.
        const int64_t rise = PeakRiseInOwnProcess([&] { started = &start(); });
        ASSERT_GE(rise, 0);
        TMainForm& first = *started;
        EXPECT_EQ(first.DstImg->Bitmap().Width(), 512);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_TRUE(messages[0].contains(QString::fromUtf8(c.told))) << messages[0].toStdString();
        // The bomb's 256 million pixels were never decoded (a gigabyte).
        EXPECT_LT(rise, 128 << 20);
        // The label still names the unreadable file, so closing the window writes that path back
        // to the store.
        EXPECT_EQ(first.fileLabel, path(c.name));
        first.close();
        EXPECT_EQ(TRegistryStore(QStringLiteral("Grimaska"))
                      .ReadString(QStringLiteral("Main"), QStringLiteral("fileLabel.Caption"), {}),
                  path(c.name));

        // Only the half-copied photo is rewritten whole; the bomb stays as it was.
        if (c.widthOnceWhole != 512) {
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(whole);
            file.close();
        }
        messages.clear();
        TMainForm& again = start();
        EXPECT_EQ(again.DstImg->Bitmap().Width(), c.widthOnceWhole);
        // The bomb is told again (one message); the photo now opens with none.
        EXPECT_EQ(messages.size(), c.widthOnceWhole == 512 ? 1u : 0u);
        EXPECT_EQ(again.fileLabel, path(c.name));
        // Drops this window so the next case's start() builds a fresh one.
        form.reset();
    }
}

// XDG_DATA_HOME is pointed below a plain file, so the work folder cannot be made. The start tells
// this once, strokes still change the picture, and undo stays off.
TEST_F(WindowTest, WorkFolderThatCannotBeCreatedDisablesUndoOnly) {
    putDefaultPicture();
    // A data folder below a plain file cannot be created, even by root.
    QFile blocker(path("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", path("file/data").toLocal8Bit());
    start();
    // Restores the variable right after the start, so later code sees the value it had before.
    qputenv("XDG_DATA_HOME", saved);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("dossier de travail")));
    const TBitmap32 before = view();
    stroke({200, 200}, {210, 200});
    EXPECT_FALSE(SamePixels(before, view()));
    EXPECT_FALSE(form->UndoBtn->isEnabled());
    // With no work folder, undo must add no second message.
    form->Annuler1Click(); // does nothing, raises nothing
    EXPECT_EQ(messages.size(), 1u);
}

// A lock file from a copy that has ended does not move the first window out of the base folder. A
// second window then gets a subfolder of it and deletes none of the first's snapshots.
TEST_F(WindowTest, SecondCopyKeepsItsSnapshotsApart) {
    putDefaultPicture();
    // The lock left by a copy that has ended holds nothing.
    const QString folder = ApplicationDataFolder() + QStringLiteral("Grimaska/");
    QDir().mkpath(folder);
    QFile stale(folder + QStringLiteral("GrimaskaPhoto.lock"));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("2147483646\nGrimaskaPhoto\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    stale.close();
    TMainForm& first = start();
    EXPECT_EQ(first.WorkFolder, folder);
    stroke({200, 200}, {210, 200});
    ASSERT_TRUE(QFileInfo::exists(first.SnapshotFile(1)));
    // Builds a second window while the first one still lives.
    auto second = makeForm();
    EXPECT_NE(second->WorkFolder, first.WorkFolder);
    EXPECT_TRUE(second->WorkFolder.startsWith(first.WorkFolder));
    // The second start deleted none of the first's snapshots.
    EXPECT_TRUE(QFileInfo::exists(first.SnapshotFile(0)));
    EXPECT_TRUE(QFileInfo::exists(first.SnapshotFile(1)));
    // Undo in the first window still reads its snapshot 0, and it raises no message.
    first.Annuler1Click();
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(first.UndoIndex, 0);
}

// After close the timer stops and the session is gone. Calls that arrive afterwards change
// nothing, and the store keeps the last picture opened.
TEST_F(WindowTest, CloseStopsTheTimerRemembersThePictureAndIgnoresLateEvents) {
    putDefaultPicture();
    writePng(path("other.png"), 64, 48);
    TMainForm& f = start();
    f.OpenImageFile(path("other.png"));
    chooseTool(wtZoom);
    // A zoom-tool press with the timer running, so close must stop an active timer.
    mouse(QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton, Qt::LeftButton);
    ASSERT_TRUE(f.UpdateTimer->isActive());
    f.close();
    EXPECT_FALSE(f.UpdateTimer->isActive());
    EXPECT_EQ(f.Session(), nullptr);
    // Late arrivals find nothing to touch.
    f.UpdateTimerTimer();
    f.DstImgMouseMove(TShiftState{ssLeft}, 12, 12);
    f.DstImgMouseUp(mbLeft, {}, 12, 12);
    f.Annuler1Click();
    EXPECT_EQ(TRegistryStore(QStringLiteral("Grimaska"))
                  .ReadString(QStringLiteral("Main"), QStringLiteral("fileLabel.Caption"), {}),
              path("other.png"));
}

// Gauge position p gives caption "Zoom:p%" and scale p / 100, so 200 → 2.0 and 35 → 0.35. Position
// 0 gives 0.001, not zero.
TEST_F(WindowTest, ZoomGaugeSetsCaptionAndScaleAndResetBringsBackOne) {
    putDefaultPicture();
    TMainForm& f = start();
    const std::pair<int, double> cases[] = {{200, 2.0}, {0, 0.001}, {35, 0.35}};
    for (auto [position, scale] : cases) {
        f.zoomgauge->SetPosition(position);
        EXPECT_EQ(f.LabelZoom->text(), QStringLiteral("Zoom:%1%").arg(position));
        EXPECT_DOUBLE_EQ(f.DstImg->Scale(), scale);
    }
    // Reset brings the scale back to 1.0 and the caption to 100%.
    f.resetBtn->click();
    EXPECT_DOUBLE_EQ(f.DstImg->Scale(), 1.0);
    EXPECT_EQ(f.LabelZoom->text(), QStringLiteral("Zoom:100%"));
}

TEST_F(WindowTest, WebButtonOpensTheSite) {
    putDefaultPicture();
    start();
    form->PngSpeedButton6->click();
    // The fixture records each URL the window opens instead of opening it.
    ASSERT_EQ(urls.size(), 1u);
    EXPECT_EQ(urls[0].scheme(), QStringLiteral("https"));
}

// Checks the French captions, shortcuts and tooltips, that each button has an icon, and the 121 ×
// 121 preview. The parameter controls start off and tool 0 is selected.
TEST_F(WindowTest, LayoutHasTheMenusButtonsAndColumn) {
    putDefaultPicture();
    TMainForm& f = start();
    EXPECT_EQ(f.windowTitle(), QStringLiteral("GrimaskaPhoto"));
    EXPECT_EQ(f.mOpenImage->text(), QStringLiteral("&Ouvrir Image..."));
    EXPECT_EQ(f.mOpenImage->shortcut(), QKeySequence(QStringLiteral("Ctrl+O")));
    EXPECT_EQ(f.mSaveImage->shortcut(), QKeySequence(QStringLiteral("Ctrl+S")));
    EXPECT_EQ(f.mExit->text(), QStringLiteral("&Quitter"));
    EXPECT_EQ(f.Annuler1->text(), QStringLiteral("Annuler (Ctrl+Z)"));
    EXPECT_EQ(f.mResetMesh->text(), QStringLiteral("Reset Toutes les actions (CTRL+R)"));
    EXPECT_EQ(f.mResetMesh->shortcut(), QKeySequence(QStringLiteral("Ctrl+R")));
    EXPECT_EQ(f.PngSpeedButton2->toolTip(), QStringLiteral("Ouvrir une image"));
    EXPECT_EQ(f.PngSpeedButton1->toolTip(), QStringLiteral("Sauver Image"));
    EXPECT_EQ(f.PngSpeedButton5->toolTip(), QStringLiteral("Effacer les actions"));
    EXPECT_EQ(f.UndoBtn->toolTip(), QStringLiteral("Annuler action"));
    EXPECT_EQ(f.PngSpeedButton6->toolTip(), QStringLiteral("Visiter site Grimaska"));
    for (auto* b :
         {f.PngSpeedButton1, f.PngSpeedButton2, f.PngSpeedButton5, f.UndoBtn, f.PngSpeedButton6})
        EXPECT_FALSE(b->icon().isNull());
    EXPECT_EQ(f.BrushMeshPreview->size(), QSize(121, 121));
    EXPECT_EQ(f.ParamLabel->text(), QStringLiteral("Param"));
    EXPECT_FALSE(f.ParamBar->isEnabled());
    EXPECT_FALSE(f.RateBar->isEnabled());
    EXPECT_EQ(f.ToolIndex(), 0);
}
