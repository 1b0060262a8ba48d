#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "../common/platform.h"
#include "test_support.h"

namespace {

TEST(GetFileSize, MeasuresPastFourGibibytesAndRewinds)
{
    TempDir dir;
    for (long long size : {0LL, 1LL, 8192LL, (1LL << 32) + 8192, (1LL << 33) + 1}) {
        dir.write("f", Bytes{7});
        ASSERT_EQ(0, truncate(dir.file("f").c_str(), size));
        FILE *file = openInputFile(dir.file("f").c_str());
        ASSERT_NE(nullptr, file);
        EXPECT_EQ(static_cast<uint64_t>(size), getFileSize(file));
        if (size > 0) {
            EXPECT_EQ(7, std::fgetc(file)) << "the next read starts at the first byte";
        }
        closeInputFile(file);
    }
}

TEST(OpenInputFile, RefusesFoldersAndMissingFiles)
{
    TempDir dir;
    EXPECT_EQ(nullptr, openInputFile(dir.path().c_str()));
    EXPECT_EQ(nullptr, openInputFile(dir.file("missing").c_str()));
}

TEST(ReadExactly, FailsOnAShortFile)
{
    TempDir dir;
    dir.write("f", Bytes(10, 1));
    FILE *file = openInputFile(dir.file("f").c_str());
    ASSERT_NE(nullptr, file);
    uint8_t buffer[11];
    EXPECT_FALSE(readExactly(file, buffer, 11));
    closeInputFile(file);
}

TEST(WriteAllOrNothing, FollowsLinkChainsAndCreatesThroughADanglingLink)
{
    TempDir dir;
    ASSERT_EQ(0, mkdir(dir.file("a").c_str(), 0755));
    ASSERT_EQ(0, mkdir(dir.file("b").c_str(), 0755));
    // first -> a/second -> ../b/target (absent)
    ASSERT_EQ(0, symlink("a/second", dir.file("first").c_str()));
    ASSERT_EQ(0, symlink("../b/target", dir.file("a/second").c_str()));

    const Bytes data = patternBytes(100, 5);
    EXPECT_TRUE(writeAllOrNothing({}, {{dir.file("first"), data}}).ok());

    EXPECT_TRUE(dir.read("b/target") == data);
    EXPECT_EQ((std::vector<std::string>{"second"}), folderEntries(dir.file("a")));
    EXPECT_EQ((std::vector<std::string>{"target"}), folderEntries(dir.file("b")));
}

TEST(WriteAllOrNothing, LinkLoopIsACreateFailureWithItsCause)
{
    TempDir dir;
    ASSERT_EQ(0, symlink("loop", dir.file("loop").c_str()));
    const WriteResult result = writeAllOrNothing({}, {{dir.file("loop"), Bytes{1}}});
    EXPECT_EQ(WriteStatus::createFailed, result.status);
    EXPECT_EQ("Too many levels of symbolic links", describeSystemError(result.systemError));
}

} // namespace
