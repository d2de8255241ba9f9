// Start-up as a user waits for it: the whole process, from starting the
// program to its window painted on the screen (loader, libraries, Qt, the
// window's creation, the picture's decoding, the first paint). Each
// iteration starts the program in a private settings and data folder with a
// pipe in GRIMASKA_FIRST_PAINT_FD, times the wait for its "painted" line and
// ends it. Targets on a quiet machine: GrimaskaPhoto with its default
// picture and GrimaskaRUN at most 400 ms, GrimaskaPhoto with a remembered
// 12 MP photograph at most 700 ms. The programs show their windows on the
// display when there is one (run under xvfb-run, as scripts/bench does), so
// that the window system's part is counted; offscreen otherwise, or on the
// platform QT_QPA_PLATFORM names.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QSettings>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "BenchMain.h"

extern char** environ;

namespace {

// A user's folders of one's own: settings, data and the current folder.
struct Sandbox {
    QTemporaryDir dir;
    std::vector<std::string> env;

    Sandbox() {
        for (const char* sub : {"config", "data", "runtime", "cwd"})
            QDir(dir.path()).mkpath(QString::fromUtf8(sub));
        QFile::setPermissions(dir.filePath(QStringLiteral("runtime")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                  QFileDevice::ExeOwner);
        for (char** e = environ; *e; ++e) {
            const std::string v = *e;
            if (v.rfind("XDG_CONFIG_HOME=", 0) == 0 || v.rfind("XDG_DATA_HOME=", 0) == 0 ||
                v.rfind("XDG_RUNTIME_DIR=", 0) == 0 || v.rfind("GRIMASKA_FIRST_PAINT_FD=", 0) == 0)
                continue;
            env.push_back(v);
        }
        env.push_back("XDG_CONFIG_HOME=" + path("config"));
        env.push_back("XDG_DATA_HOME=" + path("data"));
        env.push_back("XDG_RUNTIME_DIR=" + path("runtime"));
    }
    std::string path(const char* sub) const { return dir.filePath(QString::fromUtf8(sub)).toStdString(); }

    // What GrimaskaPhoto reads back as the last opened picture.
    void remember(const QString& picture) {
        QSettings s(dir.filePath(QStringLiteral("config/Grimaska.conf")), QSettings::IniFormat);
        s.beginGroup(QStringLiteral("Main"));
        s.setValue(QStringLiteral("fileLabel.Caption"), picture);
    }
};

// Starts program in the sandbox and returns the seconds until it reports
// its first paint; ends it afterwards. Negative on failure. cpuSeconds
// receives the processor time the program used (user and system), which a
// busy machine inflates far less than the wall-clock time.
double timeToFirstPaint(const std::string& program, const Sandbox& box, std::string& error,
                        double& cpuSeconds) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        error = "no pipe";
        return -1;
    }
    std::vector<std::string> env = box.env;
    // The child's end survives exec under a fixed number.
    constexpr int childFd = 9;
    env.push_back("GRIMASKA_FIRST_PAINT_FD=" + std::to_string(childFd));
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string cwd = box.path("cwd");
    std::string prog = program;
    char* argv[] = {prog.data(), nullptr};

    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec.
        if (chdir(cwd.c_str()) != 0) _exit(127);
        // dup2 onto itself would keep the close-on-exec flag.
        if (fds[1] == childFd ? fcntl(childFd, F_SETFD, 0) < 0 : dup2(fds[1], childFd) < 0)
            _exit(127);
        execve(prog.c_str(), argv, envp.data());
        _exit(127);
    }
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        error = "fork failed";
        return -1;
    }
    double seconds = -1;
    char buffer[16];
    pollfd p{fds[0], POLLIN, 0};
    const int ready = poll(&p, 1, 20000);
    if (ready == 1 && read(fds[0], buffer, sizeof buffer) > 0)
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    else
        error = ready == 0 ? "no first paint within 20 s" : "the program ended before painting";
    close(fds[0]);
    kill(pid, SIGKILL);
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                 double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return seconds;
}

void measure(benchmark::State& state, const std::string& program, const Sandbox& box) {
    std::string error;
    double cpu = 0, cpuTotal = 0;
    // Once untimed, so that every timed start finds the files in the cache,
    // as on a machine where the program has run before.
    if (timeToFirstPaint(program, box, error, cpu) < 0) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state) {
        const double s = timeToFirstPaint(program, box, error, cpu);
        if (s < 0) {
            state.SkipWithError(error.c_str());
            return;
        }
        state.SetIterationTime(s);
        cpuTotal += cpu;
    }
    state.counters["program_cpu_ms"] =
        benchmark::Counter(cpuTotal * 1000, benchmark::Counter::kAvgIterations);
}

const std::string kPhoto = GRIMASKA_APP_DIR "/GrimaskaPhoto";
const std::string kLauncher = GRIMASKA_APP_DIR "/GrimaskaRUN";

void PhotoDefaultPicture(benchmark::State& state) {
    Sandbox box; // nothing remembered: the installed default picture
    measure(state, kPhoto, box);
}

void PhotoRememberedTwelveMegapixels(benchmark::State& state) {
    Sandbox box;
    // A 4000 x 3000 JPEG of a photograph, as a camera writes it.
    const QString picture = QString::fromStdString(box.path("cwd")) + QStringLiteral("/photo.jpg");
    QImage portrait(QStringLiteral(GRIMASKA_APP_DIR "/tolmek.jpg"));
    if (portrait.isNull() ||
        !portrait.scaled(4000, 3000, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
             .save(picture, "JPEG", 90)) {
        state.SkipWithError("no 12 MP photograph");
        return;
    }
    box.remember(picture);
    measure(state, kPhoto, box);
}

void LauncherWindow(benchmark::State& state) {
    Sandbox box;
    measure(state, kLauncher, box);
}

} // namespace

BENCHMARK(PhotoDefaultPicture)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(PhotoRememberedTwelveMegapixels)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK(LauncherWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

int main(int argc, char** argv) {
    // Sets the platform in the environment the programs inherit.
    return RunWindowBenchmarks<QGuiApplication>(argc, argv);
}
