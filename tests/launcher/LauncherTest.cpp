/*
 * Tests the launcher window TForm1. Each of its two buttons starts a sibling program from the
 * folder given to the form, in the test's own working directory, and then hides the window. A
 * failed start reports exactly one message that names the program and keeps the window shown. The
 * programs are shell stubs that write their working directory into a marker file in a separate
 * folder, so a marker's presence shows that a program started and its content shows where. Most
 * tests catch errors by replacing ShowError; one lets the real message box appear and reads it
 * from a timer. The rest check the window's frame, size, layout, tab order and pictures.
 */
#include "launcher/ProgramStart.h"
#include "launcher/fMain.h"
#include "platform/widgets/AdvGlowButton.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// A folder standing in for the launcher's own, with stub programs that each
// leave a marker file (holding the folder they were started in) elsewhere.
class LauncherFolderTest : public ::testing::Test {
protected:
    // The markers live outside programs, so no marker can be taken for a program in the launcher's
    // folder.
    QTemporaryDir programs, markers;

    QString marker(const QString& program) const { return markers.filePath(program + ".ran"); }

    void writeStub(const QString& folder, const QString& program, bool executable = true) {
        const QString path = QDir(folder).filePath(program);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The marker path is placed between single quotes in the script; pwd writes one line
        // ending in a newline.
        file.write(QStringLiteral("#!/bin/sh\npwd > '%1'\n").arg(marker(program)).toUtf8());
        file.close();
        // Without ExeOwner, the stub gives the NotExecutable case.
        QFile::Permissions perms = QFile::ReadOwner | QFile::WriteOwner;
        if (executable) perms |= QFile::ExeOwner;
        ASSERT_TRUE(QFile::setPermissions(path, perms));
    }

    void writeStubs() {
        writeStub(programs.path(), "GrimaskaPhoto");
        writeStub(programs.path(), "Pagefolio");
    }

    // Waits long enough for a started stub to have written its marker.
    bool waitForMarker(const QString& program, int ms = 5000) {
        // Checks every 20 ms, so the default 5000 ms allows up to 250 checks.
        for (int waited = 0; waited < ms; waited += 20) {
            if (QFile::exists(marker(program))) return true;
            QTest::qWait(20);
        }
        return false;
    }

    QString readMarker(const QString& program) {
        QFile file(marker(program));
        if (!file.open(QIODevice::ReadOnly)) return {};
        // The shell may still be writing; the line is complete once it ends.
        for (int i = 0; i < 100 && !file.peek(4096).endsWith('\n'); ++i)
            QTest::qWait(20);
        // trimmed drops the newline that pwd writes.
        return QString::fromLocal8Bit(file.readAll()).trimmed();
    }
};

TAdvGlowButton* buttonFor(TForm1& form, int index) {
    // Any index other than 1 gives the second button; the failure test picks the other button with
    // 3 - button.
    return index == 1 ? form.AdvGlowButton1 : form.AdvGlowButton2;
}

struct StartCase {
    int button;
    const char* started;
    const char* notStarted;
};

// Gives gtest a short label for the parameter in failure output.
void PrintTo(const StartCase& c, std::ostream* os) {
    *os << "button " << c.button;
}

class LauncherStarts : public LauncherFolderTest,
                       public ::testing::WithParamInterface<StartCase> {};

TEST_P(LauncherStarts, ButtonStartsItsProgramInOurWorkingFolderAndCloses) {
    writeStubs();
    TForm1 form(programs.path());
    QStringList messages;
    form.ShowError = [&](const QString& m) { messages << m; };
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

    QTest::mouseClick(buttonFor(form, GetParam().button), Qt::LeftButton);

    ASSERT_TRUE(waitForMarker(GetParam().started));
    // The stub's working directory must be the test's current one, not the programs folder.
    EXPECT_EQ(readMarker(GetParam().started), QDir::currentPath());
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    // Gives a wrongly started second program time to leave its marker.
    QTest::qWait(200);
    EXPECT_FALSE(QFile::exists(marker(GetParam().notStarted)));
}

INSTANTIATE_TEST_SUITE_P(Buttons, LauncherStarts,
                         ::testing::Values(StartCase{1, "GrimaskaPhoto", "Pagefolio"},
                                           StartCase{2, "Pagefolio", "GrimaskaPhoto"}),
                         [](const auto& info) { return std::string(info.param.started); });

// How the program named by the button is (not) present.
enum class Absence { Missing, NotExecutable, Folder, OnlyOnPath };

struct FailureCase {
    int button;
    const char* program;
    Absence absence;
    const char* why; // a word the message gives for the reason
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << "button " << c.button;
}

std::string failureName(const ::testing::TestParamInfo<FailureCase>& info) {
    // Indexed by the enum's value, so the order must follow Absence. For example, {1,
    // "GrimaskaPhoto", OnlyOnPath} is named "GrimaskaPhotoOnlyOnPath".
    static const char* const absences[] = {"Missing", "NotExecutable", "Folder", "OnlyOnPath"};
    return std::string(info.param.program) + absences[int(info.param.absence)];
}

class LauncherFailures : public LauncherFolderTest,
                         public ::testing::WithParamInterface<FailureCase> {
protected:
    QTemporaryDir pathFolder;
    // PATH is saved when the fixture is built and restored in TearDown, so the OnlyOnPath change
    // does not reach later tests.
    QByteArray savedPath = qgetenv("PATH");
    void TearDown() override { qputenv("PATH", savedPath); }
};

TEST_P(LauncherFailures, FailedStartNamesTheProgramAndTheLauncherStays) {
    const FailureCase& c = GetParam();
    const QString program = QString::fromUtf8(c.program);
    const QString other = program == "Pagefolio" ? "GrimaskaPhoto" : "Pagefolio";
    // The other program gets a working stub, so the second click at the end can succeed.
    writeStub(programs.path(), other);
    switch (c.absence) {
    case Absence::Missing:
        break;
    case Absence::NotExecutable:
        writeStub(programs.path(), program, false);
        break;
    case Absence::Folder:
        ASSERT_TRUE(QDir(programs.path()).mkdir(program));
        break;
    case Absence::OnlyOnPath:
        // A program of that name elsewhere on PATH must not be taken for ours.
        writeStub(pathFolder.path(), program);
        // Put first in PATH, so a search of PATH would find this stub before anything else.
        qputenv("PATH", pathFolder.path().toLocal8Bit() + ':' + savedPath);
        break;
    }
    TForm1 form(programs.path());
    QStringList messages;
    form.ShowError = [&](const QString& m) { messages << m; };
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

    QTest::mouseClick(buttonFor(form, c.button), Qt::LeftButton);
    // A failed start leaves no marker to wait for, so the test waits a fixed time instead.
    QTest::qWait(300);

    ASSERT_EQ(messages.size(), 1);
    // Both the program's name and a word giving the reason must appear in the one message.
    EXPECT_TRUE(messages[0].contains(program)) << messages[0].toStdString();
    EXPECT_TRUE(messages[0].contains(QString::fromUtf8(c.why))) << messages[0].toStdString();
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(QFile::exists(marker(program)));
    EXPECT_FALSE(QFile::exists(marker(other)));

    // The other choice still works afterwards.
    QTest::mouseClick(buttonFor(form, 3 - c.button), Qt::LeftButton);
    // A working start still hides the window after an earlier failure.
    EXPECT_TRUE(waitForMarker(other));
    EXPECT_FALSE(form.isVisible());
}

INSTANTIATE_TEST_SUITE_P(
    Absences, LauncherFailures,
    ::testing::Values(FailureCase{1, "GrimaskaPhoto", Absence::Missing, "introuvable"},
                      FailureCase{2, "Pagefolio", Absence::Missing, "introuvable"},
                      FailureCase{1, "GrimaskaPhoto", Absence::NotExecutable, "exécutable"},
                      FailureCase{2, "Pagefolio", Absence::Folder, "n'est pas un programme"},
                      FailureCase{1, "GrimaskaPhoto", Absence::OnlyOnPath, "introuvable"}),
    failureName);

TEST_F(LauncherFolderTest, FailedStartShowsAnErrorBoxTitledGrimaska) {
    // The program names its application as it starts; the boxes take that name.
    const QString testName = QApplication::applicationDisplayName();
    // The box's title comes from the application's display name, so the launcher's name is set
    // here and the test's own name is restored at the end.
    QApplication::setApplicationDisplayName(QString::fromUtf8(kLauncherTitle));
    TForm1 form(programs.path());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // The box is modal: read it and close it from the event loop it runs.
    QTimer::singleShot(100, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        box->accept();
    });
    // The programs folder holds no stubs, so Pagefolio cannot be found.
    form.AdvGlowButton2Click();
    EXPECT_EQ(title, QStringLiteral("Grimaska"));
    EXPECT_EQ(icon, QMessageBox::Critical);
    EXPECT_TRUE(text.contains(QStringLiteral("Pagefolio"))) << text.toStdString();
    EXPECT_TRUE(form.isVisible());
    QApplication::setApplicationDisplayName(testName);
}

TEST(LauncherWindow, HasAToolWindowFrame) {
    TForm1 form(QStringLiteral("."));
    EXPECT_EQ(form.windowType(), Qt::Tool);
    EXPECT_FALSE(form.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(form.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(form.windowFlags() & Qt::WindowCloseButtonHint);
}

TEST_F(LauncherFolderTest, ClosingWithoutAChoiceStartsNothing) {
    writeStubs();
    TForm1 form(programs.path());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_TRUE(form.close());
    QTest::qWait(300);
    EXPECT_FALSE(QFile::exists(marker("GrimaskaPhoto")));
    EXPECT_FALSE(QFile::exists(marker("Pagefolio")));
}

TEST(StartSiblingProgram, RefusesNamesThatLeaveTheFolder) {
    QTemporaryDir folder;
    // Each name must throw EProgramStart: the empty name, the dot names, a parent path, an
    // absolute path and a name with a subfolder.
    for (const char* name : {"", ".", "..", "../GrimaskaPhoto", "/bin/true", "sub/Pagefolio"})
        EXPECT_THROW(StartSiblingProgram(folder.path(), QString::fromUtf8(name)), EProgramStart)
            << name;
}

TEST(StartSiblingProgram, TheProgramsFolderIsTheLaunchersOwn) {
    EXPECT_EQ(LauncherFolder(), QCoreApplication::applicationDirPath());
}

TEST(LauncherWindow, FixedSizeToolWindowWithoutMinimiseOrMaximise) {
    QTemporaryDir folder;
    TForm1 form(folder.path());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Grimaska"));
    // A minimum and maximum equal to the size keep the window from being resized.
    EXPECT_EQ(form.size(), QSize(559, 441));
    EXPECT_EQ(form.minimumSize(), QSize(559, 441));
    EXPECT_EQ(form.maximumSize(), QSize(559, 441));
    const Qt::WindowFlags flags = form.windowFlags();
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(flags & Qt::CustomizeWindowHint);
    EXPECT_FALSE(form.windowIcon().isNull());

    EXPECT_EQ(form.Image1->geometry(), QRect(152, 8, 257, 41));
    EXPECT_EQ(form.AdvGlowButton1->geometry(), QRect(8, 64, 545, 169));
    EXPECT_EQ(form.AdvGlowButton2->geometry(), QRect(8, 248, 545, 185));
    EXPECT_EQ(form.AdvGlowButton1->text(),
              QStringLiteral("je veux créer une caricature à partir d'une photo."));
    EXPECT_EQ(form.AdvGlowButton2->text(),
              QStringLiteral("Je veux créer une bande dessinée à partir des photos..."));

    // Tab order: the caricature first, then the comic.
    form.activateWindow();
    // The window is activated first so that focus and the Tab key take effect.
    form.AdvGlowButton1->setFocus();
    QTest::keyClick(form.AdvGlowButton1, Qt::Key_Tab);
    EXPECT_TRUE(form.AdvGlowButton2->hasFocus());
}

// The number of distinct colours in a rectangle of the window: a picture has
// many, an empty or flat area a handful.
int coloursIn(const QImage& image, QRect area) {
    // A set counts each distinct pixel value once.
    QSet<QRgb> colours;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            colours.insert(image.pixel(x, y));
    return colours.size();
}

TEST(LauncherWindow, ShowsTheTitleAndAPictureOnEachButton) {
    QTemporaryDir folder;
    TForm1 form(folder.path());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    ASSERT_FALSE(form.AdvGlowButton1->picture().isNull());
    ASSERT_FALSE(form.AdvGlowButton2->picture().isNull());
    const QImage shot = form.grab().toImage();
    // This is the title image's rectangle; a real picture gives well over 40 colours.
    EXPECT_GT(coloursIn(shot, QRect(152, 8, 257, 41)), 40);
    // The pictures stand at the left of each button; the captions' right
    // ends are plain button face.
    EXPECT_GT(coloursIn(shot, QRect(30, 90, 90, 100)), 500);
    EXPECT_GT(coloursIn(shot, QRect(30, 280, 90, 100)), 500);
    // The right end of the first button's caption is plain face, so only a few colours appear
    // there.
    EXPECT_LT(coloursIn(shot, QRect(530, 70, 15, 20)), 40);
}

} // namespace
