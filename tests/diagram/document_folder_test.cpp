// Pages written by hand in tests/documents/ and the page templates of
// resources/planches/: each *.dgr file is loaded into a fresh canvas and
// saved again, and must come back byte for byte. A new file is a new case.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "DiagramFixtures.h"
#include "diagram/DiagramUndo.h"
#include "platform/ComponentStreams.h"
#include "platform/Streams.h"

namespace {

namespace fs = std::filesystem;

const fs::path& SourceDir() {
    static const fs::path folder = fs::path(GRIMASKA_SOURCE_DIR);
    return folder;
}

// The pages of tests/documents and the page templates the editor ships, as
// paths from the source folder without their extension.
std::vector<std::string> Documents() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(SourceDir() / "tests" / "documents"))
        if (entry.path().extension() == ".dgr")
            names.push_back("tests/documents/" + entry.path().stem().string());
    for (const auto& entry :
         fs::recursive_directory_iterator(SourceDir() / "resources" / "planches"))
        if (entry.path().extension() == ".dgr")
            names.push_back(
                fs::relative(entry.path(), SourceDir()).replace_extension().generic_string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// "line N" and both lines, for the first line where the two differ.
std::string FirstDifference(const std::string& expected, const std::string& actual) {
    std::istringstream e(expected), a(actual);
    std::string le, la;
    for (int line = 1;; ++line) {
        const bool moreE = bool(std::getline(e, le)), moreA = bool(std::getline(a, la));
        if (!moreE && !moreA) return "the same lines, other bytes";
        if (le != la || moreE != moreA)
            return "line " + std::to_string(line) + "\n  expected: " + (moreE ? le : "(end)") +
                   "\n  saved:    " + (moreA ? la : "(end)");
    }
}

class DocumentFolder : public testing::TestWithParam<std::string> {};

} // namespace

TEST_P(DocumentFolder, ResavesByteForByte) {
    const fs::path source = SourceDir() / (GetParam() + ".dgr");
    const std::string original = ReadAll(source);
    ASSERT_FALSE(original.empty()) << source;

    TTestForm form;
    form.diagram->LoadFromFile(source.string());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const fs::path saved = fs::path(dir.path().toStdString()) / "saved.dgr";
    form.diagram->SaveToFile(saved.string());
    const std::string again = ReadAll(saved);
    EXPECT_TRUE(again == original) << source.filename() << ": " << FirstDifference(original, again);
}

// The undo history's first entry after loading is the page in binary form:
// turned back into text it is the file itself.
TEST_P(DocumentFolder, UndoSnapshotHoldsTheDocumentByteForByte) {
    const fs::path source = SourceDir() / (GetParam() + ".dgr");
    const std::string original = ReadAll(source);
    TTestForm form;
    form.diagram->LoadFromFile(source.string());
    TDiagramUndoStack& stack = *form.diagram->UndoStack();
    ASSERT_EQ(stack.Count(), 1);
    TMemoryStream& snapshot = stack.Item(0)->Snapshot();
    // Left where a write leaves a stream: at its end.
    EXPECT_EQ(snapshot.Position(), snapshot.Size());
    snapshot.SetPosition(0);
    TMemoryStream text;
    ObjectBinaryToText(snapshot, text);
    const std::string again(text.Bytes().begin(), text.Bytes().end());
    EXPECT_TRUE(again == original) << source.filename() << ": " << FirstDifference(original, again);
    // Written after what a stream already holds, the snapshot follows it.
    TMemoryStream after;
    after.WriteBuffer("head", 4);
    form.diagram->SaveToStream(after, false);
    const TBytes& bytes = snapshot.Bytes();
    ASSERT_EQ(after.Size(), int64_t(4 + bytes.size()));
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), after.Bytes().begin() + 4));
    EXPECT_EQ(after.Position(), after.Size());
}

INSTANTIATE_TEST_SUITE_P(Documents, DocumentFolder, testing::ValuesIn(Documents()),
                         [](const testing::TestParamInfo<std::string>& info) {
                             std::string name = info.param;
                             const std::string documents = "tests/documents/";
                             if (name.starts_with(documents)) name.erase(0, documents.size());
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });
