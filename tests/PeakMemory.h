#pragma once
// How much memory a piece of work needs at its peak, measured in a child
// process of its own: the test process's earlier peaks (other tests, the
// fixtures) neither hide nor add to it.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <functional>

// The rise of the child's peak resident memory over what it started with,
// in bytes; -1 when the work raised or the child did not end normally.
// The child runs only the work and ends without running destructors; it
// has none of the parent's threads, so the work must not need Qt's thread
// pool (image conversions and scaling use it): decoding and refusing files.
inline int64_t PeakMemoryRise(const std::function<void()>& work) {
    std::fflush(nullptr);
    int fds[2];
    if (pipe(fds) != 0) return -1;
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        close(fds[0]);
        rusage before{}, after{};
        getrusage(RUSAGE_SELF, &before);
        int64_t rise = -1;
        try {
            work();
            getrusage(RUSAGE_SELF, &after);
            rise = int64_t(after.ru_maxrss - before.ru_maxrss) * 1024;
        } catch (...) {
        }
        if (write(fds[1], &rise, sizeof rise) != sizeof rise) _exit(2);
        _exit(0);
    }
    close(fds[1]);
    int64_t rise = -1;
    if (read(fds[0], &rise, sizeof rise) != sizeof rise) rise = -1;
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? rise : -1;
}
