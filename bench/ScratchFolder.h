#pragma once
// A folder of the benchmark run's own under the system's temporary folder,
// made on first use and removed with everything in it when the program ends:
// two runs at once never share a file, and nothing is left behind.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

inline const std::filesystem::path& ScratchFolder() {
    static const struct Folder {
        std::filesystem::path path;
        Folder() {
            std::string pattern =
                (std::filesystem::temp_directory_path() / "grimaska_bench.XXXXXX").string();
            if (!mkdtemp(pattern.data())) std::abort();
            path = pattern;
        }
        ~Folder() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    } folder;
    return folder.path;
}
