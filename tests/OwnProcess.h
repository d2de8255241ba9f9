#pragma once
// Measuring a piece of work in a process of its own: this program started
// again, and the peak memory of a process's own address space.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

// The peak resident memory of this process's address space, in bytes (0
// when unknown). Unlike ru_maxrss it starts again with each program
// started: a process started by another does not inherit its peak.
inline int64_t PeakResidentBytes() {
    FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return 0;
    char line[256];
    long long kilobytes = 0;
    while (std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "VmHWM: %lld kB", &kilobytes) == 1) break;
    std::fclose(status);
    return int64_t(kilobytes) * 1024;
}

// Runs this program again with the arguments given (after its name) and
// this environment, less the variables named in drop (each "NAME="), plus
// setting and the settings in more ("NAME=value"); output receives what it
// wrote on its standard output. True when it ended by itself with status 0.
inline bool RunThisProgramAgain(const std::vector<std::string>& arguments,
                                const std::string& setting, std::string& output,
                                const std::vector<std::string>& drop = {},
                                const std::vector<std::string>& more = {}) {
    output.clear();
    std::fflush(nullptr);
    int out[2];
    if (pipe(out) != 0) return false;
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        bool dropped = false;
        for (const std::string& name : drop)
            dropped = dropped || std::strncmp(*e, name.c_str(), name.size()) == 0;
        if (!dropped) env.emplace_back(*e);
    }
    env.push_back(setting);
    env.insert(env.end(), more.begin(), more.end());
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string self = "/proc/self/exe";
    std::vector<std::string> words = arguments;
    std::vector<char*> argv = {self.data()};
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    pid_t child = 0;
    const int failed =
        posix_spawn(&child, self.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    char buffer[4096];
    for (ssize_t n; !failed && (n = read(out[0], buffer, sizeof buffer)) > 0;)
        output.append(buffer, size_t(n));
    close(out[0]);
    int status = 0;
    return !failed && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}
