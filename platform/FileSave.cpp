// Whole-file saves. The new contents are written to a temporary file in the
// target's folder and renamed over the target once complete and on disk, so
// the target holds either the old or the new contents, never a mix, whenever
// the save stops. The saved file keeps what the user set on the old one: its
// permissions and owner, and the symbolic link that led to it. A hard-linked
// file is replaced the same way: its other names keep the old contents. A
// folder that takes no new file takes no save either: rewriting the file in
// place would leave it torn if the save were stopped half-way.
#include "platform/ScopeExit.h"
#include "platform/Streams.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() { reset(); }
    int get() const { return fd_; }
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }
    // Closes now and says whether the close succeeded (NFS reports late
    // write errors there).
    bool close() {
        int fd = fd_;
        fd_ = -1;
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int fd_;
};

std::string folderOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a save lands in: a symbolic link is followed (a dangling one to
// the file it would name), so the link stays a link and its target gets the
// new contents. Empty for a loop of links.
std::string resolveLinks(std::string path) {
    for (int depth = 0; depth < 40; ++depth) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        std::string target(PATH_MAX, '\0');
        ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n <= 0 || size_t(n) >= target.size()) return {};
        target.resize(size_t(n));
        path = target[0] == '/' ? target : folderOf(path) + "/" + target;
    }
    return {};
}

constexpr const char* kTempMark = ".tmp-";
constexpr size_t kTempRandom = 6;

// The start of the temporary names of a target: its name and ".tmp-", the
// name shortened (at a character boundary) so that the whole stays within
// the file system's 255 bytes.
std::string tempPrefix(const std::string& base) {
    const size_t room = NAME_MAX - std::strlen(kTempMark) - kTempRandom;
    size_t keep = std::min(base.size(), room);
    while (keep > 0 && keep < base.size() && (uint8_t(base[keep]) & 0xC0) == 0x80)
        --keep;
    return base.substr(0, keep) + kTempMark;
}

bool isTempName(const std::string& name, const std::string& prefix) {
    return name.size() == prefix.size() + kTempRandom &&
           name.compare(0, prefix.size(), prefix) == 0;
}

std::string randomSuffix() {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static thread_local std::mt19937 random{std::random_device{}()};
    std::string s(kTempRandom, 'A');
    for (char& c : s)
        c = letters[random() % (sizeof letters - 1)];
    return s;
}

// Temporary files of this target left by saves that were killed. A running
// save holds a lock on its temporary file from its creation to its rename,
// so a file whose lock can be taken belongs to no running save.
void removeLeftovers(const std::string& folder, const std::string& prefix) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    while (dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (!isTempName(name, prefix)) continue;
        const std::string path = folder + "/" + name;
        FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat st;
        if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) ::unlink(path.c_str());
    }
    ::closedir(dir);
}

bool writeAll(int fd, const void* data, size_t size) {
    auto* p = static_cast<const uint8_t*>(data);
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::pwrite(fd, p + done, size - done, off_t(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

// What the saved file takes over from the file it replaces (nothing for a
// new file: then the permissions a newly created file gets).
struct Target {
    std::string path;
    bool exists = false;
    struct stat st {};
};

bool applyOwnerAndMode(int fd, const Target& target) {
    if (!target.exists) {
        mode_t mask = ::umask(0);
        ::umask(mask);
        return ::fchmod(fd, 0666 & ~mask) == 0;
    }
    // Giving the file away is allowed to root only; a user may still keep
    // its group when it is one of theirs. Either may fail: the contents
    // matter more than the owner.
    if (::fchown(fd, target.st.st_uid, target.st.st_gid) != 0)
        (void)::fchown(fd, uid_t(-1), target.st.st_gid);
    // After the owner, which may clear the set-id bits.
    return ::fchmod(fd, target.st.st_mode & 07777) == 0;
}

void syncFolder(const std::string& folder) {
    FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // The rename is done; a folder that cannot be synced (some network file
    // systems) still holds the new file.
    if (dir.get() >= 0) (void)::fsync(dir.get());
}

enum class TempResult { Written, NoFolder, CreateFailed, WriteFailed };

// The temporary file: first unnamed (nothing to see beside the document if
// the program dies while writing, linked under a temporary name only once
// complete), else under a name of the target's pattern. Either way it is
// locked from its creation until fd is closed after the rename, so a later
// save can tell a leftover from a running save's file.
TempResult writeTemp(const Target& target, const std::string& folder, const std::string& prefix,
                     const void* data, size_t size, FileDescriptor& fd, std::string& tempName) {
    fd.reset(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    const bool unnamed = fd.get() >= 0;
    if (!unnamed) {
        for (int attempt = 0; fd.get() < 0 && attempt < 100; ++attempt) {
            tempName = folder + "/" + prefix + randomSuffix();
            fd.reset(::open(tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
            if (fd.get() < 0 && errno != EEXIST) break;
        }
        if (fd.get() < 0) {
            tempName.clear();
            return errno == EACCES || errno == EPERM || errno == EROFS ? TempResult::NoFolder
                                                                       : TempResult::CreateFailed;
        }
    }
    ScopeExit removeName([&] {
        if (!tempName.empty()) ::unlink(tempName.c_str());
        tempName.clear();
    });
    if (::flock(fd.get(), LOCK_EX) != 0) return TempResult::CreateFailed;
    if (!unnamed) {
        // A concurrent save's clean-up may have removed the name between its
        // creation and the lock.
        struct stat mine, named;
        if (::fstat(fd.get(), &mine) != 0 || ::stat(tempName.c_str(), &named) != 0 ||
            mine.st_ino != named.st_ino || mine.st_dev != named.st_dev) {
            tempName.clear();
            return TempResult::CreateFailed;
        }
    }
    if (!writeAll(fd.get(), data, size) || !applyOwnerAndMode(fd.get(), target) ||
        ::fsync(fd.get()) != 0)
        return TempResult::WriteFailed;
    if (unnamed) {
        const std::string self = "/proc/self/fd/" + std::to_string(fd.get());
        bool linked = false;
        for (int attempt = 0; !linked && attempt < 100; ++attempt) {
            tempName = folder + "/" + prefix + randomSuffix();
            linked = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, tempName.c_str(),
                              AT_SYMLINK_FOLLOW) == 0;
            if (!linked && errno != EEXIST) break;
        }
        if (!linked) {
            tempName.clear();
            return TempResult::CreateFailed;
        }
    }
    removeName.Release();
    return TempResult::Written;
}

} // namespace

void WriteFileAtomic(const std::string& fileName, const void* data, size_t size) {
    Target target;
    target.path = resolveLinks(fileName);
    if (target.path.empty())
        throw EFCreateError(Format("Impossible de créer le fichier %s", fileName.c_str()));
    target.exists = ::stat(target.path.c_str(), &target.st) == 0;
    if (target.exists && !S_ISREG(target.st.st_mode))
        throw EFCreateError(Format("Impossible de créer le fichier %s", fileName.c_str()));
    const std::string folder = folderOf(target.path);
    const std::string prefix = tempPrefix(baseOf(target.path));
    removeLeftovers(folder, prefix);

    std::string tempName;
    FileDescriptor temp;
    switch (writeTemp(target, folder, prefix, data, size, temp, tempName)) {
    case TempResult::Written:
        break;
    case TempResult::NoFolder:
        throw EFCreateError(Format("Impossible de créer le fichier %s : le dossier %s n'est pas "
                                   "accessible en écriture",
                                   fileName.c_str(), folder.c_str()));
    case TempResult::CreateFailed:
        throw EFCreateError(Format("Impossible de créer le fichier %s", fileName.c_str()));
    case TempResult::WriteFailed:
        throw EWriteError(Format("Impossible d'écrire le fichier %s", fileName.c_str()));
    }
    if (::rename(tempName.c_str(), target.path.c_str()) != 0) {
        ::unlink(tempName.c_str());
        throw EWriteError(Format("Impossible d'écrire le fichier %s", fileName.c_str()));
    }
    // The lock goes only now that the temporary name is gone.
    temp.close();
    syncFolder(folder);
}
