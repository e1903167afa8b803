/*
 * Exercises the Win32 file calls on real files in a temporary directory, checking return values,
 * last-error codes and the bytes left on disk. Handles come from Open, and content is read back
 * through TempDir after the handle is closed. The last error is a single value that later calls
 * may overwrite, so it is read straight after the call under test.
 */
#include <tessark_test_support.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

using tessark::test::TempDir;

namespace {
// Share mode 0 asks for exclusive use, so the tests close one handle before they open the same
// file again.
HANDLE Open(const std::string& path, DWORD access, DWORD creation) {
    return CreateFileA(path.c_str(), access, 0, nullptr, creation, FILE_ATTRIBUTE_NORMAL, nullptr);
}
}  // namespace

// Each row starts from a known state, with the file absent or holding "old". ERROR_ALREADY_EXISTS
// comes with a valid handle for the two ALWAYS modes: it reports that the file was there, not a
// failure. CREATE_NEW on an existing file must leave "old" intact.
TEST(Files, CreationModes) {
    TempDir dir;
    std::string path = dir.File("f.bin");
    struct Step {
        DWORD creation;
        bool exists;      // before the call
        bool ok;
        DWORD error;      // GetLastError after it
        const char* content;  // afterwards
    } steps[] = {
        {OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
        {TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
        {CREATE_NEW, false, true, ERROR_SUCCESS, ""},
        {CREATE_NEW, true, false, ERROR_FILE_EXISTS, "old"},
        {OPEN_EXISTING, true, true, ERROR_SUCCESS, "old"},
        {OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, "old"},
        {CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, ""},
        {TRUNCATE_EXISTING, true, true, ERROR_SUCCESS, ""},
        {OPEN_ALWAYS, false, true, ERROR_SUCCESS, ""},
        {CREATE_ALWAYS, false, true, ERROR_SUCCESS, ""},
    };
    for (const Step& s : steps) {
        // Deleting a missing file sets an error itself, so the rows expecting ERROR_SUCCESS also
        // prove that CreateFileA resets the last error when it succeeds.
        DeleteFileA(path.c_str());
        if (s.exists) dir.Write("f.bin", "old");
        HANDLE h = Open(path, GENERIC_READ | GENERIC_WRITE, s.creation);
        DWORD error = GetLastError();
        EXPECT_EQ(h != INVALID_HANDLE_VALUE, s.ok) << "mode " << s.creation << " exists " << s.exists;
        EXPECT_EQ(error, s.error) << "mode " << s.creation << " exists " << s.exists;
        if (h != INVALID_HANDLE_VALUE) {
            EXPECT_TRUE(CloseHandle(h));
        }
        // A null content marks the rows that leave no file to read.
        if (s.content != nullptr) {
            EXPECT_EQ(TempDir::Read(path), s.content);
        }
    }
    // A missing parent directory is told apart from a missing file, which gives
    // ERROR_FILE_NOT_FOUND in the table.
    EXPECT_EQ(Open(dir.File("no\\such\\dir.txt"), GENERIC_WRITE, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(Open(dir.Path(), GENERIC_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);  // a directory
}

TEST(Files, ReadWriteSeekAndSize) {
    TempDir dir;
    std::string path = dir.File("log.txt");
    HANDLE h = Open(path, GENERIC_WRITE, CREATE_ALWAYS);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(h, "hello world", 11, &n, nullptr));
    EXPECT_EQ(n, 11u);
    char buffer[32];
    EXPECT_FALSE(ReadFile(h, buffer, 4, &n, nullptr));  // opened for writing only
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);

    // The position is traced from here: the end is 11, three more bytes make 14, and "W" at 6
    // moves it to 7. Going back 2 gives 5, and going back 10 from there would be -5, which is
    // refused.
    EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_END), 11u);
    ASSERT_TRUE(WriteFile(h, "!\r\n", 3, &n, nullptr));
    EXPECT_EQ(SetFilePointer(h, 6, nullptr, FILE_BEGIN), 6u);
    ASSERT_TRUE(WriteFile(h, "W", 1, &n, nullptr));
    EXPECT_EQ(SetFilePointer(h, -2, nullptr, FILE_CURRENT), 5u);
    EXPECT_EQ(SetFilePointer(h, -10, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_NEGATIVE_SEEK);
    LONG high = 0;
    EXPECT_EQ(SetFilePointer(h, 3, &high, FILE_BEGIN), 3u);
    EXPECT_EQ(high, 0);
    // Starts at 99 so that the zero below must have been written by the call.
    DWORD sizeHigh = 99;
    EXPECT_EQ(GetFileSize(h, &sizeHigh), 14u);
    EXPECT_EQ(sizeHigh, 0u);
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_FALSE(CloseHandle(h));  // closed twice
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
    EXPECT_EQ(TempDir::Read(path), "hello World!\r\n");

    h = Open(path, GENERIC_READ, OPEN_EXISTING);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(ReadFile(h, buffer, sizeof(buffer), &n, nullptr));
    EXPECT_EQ(std::string(buffer, n), "hello World!\r\n");
    ASSERT_TRUE(ReadFile(h, buffer, sizeof(buffer), &n, nullptr));  // at the end: success, 0 bytes
    EXPECT_EQ(n, 0u);
    EXPECT_FALSE(WriteFile(h, "x", 1, &n, nullptr));
    CloseHandle(h);

    // Stale and forged handles are refused.
    EXPECT_FALSE(ReadFile(h, buffer, 1, &n, nullptr));
    EXPECT_EQ(GetFileSize(INVALID_HANDLE_VALUE, nullptr), INVALID_FILE_SIZE);
    EXPECT_FALSE(CloseHandle(nullptr));
}

TEST(Files, LargeOffsetsUseTheHighPart) {
    TempDir dir;
    HANDLE h = Open(dir.File("sparse.bin"), GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // The high part is read as the upper 32 bits of the offset and then overwritten with those of
    // the new position.
    LONG high = 1;  // 4 GiB + 16
    EXPECT_EQ(SetFilePointer(h, 16, &high, FILE_BEGIN), 16u);
    EXPECT_EQ(high, 1);
    DWORD n;
    ASSERT_TRUE(WriteFile(h, "z", 1, &n, nullptr));
    DWORD sizeHigh = 0;
    // One byte written at 4 GiB + 16 makes the size 4 GiB + 17, split into 17 and a high part of
    // 1.
    EXPECT_EQ(GetFileSize(h, &sizeHigh), 17u);
    EXPECT_EQ(sizeHigh, 1u);
    // Without a high part the new position would not fit the result.
    EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_END), INVALID_SET_FILE_POINTER);
    CloseHandle(h);
}
