#pragma once
#include <cstdint>
#include <cstdio>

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
