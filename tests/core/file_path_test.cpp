/*
 * Checks how FilePathFind turns relative group paths into complete ones and back, measured from
 * the file given to SetSourcePath, which has to be set first. One test covers both directions and
 * the messages for a target on another drive, one the helpers that cut paths into pieces, and one
 * results too long for their buffers. Expected paths use backslashes, except where a POSIX source
 * keeps its own slashes.
 */
#include "core_test_support.h"

#include "FilePathFind.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace coretest;

TEST(FilePathFind, CompleteAndRelativePathsAgainstAGroupFile) {
    EngineScope scope;
    MessageRecorder messages;
    FilePathFind f;
    // The source names a file; its folder, C:\proj\groups, is the base of every result below.
    f.SetSourcePath("C:\\proj\\groups\\main.cgr");
    struct Case {
        const char* relative;
        const char* complete;
    };
    // Each ".." takes one folder off the base, so two of them leave "C:". A leading backslash
    // starts at the drive root instead.
    for (const Case& c : {Case{"..\\lib\\x.cgr", "C:\\proj\\lib\\x.cgr"}, Case{".\\sub\\x.cgr", "C:\\proj\\groups\\sub\\x.cgr"},
                          Case{"x.cgr", "C:\\proj\\groups\\x.cgr"}, Case{"\\x.cgr", "C:\\x.cgr"},
                          Case{"..\\..\\top.cgr", "C:\\top.cgr"}})
        EXPECT_STREQ(f.GetCompleteFilePath(c.relative), c.complete) << c.relative;
    // The way back. Folder names match without regard to case, so PROJ counts as proj, while the
    // result keeps the target's own spelling, as in Lib.
    for (const Case& c : {Case{".\\sub\\x.cgr", "C:\\proj\\groups\\sub\\x.cgr"}, Case{"..\\lib\\x.cgr", "C:\\proj\\lib\\x.cgr"},
                          Case{".\\y.cgr", "C:\\proj\\groups\\y.cgr"}, Case{"..\\Lib\\x.cgr", "C:\\PROJ\\Lib\\x.cgr"},
                          Case{"..\\..\\other\\x.cgr", "C:\\other\\x.cgr"}})
        EXPECT_STREQ(f.GetValidRelativeDir(c.complete), c.relative) << c.complete;
    EXPECT_TRUE(messages.messages.empty());

    const char* otherDrive = "D:\\x.cgr";
    // Compares addresses, not text: with no common drive the caller gets its own pointer back.
    EXPECT_EQ(f.GetValidRelativeDir(otherDrive), otherDrive);
    EXPECT_EQ(messages.Texts(), (std::vector<std::string>{"orgFile :  D:\\x.cgr", "sourcePath_ :  C:\\proj\\groups\\main.cgr",
                                                         "Autoload group is on different drive"}));
    messages.Clear();
    f.GetValidRelativeDir("c:\\proj\\x.cgr");  // drive letters compare with case
    EXPECT_EQ(messages.messages.size(), 3u);

    EXPECT_STREQ(f.GetCorrectFilePath("D:\\abs.cgr"), "D:\\abs.cgr");
    EXPECT_STREQ(f.GetCorrectFilePath("\\\\server\\share\\x.cgr"), "\\\\server\\share\\x.cgr");
    EXPECT_STREQ(f.GetCorrectFilePath("sub\\x.cgr"), "C:\\proj\\groups\\sub\\x.cgr");
}

TEST(FilePathFind, PieceOperations) {
    FilePathFind f;
    char buffer[FilePathFind::bufferSize];
    struct Case {
        const char* in;
        const char* out;
    };
    // Doubled separators shrink to one except at the start, where they mark a network path; a
    // leading ".\" is replaced by the given folder.
    for (const Case& c : {Case{"C:\\a\\\\b.cgr", "C:\\a\\b.cgr"}, Case{"C:/a/b.cgr", "C:\\a\\b.cgr"},
                          Case{"\\\\server\\share\\x.cgr", "\\\\server\\share\\x.cgr"},
                          Case{".\\groups\\a.cgr", "C:\\work\\groups\\a.cgr"}}) {
        // The call edits the text in place, so the literal is first copied into a writable buffer.
        std::strcpy(buffer, c.in);
        f.CreateValidFilePath(buffer, "C:\\work");
        EXPECT_STREQ(buffer, c.out) << c.in;
    }
    std::strcpy(buffer, "dir/file.cgr");
    EXPECT_STREQ(f.GetFileName(buffer), "file.cgr");
    std::strcpy(buffer, "/file.cgr");
    // A separator at index 0 is not taken as the end of a folder, so the text comes back whole.
    EXPECT_STREQ(f.GetFileName(buffer), "/file.cgr");
    std::strcpy(buffer, "C:\\a\\b\\c.cgr");
    EXPECT_STREQ(f.GetFilePath(buffer), "C:\\a\\b");
    // Counts a and b, but neither the drive nor the file. GetDirName numbers them from 0, which
    // makes index 2 the first one without a result.
    EXPECT_EQ(f.GetDirCount("C:\\a\\b\\c.cgr"), 2);
    EXPECT_EQ(f.GetDirCount(nullptr), 0);
    EXPECT_STREQ(f.GetDirName(buffer, "C:\\a\\b\\c.cgr", 1), "b");
    EXPECT_EQ(f.GetDirName(buffer, "C:\\a\\b\\c.cgr", 2), nullptr);
    // Leading "..\" steps count as negative numbers, and the folders behind them are counted
    // separately: here -2 and 1.
    EXPECT_EQ(f.GetBackDirCount("..\\..\\x\\y.cgr"), -2);
    EXPECT_EQ(f.GetDirCountFromBackDir("..\\..\\x\\y.cgr"), 1);
    EXPECT_STREQ(f.GetDirNameFromBackDir(buffer, "..\\x\\y.cgr", 0), "x");
    EXPECT_TRUE(f.CheckValidDrive("C:\\a", "C:\\b"));
    // Two paths without a drive letter do not count as being on the same drive.
    EXPECT_FALSE(f.CheckValidDrive(".\\a", ".\\b"));

    // An absolute POSIX path is its own root.
    f.SetSourcePath("/proj/groups/main.cgr");
    EXPECT_STREQ(f.GetCompleteFilePath("..\\lib\\x.cgr"), "/proj\\lib\\x.cgr");
    EXPECT_STREQ(f.GetValidRelativeDir("/proj/groups/sub/x.cgr"), ".\\sub\\x.cgr");
    EXPECT_STREQ(f.GetCorrectFilePath("/abs/x.cgr"), "/abs/x.cgr");
}

// Results that would not fit their buffer are refused whole, never cut or written past the end.
TEST(FilePathFind, OverlongPathsGiveNoResult) {
    EngineScope scope;
    MessageRecorder messages;
    const std::string dir(60, 'd');
    std::string deep = "C:";  // 5 directories of 60 characters: 306 characters with the file
    for (int i = 0; i < 5; ++i) deep += "\\" + dir;
    deep += "\\x.cgr";
    std::string backs;
    for (int i = 0; i < 140; ++i) backs += "..\\";  // 420 characters of "..\" groups
    const std::string longName(FilePathFind::bufferSize, 'n');

    FilePathFind f;
    f.SetSourcePath("C:\\proj\\main.cgr");
    struct Case {
        std::string path;
        bool fits;
    };
    // The paths overflow by different routes: below the source folder, without a prefix, by the
    // steps up, and by the name alone. The one that fits resolves to 2 + 3 * 61 + 6 = 191
    // characters.
    for (const Case& c : {Case{"." + deep.substr(2), false}, Case{deep.substr(3), false}, Case{backs + "x.cgr", false},
                          Case{"..\\" + dir + "\\" + dir + "\\" + dir + "\\x.cgr", true},
                          Case{"..\\" + dir + "\\" + dir + "\\" + dir + "\\" + dir + "\\" + dir + "\\x.cgr", false},
                          Case{longName, false}, Case{"sub\\" + longName, false}}) {
        const char* complete = f.GetCompleteFilePath(c.path.c_str());
        EXPECT_EQ(complete != nullptr, c.fits) << c.path.size();
        if (complete) {
            // Strictly less, because the terminating zero needs a place too.
            EXPECT_LT(std::strlen(complete), (size_t)FilePathFind::completeSize);
        }
    }
    for (const Case& c : {Case{deep, false}, Case{"C:\\proj\\" + std::string(250, 'f'), true},
                          Case{"C:\\proj\\" + longName, false}, Case{"C:" + backs, false}}) {
        const char* relative = f.GetValidRelativeDir(c.path.c_str());
        EXPECT_EQ(relative != nullptr, c.fits) << c.path.size();
    }

    // A deep source, and a target high above it: the "..\" groups alone overflow the result.
    std::string deepSource = "C:";
    // The source is 120 folders deep, so reaching the drive root takes 120 * 3 = 360 characters of
    // steps up. A file in the same folder needs none, and its short result still fits.
    for (int i = 0; i < 120; ++i) deepSource += "\\a";
    f.SetSourcePath((deepSource + "\\main.cgr").c_str());
    EXPECT_EQ(f.GetValidRelativeDir("C:\\x.cgr"), nullptr);
    EXPECT_STREQ(f.GetValidRelativeDir((deepSource + "\\x.cgr").c_str()), ".\\x.cgr");

    // An overlong source resolves nothing against a cut-off folder.
    f.SetSourcePath((deep + deep).c_str());
    const char* complete = f.GetCompleteFilePath(".\\x.cgr");
    // Either no result or one without the long folder name is accepted; a path built on part of
    // the source would contain it.
    EXPECT_TRUE(complete == nullptr || std::string(complete).find(dir) == std::string::npos);

    // In-place operations on callers' buffers of bufferSize.
    char buffer[FilePathFind::bufferSize];
    std::strcpy(buffer, ".\\x.cgr");
    f.CreateValidFilePath(buffer, std::string(FilePathFind::bufferSize, 'b').c_str());
    // A refused result empties the caller's buffer, so no half-built path can be mistaken for one.
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(f.GetDirName(buffer, ("C:\\" + longName + "\\x.cgr").c_str(), 0), nullptr);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(f.GetDirNameFromBackDir(buffer, ("..\\" + longName + "\\x.cgr").c_str(), 0), nullptr);
    // Counting builds no text, so paths too long for the buffers are still counted in full.
    EXPECT_EQ(f.GetDirCount(deep.c_str()), 5);
    EXPECT_EQ(f.GetBackDirCount((backs + "x").c_str()), -140);
}
