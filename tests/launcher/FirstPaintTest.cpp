// The programs tell a start-up measurement when their window is first
// painted, through the descriptor named in GRIMASKA_FIRST_PAINT_FD.
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <string>
#include <unistd.h>

namespace {

// Has no state of its own; the parameter is the program's file name inside GRIMASKA_APP_DIR.
class FirstPaint : public ::testing::TestWithParam<const char*> {};

TEST_P(FirstPaint, ProgramWritesPaintedOnceItsWindowIsPainted) {
    const QString program = QStringLiteral(GRIMASKA_APP_DIR "/") + QString::fromUtf8(GetParam());
    if (!QFileInfo::exists(program)) GTEST_SKIP() << "not built";
    // Fresh XDG config and data folders, so the program reads and writes no settings outside the
    // temporary folder.
    QTemporaryDir home;
    ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("config")));
    ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("data")));
    int fds[2];
    // O_CLOEXEC keeps both pipe ends out of the child; only descriptor 9 is made inheritable, in
    // the modifier that runs in the child before exec.
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    constexpr int childFd = 9;

    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("GRIMASKA_FIRST_PAINT_FD"), QString::number(childFd));
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(home.path());
    const int writeEnd = fds[1];
    process.setChildProcessModifier([writeEnd] {
        // If the write end already is 9, dup2 would change nothing and leave close-on-exec set, so
        // the flag is cleared directly instead.
        if (writeEnd == childFd)
            fcntl(childFd, F_SETFD, 0);
        else
            dup2(writeEnd, childFd);
    });
    process.start(program, {});
    ASSERT_TRUE(process.waitForStarted());
    // Closing our copy of the write end lets read return 0 once the child closes its own, which
    // ends the loop below.
    close(fds[1]);

    std::string said;
    pollfd p{fds[0], POLLIN, 0};
    // Reads until a newline arrives, giving up when a single poll waits 30 s with nothing to read.
    while (said.find('\n') == std::string::npos && poll(&p, 1, 30000) == 1) {
        char buffer[32];
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        said.append(buffer, size_t(n));
    }
    close(fds[0]);
    EXPECT_EQ(said, "painted\n");
    EXPECT_EQ(process.state(), QProcess::Running); // it goes on as usual
    process.kill();
    process.waitForFinished();
}

INSTANTIATE_TEST_SUITE_P(Programs, FirstPaint, ::testing::Values("GrimaskaRUN", "GrimaskaPhoto"),
                         [](const auto& info) { return std::string(info.param); });

} // namespace
