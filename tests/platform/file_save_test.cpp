// Whole-file saves keep what the user set on the file they replace, and
// clean up after saves that were killed.
#include "TestSupport.h"
#include "platform/Streams.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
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

TEST(WriteFileAtomic, KeepsTheOtherNamesOfAHardLinkedFile) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("doc.pgo").toStdString();
    const std::string other = dir.filePath("other.pgo").toStdString();
    save(path, "a longer old text");
    ASSERT_EQ(::link(path.c_str(), other.c_str()), 0);
    save(path, "short");
    EXPECT_EQ(contents(other), "short");
    save(other, "");
    EXPECT_EQ(contents(path), "");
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

TEST(WriteFileAtomic, InAFolderThatTakesNoNewFileRewritesTheFileOrSaysWhy) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes in any folder";
    QTemporaryDir dir;
    const std::string path = dir.filePath("doc.pgo").toStdString();
    save(path, "old contents");
    ASSERT_EQ(::chmod(dir.path().toUtf8().constData(), 0555), 0);
    save(path, "new");
    EXPECT_EQ(contents(path), "new");
    const std::string fresh = dir.filePath("fresh.pgo").toStdString();
    EXPECT_EQ(MessageOf([&] { save(fresh, "x"); }),
              "Impossible de créer le fichier " + fresh + " : le dossier " +
                  dir.path().toStdString() + " n'est pas accessible en écriture");
    ::chmod(dir.path().toUtf8().constData(), 0700);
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
