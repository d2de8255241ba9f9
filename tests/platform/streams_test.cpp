/*
 * Checks the stream classes: reading, writing and seeking in memory, opening and creating files
 * with French error messages, and replacing a file whole through a temporary one.
 */
#include "platform/Streams.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(MemoryStream, ReadsWritesSeeksAndRaisesWhenShort) {
    TMemoryStream m;
    m.WriteBuffer("abcdef", 6);
    EXPECT_EQ(m.Size(), 6);
    m.SetPosition(2);
    char buf[4] = {};
    m.ReadBuffer(buf, 3);
    EXPECT_EQ(std::string(buf, 3), "cde");
    // Position is 5 of 6, so only one byte comes back; ReadBuffer then throws because no byte is
    // left.
    EXPECT_EQ(m.Read(buf, 4), 1);
    EXPECT_THROW(m.ReadBuffer(buf, 1), EReadError);
    m.Seek(-2, soEnd);
    // Seek(-2, soEnd) puts the position at 4, so XYZ overwrites ef and grows the stream to 7
    // bytes.
    m.WriteBuffer("XYZ", 3);
    EXPECT_EQ(std::string(m.Bytes().begin(), m.Bytes().end()), "abcdXYZ");
}

TEST(FileStream, RoundTripsAndNamesTheFileInFrenchErrors) {
    QTemporaryDir dir;
    std::string path = dir.filePath("a.bin").toStdString();
    {
        TFileStream f(path, fmCreate);
        f.WriteBuffer("hello", 5);
    }
    EXPECT_EQ(ReadFileBytes(path).size(), 5u);
    EXPECT_TRUE(FileExists(path));
    std::string missing = dir.filePath("none.bin").toStdString();
    try {
        TFileStream f(missing, fmOpenRead);
        FAIL();
    } catch (const EFOpenError& e) {
        EXPECT_EQ(e.Message, "Impossible d'ouvrir le fichier " + missing);
    }
    EXPECT_THROW(TFileStream(dir.filePath("no/such/dir.bin").toStdString(), fmCreate),
                 EFCreateError);
}

TEST(WriteFileAtomic, ReplacesWholeOrLeavesThePreviousFile) {
    QTemporaryDir dir;
    std::string path = dir.filePath("doc.pgo").toStdString();
    WriteFileAtomic(path, "first", 5);
    WriteFileAtomic(path, "second!", 7);
    auto bytes = ReadFileBytes(path);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "second!");
    // A folder that cannot take the temporary file: the error says so and
    // nothing is left half-written.
    EXPECT_THROW(WriteFileAtomic(dir.filePath("missing/doc.pgo").toStdString(), "x", 1),
                 EStreamError);
    // Only doc.pgo is left, because the failed write added no file.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
}
