// The launcher is a program of its own: once it has started a program, or
// once its window is closed, its process must be gone. Checked on the built
// program, run on a private X server (the offscreen platform takes no input
// from outside) and clicked through the X test extension, as a user would.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <string>
#include <unistd.h>

namespace {

// Reads one line from a descriptor, waiting at most ms milliseconds.
std::string readLine(int fd, int ms) {
    std::string said;
    pollfd p{fd, POLLIN, 0};
    while (said.find('\n') == std::string::npos && poll(&p, 1, ms) == 1) {
        char buffer[32];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        said.append(buffer, size_t(n));
    }
    return said;
}

// Starts process with the write end of a fresh pipe as its descriptor
// childFd and returns the first line it writes there.
std::string startAndReadLine(QProcess& process, const QString& program, const QStringList& args,
                             int childFd, int ms) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return {};
    const int writeEnd = fds[1];
    process.setChildProcessModifier([writeEnd, childFd] {
        if (writeEnd == childFd)
            fcntl(childFd, F_SETFD, 0);
        else
            dup2(writeEnd, childFd);
    });
    process.start(program, args);
    close(fds[1]);
    std::string line = process.waitForStarted() ? readLine(fds[0], ms) : std::string();
    close(fds[0]);
    return line;
}

// A private X server on a display number of its own choosing.
class PrivateXServer {
public:
    bool start() {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty()) return false;
        constexpr int childFd = 9;
        const std::string said = startAndReadLine(
            server_, xvfb,
            {QStringLiteral("-displayfd"), QString::number(childFd), QStringLiteral("-screen"),
             QStringLiteral("0"), QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"),
             QStringLiteral("tcp")},
            childFd, 20000);
        bool ok = false;
        const int number = QString::fromStdString(said).trimmed().toInt(&ok);
        if (!ok) return false;
        name_ = QStringLiteral(":%1").arg(number);
        display_ = XOpenDisplay(name_.toLocal8Bit().constData());
        return display_ != nullptr;
    }
    ~PrivateXServer() {
        if (display_) XCloseDisplay(display_);
        server_.kill();
        server_.waitForFinished();
    }
    const QString& name() const { return name_; }
    Display* display() const { return display_; }

private:
    QProcess server_;
    QString name_;
    Display* display_ = nullptr;
};

// The mapped top-level window titled title, or 0.
Window findWindow(Display* display, const char* title) {
    Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (!XQueryTree(display, root, &root, &parent, &children, &count)) return 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, children[i], &attributes) ||
            attributes.map_state != IsViewable)
            continue;
        XTextProperty name;
        if (XGetWMName(display, children[i], &name) && name.value) {
            if (std::string(reinterpret_cast<const char*>(name.value)) == title)
                found = children[i];
            XFree(name.value);
        }
    }
    if (children) XFree(children);
    return found;
}

// A left click at (x, y) of a window's client area, through the pointer.
void click(Display* display, Window window, int x, int y) {
    int rootX = 0, rootY = 0;
    Window child = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &rootX, &rootY,
                          &child);
    XTestFakeMotionEvent(display, DefaultScreen(display), rootX, rootY, CurrentTime);
    XSync(display, False);
    QTest::qWait(50);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);
}

// What a window manager sends when the user clicks a window's close button.
void askToClose(Display* display, Window window) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &e);
    XSync(display, False);
}

class LauncherProcess : public ::testing::Test {
protected:
    QTemporaryDir folder, home;
    PrivateXServer x;
    QProcess launcher;
    Window window = 0;

    QString marker(const QString& program) const { return home.filePath(program + ".ran"); }

    // The built launcher copied beside two stub programs, started on the
    // private server; returns once its window is painted and found.
    void startLauncher() {
        const QString built = QStringLiteral(GRIMASKA_APP_DIR "/GrimaskaRUN");
        if (!QFileInfo::exists(built)) GTEST_SKIP() << "GrimaskaRUN not built";
        if (!x.start()) GTEST_SKIP() << "no X server (Xvfb) to run the launcher on";
        const QString copy = folder.filePath(QStringLiteral("GrimaskaRUN"));
        ASSERT_TRUE(QFile::copy(built, copy));
        for (const char* program : {"GrimaskaPhoto", "Pagefolio"}) {
            const QString path = folder.filePath(QString::fromUtf8(program));
            QFile stub(path);
            ASSERT_TRUE(stub.open(QIODevice::WriteOnly));
            stub.write(QStringLiteral("#!/bin/sh\ntouch '%1'\n")
                           .arg(marker(QString::fromUtf8(program)))
                           .toUtf8());
            stub.close();
            ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner |
                                                        QFile::ExeOwner));
        }
        ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("config")));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), x.name());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("GRIMASKA_FIRST_PAINT_FD"), QStringLiteral("9"));
        launcher.setProcessEnvironment(env);
        launcher.setWorkingDirectory(home.path());
        ASSERT_EQ(startAndReadLine(launcher, copy, {}, 9, 30000), "painted\n");
        for (int waited = 0; !window && waited < 5000; waited += 20) {
            window = findWindow(x.display(), "Grimaska");
            if (!window) QTest::qWait(20);
        }
        ASSERT_NE(window, Window(0));
    }

    ~LauncherProcess() override {
        if (launcher.state() != QProcess::NotRunning) {
            launcher.kill();
            launcher.waitForFinished();
        }
    }
};

struct ButtonCase {
    int x, y;
    const char* started;
};

void PrintTo(const ButtonCase& c, std::ostream* os) {
    *os << c.started;
}

class LauncherProcessButtons : public LauncherProcess,
                               public ::testing::WithParamInterface<ButtonCase> {};

TEST_P(LauncherProcessButtons, EndsWithinASecondOfStartingTheProgram) {
    startLauncher();
    if (IsSkipped() || HasFatalFailure()) return;
    click(x.display(), window, GetParam().x, GetParam().y);
    EXPECT_TRUE(launcher.waitForFinished(1000)) << "the launcher is still running";
    EXPECT_EQ(launcher.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(launcher.exitCode(), 0);
    const QString started = marker(QString::fromUtf8(GetParam().started));
    for (int waited = 0; !QFile::exists(started) && waited < 5000; waited += 20)
        QTest::qWait(20);
    EXPECT_TRUE(QFile::exists(started));
}

// The middles of the two big buttons, in the window's client pixels.
INSTANTIATE_TEST_SUITE_P(Buttons, LauncherProcessButtons,
                         ::testing::Values(ButtonCase{280, 148, "GrimaskaPhoto"},
                                           ButtonCase{280, 340, "Pagefolio"}),
                         [](const auto& info) { return std::string(info.param.started); });

TEST_F(LauncherProcess, EndsWhenItsWindowIsClosed) {
    startLauncher();
    if (IsSkipped() || HasFatalFailure()) return;
    askToClose(x.display(), window);
    EXPECT_TRUE(launcher.waitForFinished(1000)) << "the launcher is still running";
    EXPECT_EQ(launcher.exitCode(), 0);
    EXPECT_FALSE(QFile::exists(marker(QStringLiteral("GrimaskaPhoto"))));
    EXPECT_FALSE(QFile::exists(marker(QStringLiteral("Pagefolio"))));
}

} // namespace
