// The generators of resources/ run into a scratch folder and write again,
// byte for byte, what is committed: a change to a generator that would
// change a resource shows here, and so does a resource edited by hand or
// left behind by a generator that no longer writes it.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

const QString kResources = QStringLiteral(GRIMASKA_SOURCE_DIR "/resources");
const QString kGlyphs = QStringLiteral(GRIMASKA_SOURCE_DIR "/comic_editor/pictures");

// The files under root, by their path relative to it.
std::set<QString> filesUnder(const QString& root) {
    std::set<QString> files;
    const QDir base(root);
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.insert(base.relativeFilePath(it.next()));
    return files;
}

QByteArray contents(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs program with arguments; its output, should it fail, in the message.
::testing::AssertionResult runs(const QString& program, const QStringList& arguments) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    if (!p.waitForFinished(600000))
        return ::testing::AssertionFailure() << program.toStdString() << " did not end";
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return ::testing::AssertionFailure() << program.toStdString() << " failed:\n"
                                             << p.readAll().toStdString();
    return ::testing::AssertionSuccess();
}

// Every file the generator wrote under scratch is the committed one, and
// every committed file of the folders it writes was written.
void expectSameAsCommitted(const QString& scratch, const QString& committedRoot,
                           const std::set<QString>& folders) {
    const std::set<QString> written = filesUnder(scratch);
    ASSERT_FALSE(written.empty());
    int differing = 0;
    for (const QString& file : written) {
        const QByteArray committed = contents(committedRoot + "/" + file);
        if (committed.isEmpty()) {
            ADD_FAILURE() << file.toStdString() << " is written but not committed";
        } else if (contents(scratch + "/" + file) != committed) {
            ADD_FAILURE() << file.toStdString() << " differs from the committed file";
            ++differing;
        }
    }
    EXPECT_EQ(differing, 0) << "of " << written.size() << " files written";
    for (const QString& folder : folders)
        for (const QString& file : filesUnder(committedRoot + "/" + folder))
            EXPECT_TRUE(written.contains(folder + "/" + file))
                << folder.toStdString() << "/" << file.toStdString()
                << " is committed but no longer written";
}

// The top-level folders under root.
std::set<QString> foldersUnder(const QString& root) {
    std::set<QString> folders;
    for (const QString& f : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        folders.insert(f);
    return folders;
}

} // namespace

TEST(GeneratedResources, TheClipArtToolWritesTheCommittedClipArt) {
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    ASSERT_TRUE(runs(QStringLiteral(CLIPART_TOOL), {scratch.path()}));
    const std::set<QString> folders = foldersUnder(scratch.path());
    // The five bubble galleries.
    EXPECT_EQ(folders.size(), 5u);
    expectSameAsCommitted(scratch.path(), kResources, folders);
}

// The page templates, their ribbon pictures drawn from the files written,
// and the info panel's glyphs.
TEST(GeneratedResources, TheTemplateToolWritesTheCommittedTemplatesAndGlyphs) {
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString resources = scratch.filePath("resources"), glyphs = scratch.filePath("glyphs");
    ASSERT_TRUE(runs(QStringLiteral(TEMPLATES_TOOL), {resources, glyphs}));
    EXPECT_EQ(foldersUnder(resources), std::set<QString>{"planches"});
    expectSameAsCommitted(resources, kResources, {"planches"});
    // The glyphs stand among other pictures: only those written are compared.
    expectSameAsCommitted(glyphs, kGlyphs, {});
}
