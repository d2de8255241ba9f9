// Whole-file saves keep what the user set on the file they replace, and
// clean up after saves that were killed.
#include "TestSupport.h"
#include "platform/Streams.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string contents(const std::string& path) {
    auto bytes = ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

void save(const std::string& path, const std::string& text) {
    WriteFileAtomic(path, text.data(), text.size());
}

mode_t modeOf(const std::string& path) {
    struct stat st;
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

QStringList entries(const QTemporaryDir& dir) {
    return QDir(dir.path())
        .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// A folder that takes no new file while its files stay writable to
// everyone. Root writes in any folder, so a test run by root saves as the
// unprivileged user there (its effective ids only, given back when done).
class TFolderClosed {
public:
    explicit TFolderClosed(const QTemporaryDir& dir, bool asOutsider = true) : folder_(dir.path()) {
        for (const QString& name : QDir(folder_).entryList(QDir::Files))
            EXPECT_EQ(::chmod(QDir(folder_).filePath(name).toUtf8().constData(), 0666), 0);
        EXPECT_EQ(::chmod(folder_.toUtf8().constData(), 0555), 0);
        if (asOutsider && ::geteuid() == 0) {
            EXPECT_EQ(::setegid(kNobody), 0);
            EXPECT_EQ(::seteuid(kNobody), 0);
            outsider_ = true;
        }
    }
    ~TFolderClosed() { reopen(); }
    // For a child process: the same user for good.
    void becomeOutsider() const {
        if (::getuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) ::_exit(1);
    }
    void reopen() {
        if (outsider_) {
            EXPECT_EQ(::seteuid(0), 0);
            EXPECT_EQ(::setegid(0), 0);
            outsider_ = false;
        }
        ::chmod(folder_.toUtf8().constData(), 0700);
    }

private:
    static constexpr uid_t kNobody = 65534;
    QString folder_;
    bool outsider_ = false;
};

} // namespace

TEST(WriteFileAtomic, KeepsThePermissionsOfTheFileItReplaces) {
    QTemporaryDir dir;
    for (mode_t mode : {0600, 0640, 0755, 0444}) {
        const std::string path = dir.filePath(QString("doc%1.pgo").arg(mode, 0, 8)).toStdString();
        save(path, "old");
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        save(path, "new contents");
        EXPECT_EQ(contents(path), "new contents");
        EXPECT_EQ(modeOf(path), mode) << std::oct << mode;
    }
    // A new file gets what the process's mask leaves of 0666.
    const mode_t mask = ::umask(022);
    const std::string fresh = dir.filePath("fresh.pgo").toStdString();
    save(fresh, "x");
    ::umask(mask);
    EXPECT_EQ(modeOf(fresh), 0644u);
}

TEST(WriteFileAtomic, WritesThroughASymbolicLinkToItsTarget) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("real"));
    const std::string target = dir.filePath("real/doc.pgo").toStdString();
    save(target, "old");
    ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
    // A relative link, and a link to that link.
    const std::string link = dir.filePath("link.pgo").toStdString();
    const std::string second = dir.filePath("second.pgo").toStdString();
    ASSERT_EQ(::symlink("real/doc.pgo", link.c_str()), 0);
    ASSERT_EQ(::symlink(link.c_str(), second.c_str()), 0);

    save(second, "through two links");
    struct stat st;
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(::lstat(second.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(contents(target), "through two links");
    EXPECT_EQ(modeOf(target), 0600u);
    EXPECT_EQ(QDir(dir.filePath("real")).entryList(QDir::Files), QStringList{"doc.pgo"});

    // A dangling link gets its target created.
    const std::string dangling = dir.filePath("dangling.pgo").toStdString();
    ASSERT_EQ(::symlink("real/new.pgo", dangling.c_str()), 0);
    save(dangling, "created");
    EXPECT_EQ(contents(dir.filePath("real/new.pgo").toStdString()), "created");
    ASSERT_EQ(::lstat(dangling.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));

    // A loop of links is an error, and the links stay.
    const std::string a = dir.filePath("a.pgo").toStdString();
    const std::string b = dir.filePath("b.pgo").toStdString();
    ASSERT_EQ(::symlink("b.pgo", a.c_str()), 0);
    ASSERT_EQ(::symlink("a.pgo", b.c_str()), 0);
    EXPECT_THROW(save(a, "loop"), EFCreateError);
    ASSERT_EQ(::lstat(a.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

// A hard-linked file is replaced like any other: the saved name gets the new
// contents, the other names keep the old ones.
TEST(WriteFileAtomic, ReplacesAHardLinkedFileUnderItsNameOnly) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("doc.pgo").toStdString();
    const std::string other = dir.filePath("other.pgo").toStdString();
    save(path, "a longer old text");
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    ASSERT_EQ(::link(path.c_str(), other.c_str()), 0);
    save(path, "short");
    EXPECT_EQ(contents(path), "short");
    EXPECT_EQ(contents(other), "a longer old text");
    EXPECT_EQ(modeOf(path), 0640u);
    save(other, "");
    EXPECT_EQ(contents(other), "");
    EXPECT_EQ(contents(path), "short");
    EXPECT_EQ(entries(dir), (QStringList{"doc.pgo", "other.pgo"}));
}

TEST(WriteFileAtomic, RemovesTemporaryFilesOfKilledSavesButNotOfRunningOnes) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("doc.pgo").toStdString();
    save(path, "old");
    auto make = [&](const char* name) {
        const std::string p = dir.filePath(name).toStdString();
        int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        EXPECT_GE(fd, 0) << name;
        EXPECT_EQ(::write(fd, "half", 4), 4);
        return fd;
    };
    ::close(make("doc.pgo.tmp-Ab12Cd"));
    ::close(make("doc.pgo.tmp-zzzzzz"));
    // A save still writing holds its temporary file locked.
    const int running = make("doc.pgo.tmp-RUNNIN");
    ASSERT_EQ(::flock(running, LOCK_EX), 0);
    // Not this document's pattern.
    ::close(make("doc.pgo.tmp-toolong"));
    ::close(make("doc.pgo.tmp-short"));
    ::close(make("other.pgo.tmp-Ab12Cd"));
    ASSERT_TRUE(QDir(dir.path()).mkdir("doc.pgo.tmp-Folder"));

    save(path, "new");
    EXPECT_EQ(contents(path), "new");
    EXPECT_EQ(entries(dir),
              (QStringList{"doc.pgo", "doc.pgo.tmp-Folder", "doc.pgo.tmp-RUNNIN",
                           "doc.pgo.tmp-short", "doc.pgo.tmp-toolong", "other.pgo.tmp-Ab12Cd"}));
    ::close(running);
    save(path, "again");
    EXPECT_FALSE(entries(dir).contains("doc.pgo.tmp-RUNNIN"));
}

TEST(WriteFileAtomic, SavesANameAtTheFileSystemLimitAtomically) {
    QTemporaryDir dir;
    // 255 bytes, ending in a two-byte character where the temporary name
    // has to cut it.
    std::string name(240, 'n');
    name += "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9.pgo";
    name.insert(0, 255 - name.size(), 'p');
    ASSERT_EQ(name.size(), 255u);
    const std::string path = dir.filePath(QString::fromStdString(name)).toStdString();
    save(path, "first");
    save(path, "second");
    EXPECT_EQ(contents(path), "second");
    EXPECT_EQ(entries(dir).size(), 1);
}

// A folder that takes no new file cannot take the new contents beside the
// old ones: the save is refused, also over a writable file, and the file
// stays whole.
TEST(WriteFileAtomic, InAFolderThatTakesNoNewFileSaysWhyAndKeepsTheFile) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("doc.pgo").toStdString();
    save(path, "old contents");
    TFolderClosed closed(dir);
    const std::string fresh = dir.filePath("fresh.pgo").toStdString();
    for (const std::string& name : {path, fresh})
        EXPECT_EQ(MessageOf([&] { save(name, "new"); }),
                  "Impossible de créer le fichier " + name + " : le dossier " +
                      dir.path().toStdString() + " n'est pas accessible en écriture");
    closed.reopen();
    EXPECT_EQ(contents(path), "old contents");
    EXPECT_EQ(entries(dir), QStringList{"doc.pgo"});
}

// Killed in the middle of saves, again and again: the document under its
// name is always a whole one, and no temporary file outlives the next save.
TEST(WriteFileAtomic, AKilledSaveLeavesNothingOnceTheNextSaveRan) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("doc.pgo").toStdString();
    const std::string big(16 << 20, 'x');
    save(path, "first");
    for (int round = 0; round < 5; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (;;)
                WriteFileAtomic(path, big.data(), big.size());
        }
        ::usleep(20000 + 15000 * round);
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        const std::string now = contents(path);
        EXPECT_TRUE(now == "first" || now == big) << now.size();
    }
    save(path, "after");
    EXPECT_EQ(contents(path), "after");
    EXPECT_EQ(entries(dir), QStringList{"doc.pgo"});
}

// The saves that once rewrote the file itself: over a name with a second
// hard link, and over a writable file in a folder that takes no new file.
// A child saves two large pages in turn until it is killed, at moments
// spread over whole saves; each name then holds one whole page.
TEST(WriteFileAtomic, AKilledSaveOfAHardLinkedOrClosedFolderFileLeavesItWhole) {
    const std::string pageA(8 << 20, 'a'), pageB(8 << 20, 'b');
    for (const bool linked : {true, false}) {
        SCOPED_TRACE(linked ? "hard-linked" : "closed folder");
        QTemporaryDir dir;
        const std::string path = dir.filePath("doc.pgo").toStdString();
        const std::string other = dir.filePath("other.pgo").toStdString();
        save(path, "first");
        if (linked) ASSERT_EQ(::link(path.c_str(), other.c_str()), 0);
        std::unique_ptr<TFolderClosed> closed;
        if (!linked) closed = std::make_unique<TFolderClosed>(dir, false);
        for (int round = 0; round < 12; ++round) {
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                if (closed) closed->becomeOutsider();
                for (bool a = true;; a = !a) {
                    try {
                        WriteFileAtomic(path, a ? pageA.data() : pageB.data(), pageA.size());
                    } catch (const Exception&) {
                    }
                }
            }
            ::usleep(useconds_t(3000 + 9000 * round));
            ::kill(child, SIGKILL);
            int status = 0;
            ::waitpid(child, &status, 0);
            // Sizes only: a torn page is megabytes of text.
            const std::string now = contents(path);
            if (linked) {
                EXPECT_TRUE(now == "first" || now == pageA || now == pageB) << now.size();
                EXPECT_TRUE(contents(other) == "first") << contents(other).size();
            } else {
                EXPECT_TRUE(now == "first") << now.size();
            }
        }
        if (closed) closed->reopen();
        save(path, "after");
        EXPECT_EQ(contents(path), "after");
        EXPECT_EQ(entries(dir), linked ? (QStringList{"doc.pgo", "other.pgo"})
                                       : QStringList{"doc.pgo"});
    }
}
