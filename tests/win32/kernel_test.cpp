/*
 * Covers path translation, environment variables, directories, message boxes, debug output, time
 * and COM basics through their Win32 entry points. Several of these use process-wide state, such
 * as the current directory, the PATH value, the tick source and the class registry. Tests
 * therefore save and restore that state, or install a scoped helper that stands in for the clock,
 * the message boxes or the GUID source. Sizes and last-error codes are checked as closely as the
 * results, because callers branch on them.
 */
#include <platform_hooks.h>
#include <tessark_test_support.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <thread>
#include <cstdlib>
#include <cstring>
#include <string>

using tessark::test::TempDir;

TEST(Paths, BackslashesBecomeSlashes) {
    EXPECT_EQ(tessark::platform::ToPosixPath("\\inst\\channels\\a.dll"), "/inst/channels/a.dll");
    // A null path gives an empty string, so callers need no check of their own before translating.
    EXPECT_EQ(tessark::platform::ToPosixPath(nullptr), "");
    EXPECT_EQ(tessark::platform::ToPosixPath("groups\\a.cgr"), "groups/a.cgr");
}

TEST(Paths, DriveLettersMapToTheRootOrTheirSetting) {
    // Both variables are cleared first because a value inherited from the shell would change the
    // expected paths. With no setting, drive C stands for the root.
    unsetenv("TESSARK_DRIVE_C");
    unsetenv("TESSARK_DRIVE_D");
    // The trailing slash is deliberate input: joining it with "\\x.cgr" must give /mnt/data/x.cgr
    // with a single slash between the parts.
    setenv("TESSARK_DRIVE_D", "/mnt/data/", 1);
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"C:\\proj\\main.cgr", "/proj/main.cgr"},
        {"c:/proj/main.cgr", "/proj/main.cgr"},
        {"C:", "/"},
        {"D:\\x.cgr", "/mnt/data/x.cgr"},
        {"d:\\", "/mnt/data/"},
        {"C:x.cgr", "C:x.cgr"},  // drive-relative: not absolute, left alone
        {"ab:\\x", "ab:/x"},
    };
    for (const auto& c : cases) EXPECT_EQ(tessark::platform::ToPosixPath(c.in), c.out) << c.in;
    // The environment belongs to the whole process, so a mapping left behind would reach later
    // tests.
    unsetenv("TESSARK_DRIVE_D");
}

// The return value has two meanings. If the buffer is too small it is the size needed with the
// terminator, otherwise the length without it. For "abcdef" a size of 6 gives 7 and a size of 7
// gives 6, so a result not below the buffer size means nothing usable was copied. Names match in
// any case.
TEST(Environment, WindowsSizeConventions) {
    ASSERT_TRUE(SetEnvironmentVariableA("TessarkTestVar", "abcdef"));
    char buffer[16];
    // Too small: the needed size including the terminator, buffer untouched.
    std::memset(buffer, 'x', sizeof(buffer));
    EXPECT_EQ(GetEnvironmentVariableA("TESSARKTESTVAR", buffer, 6), 7u);
    EXPECT_EQ(buffer[0], 'x');
    EXPECT_EQ(GetEnvironmentVariableA("tessarktestvar", nullptr, 0), 7u);
    // Fits: the length without the terminator.
    EXPECT_EQ(GetEnvironmentVariableA("TessarkTestVar", buffer, 7), 6u);
    EXPECT_STREQ(buffer, "abcdef");
    // Removed: 0 and ERROR_ENVVAR_NOT_FOUND.
    ASSERT_TRUE(SetEnvironmentVariableA("TessarkTestVar", nullptr));
    // Clearing the last error first shows that the code below comes from this lookup and not from
    // an earlier call.
    SetLastError(0);
    EXPECT_EQ(GetEnvironmentVariableA("TessarkTestVar", buffer, sizeof(buffer)), 0u);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ENVVAR_NOT_FOUND);
    // An equals sign separates name from value in an environment entry, so it is refused inside a
    // name.
    EXPECT_FALSE(SetEnvironmentVariableA("A=B", "x"));
}

// PATH lives as a private copy in Windows form, while the process's real PATH keeps its colons.
// Changing the copy must not alter what getenv returns.
TEST(Environment, PathIsKeptInWindowsFormAndNotExported) {
    const char* real = std::getenv("PATH");
    ASSERT_NE(real, nullptr);
    // Copied because a later change to the environment may invalidate the pointer from getenv.
    std::string before = real;
    char value[8192];
    DWORD n = GetEnvironmentVariableA("Path", value, sizeof(value));
    ASSERT_GT(n, 0u);
    // A result of at least the buffer size would be a needed size, leaving value unfilled.
    ASSERT_LT(n, sizeof(value));
    std::string seeded(value);
    EXPECT_EQ(seeded.find(':'), std::string::npos) << seeded;  // ":" separators became ";"
    std::string extended = "\\inst\\channels;\\inst\\3rd;" + seeded;
    ASSERT_TRUE(SetEnvironmentVariableA("PATH", extended.c_str()));
    EXPECT_EQ(std::string(std::getenv("PATH")), before);  // the real variable is untouched
    // Puts the seeded value back so that later module searches do not see the two added
    // directories.
    ASSERT_TRUE(SetEnvironmentVariableA("PATH", seeded.c_str()));
}

TEST(Directories, CurrentDirectoryAndAttributes) {
    TempDir dir;
    char saved[4096];
    DWORD n = GetCurrentDirectoryA(sizeof(saved), saved);
    ASSERT_GT(n, 0u);
    // Asked with no buffer, the call returns the size with the terminator, one more than the
    // length it returned above.
    EXPECT_EQ(GetCurrentDirectoryA(0, nullptr), n + 1);

    ASSERT_TRUE(SetCurrentDirectoryA(dir.Path().c_str()));
    char now[4096];
    GetCurrentDirectoryA(sizeof(now), now);
    // The temporary path may pass through a symbolic link, while the system reports the resolved
    // directory, so the expected value is resolved too. realpath allocates the string, and free
    // must release it.
    char* real = realpath(dir.Path().c_str(), nullptr);
    EXPECT_STREQ(now, real);
    std::free(real);

    // Relative paths in Windows form count from the current directory.
    EXPECT_TRUE(CreateDirectoryA("sub", nullptr));
    EXPECT_FALSE(CreateDirectoryA("sub", nullptr));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ALREADY_EXISTS);
    EXPECT_FALSE(CreateDirectoryA("missing\\deeper", nullptr));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_PATH_NOT_FOUND);
    dir.Write("sub/file.txt", "x");
    // The attributes are compared for equality, not as bits: a plain file reports NORMAL, and
    // taking away its write permission replaces that with READONLY.
    EXPECT_EQ(GetFileAttributesA("sub"), (DWORD)FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(GetFileAttributesA("sub\\file.txt"), (DWORD)FILE_ATTRIBUTE_NORMAL);
    chmod(dir.File("sub/file.txt").c_str(), 0444);
    EXPECT_EQ(GetFileAttributesA("sub\\file.txt"), (DWORD)FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(GetFileAttributesA("sub\\none.txt"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);

    EXPECT_FALSE(SetCurrentDirectoryA("no-such-dir"));
    // The working directory is shared by the whole process, so it has to be restored before the
    // test ends.
    ASSERT_TRUE(SetCurrentDirectoryA(saved));
}

TEST(Directories, DeleteAndMove) {
    TempDir dir;
    std::string a = dir.Write("a.txt", "A"), b = dir.Write("b.txt", "B");
    std::string c = dir.File("c.txt");
    // No replace: refused while the target exists, nothing lost.
    EXPECT_FALSE(MoveFileExA(a.c_str(), b.c_str(), 0));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ALREADY_EXISTS);
    EXPECT_EQ(TempDir::Read(b), "B");
    EXPECT_TRUE(MoveFileExA(a.c_str(), b.c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(TempDir::Read(b), "A");
    EXPECT_TRUE(MoveFileExA(b.c_str(), c.c_str(), 0));
    // After the move the old name must be gone, which tells a move from a copy.
    EXPECT_EQ(GetFileAttributesA(b.c_str()), INVALID_FILE_ATTRIBUTES);

    EXPECT_TRUE(DeleteFileA(c.c_str()));
    EXPECT_FALSE(DeleteFileA(c.c_str()));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(DeleteFileA(dir.Path().c_str()));  // a directory is not a file
}

TEST(MessageBoxes, RoutedToTheHostHandler) {
    tessark::test::ScriptedMessageBoxes boxes;
    boxes.QueueAnswer(IDYES);
    EXPECT_EQ(MessageBoxA(nullptr, "Install x?", "Tessark", MB_YESNO | MB_ICONQUESTION), IDYES);
    // With the queue used up, the helper answers a Yes/No box with IDNO, and the box is still
    // recorded. That is why three boxes are seen after one queued answer.
    EXPECT_EQ(MessageBoxA(nullptr, "again?", "Tessark", MB_YESNO), IDNO);  // queue empty
    EXPECT_EQ(MessageBoxA(nullptr, "note", nullptr, MB_OK), IDOK);
    auto seen = boxes.Boxes();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].text, "Install x?");
    EXPECT_EQ(seen[0].caption, "Tessark");
    EXPECT_EQ(seen[0].type, (UINT)(MB_YESNO | MB_ICONQUESTION));
    // A null caption reaches the handler as "Error".
    EXPECT_EQ(seen[2].caption, "Error");
}

// With no handler installed nobody can answer, so each box type has a fixed reply and the text
// goes to stderr as "[caption] text". Questions that offer No get No, and Retry/Cancel gets
// Cancel, so an unattended caller does not retry forever.
TEST(MessageBoxes, UnattendedDefaultAnswers) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBoxA(nullptr, "t", "c", MB_OK), IDOK);
    EXPECT_EQ(MessageBoxA(nullptr, "t", "c", MB_OKCANCEL), IDOK);
    EXPECT_EQ(MessageBoxA(nullptr, "t", "c", MB_YESNO), IDNO);
    EXPECT_EQ(MessageBoxA(nullptr, "t", "c", MB_YESNOCANCEL), IDNO);
    EXPECT_EQ(MessageBoxA(nullptr, "t", "c", MB_RETRYCANCEL), IDCANCEL);
    std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("[c] t"), std::string::npos);
}

TEST(DebugOutput, GoesToTheHandler) {
    tessark::test::DebugOutputCapture capture;
    OutputDebugStringA("one ");
    OutputDebugStringA(nullptr);
    OutputDebugStringA("two");
    // Null adds nothing, and the pieces are joined without an added line break or separator.
    EXPECT_EQ(capture.Text(), "one two");
}

TEST(Time, TickCountFollowsTheInjectedSource) {
    {
        tessark::test::FakeClock clock(0xFFFFFFF0u);
        EXPECT_EQ(GetTickCount(), 0xFFFFFFF0u);
        // 0xFFFFFFF0 + 0x20 is 0x100000010, and the low 32 bits leave 0x10.
        clock.Advance(0x20);
        EXPECT_EQ(GetTickCount(), 0x10u);  // 32-bit wrap
    }
    DWORD a = GetTickCount();
    Sleep(20);
    DWORD b = GetTickCount();
    // Unsigned subtraction gives the right interval even if the counter wraps between the two
    // readings. The lower bound sits under 20 to allow for coarse clock steps, and the upper one
    // leaves room for a busy machine.
    EXPECT_GE(b - a, 15u);
    EXPECT_LT(b - a, 5000u);
}

// Every channel asks for the tick count as it is made, on any thread: a source is always seen
// with its own user, also while another thread changes the source.
TEST(Time, TickCountSeesEachSourceWithItsOwnUser) {
    // The callback gets its object through the untyped user pointer, so function and pointer have
    // to change together; a mismatched pair would cast the wrong object.
    struct Source {
        DWORD tick;
        static DWORD Tick(void* user) { return static_cast<Source*>(user)->tick; }
    };
    static Source first{1111}, second{2222};
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    // Installed before the reader starts, since a value from the system clock would be counted as
    // wrong.
    tessark::platform::SetTickSource(&Source::Tick, &first);
    std::thread reader([&] {
        while (!stop.load()) {
            const DWORD t = GetTickCount();
            if (t != 1111 && t != 2222) ++wrong;
        }
    });
    // Even rounds install second and odd rounds first, so the last round, 1999, leaves first in
    // place.
    for (int i = 0; i < 2000; ++i) tessark::platform::SetTickSource(&Source::Tick, i % 2 ? &first : &second);
    stop = true;
    // The reader must have ended before the source is reset, or it could read the system clock and
    // count an error. The join also makes the plain writes to tick below free of a data race.
    reader.join();
    tessark::platform::SetTickSource(nullptr, nullptr);
    EXPECT_EQ(wrong.load(), 0);
    first.tick = second.tick = 0xDEADBEEFu;
    EXPECT_NE(GetTickCount(), 0xDEADBEEFu);  // the system clock again
}

TEST(Time, LogPictureFormats) {
    tessark::test::FakeClock clock;  // 2024-03-05 14:07:09
    char date[20], time[20];
    // The result counts the terminator: ten characters give 11 here, and eight give 9 for the
    // time.
    EXPECT_EQ(GetDateFormatA(LOCALE_SYSTEM_DEFAULT, 0, nullptr, "yyyy'-'MM'-'dd", date, 20), 11);
    EXPECT_STREQ(date, "2024-03-05");
    EXPECT_EQ(GetTimeFormatA(LOCALE_SYSTEM_DEFAULT, TIME_FORCE24HOURFORMAT, nullptr, "HH':'mm':'ss", time, 20), 9);
    EXPECT_STREQ(time, "14:07:09");
}

// The number of repeated letters picks the form: d is 4, dd is 04, ddd is Sun and dddd is Sunday.
// Text in single quotes is copied as is, and a doubled quote yields one quote. TIME_NOSECONDS
// drops the separator along with the seconds, so HH:mm:ss becomes 09:05. A null picture selects
// the default format.
TEST(Time, PictureElements) {
    SYSTEMTIME t{2009, 1, 0, 4, 9, 5, 3, 0};  // Sunday 2009-01-04 09:05:03 (day of week ignored)
    struct Case {
        bool date;
        DWORD flags;
        const char* picture;
        const char* text;
    } cases[] = {
        {true, 0, "d dd ddd dddd", "4 04 Sun Sunday"},
        {true, 0, "M MM MMM MMMM", "1 01 Jan January"},
        {true, 0, "y yy yyyy", "9 09 2009"},
        {true, 0, "'It''s' dd/MM", "It's 04/01"},
        {true, 0, "''yyyy''", "'2009'"},
        {false, 0, "h hh H HH m mm s ss t tt", "9 09 9 09 5 05 3 03 A AM"},
        {false, 0, "hh 'o''clock' tt", "09 o'clock AM"},
        {false, TIME_NOSECONDS, "HH:mm:ss", "09:05"},
        {true, 0, nullptr, "1/4/2009"},
        {true, DATE_LONGDATE, nullptr, "Sunday, January 4, 2009"},
        {false, 0, nullptr, "9:05:03 AM"},
        {false, TIME_FORCE24HOURFORMAT, nullptr, "9:05:03"},
    };
    for (const Case& c : cases) {
        char out[64];
        int n = c.date ? GetDateFormatA(LOCALE_USER_DEFAULT, c.flags, &t, c.picture, out, 64)
                       : GetTimeFormatA(LOCALE_USER_DEFAULT, c.flags, &t, c.picture, out, 64);
        EXPECT_EQ(n, (int)std::strlen(c.text) + 1) << (c.picture ? c.picture : "(default)");
        EXPECT_STREQ(out, c.text);
    }
    SYSTEMTIME evening{2009, 12, 0, 31, 23, 59, 0, 0};
    char out[32];
    GetTimeFormatA(0, 0, &evening, "h:mm tt", out, 32);
    EXPECT_STREQ(out, "11:59 PM");
    // The 24-hour flag overrides the lowercase hh and removes the AM/PM marker together with the
    // space before it.
    GetTimeFormatA(0, TIME_FORCE24HOURFORMAT, &evening, "hh:mm tt", out, 32);
    EXPECT_STREQ(out, "23:59");
}

TEST(Time, SizeConventionsAndBadInput) {
    SYSTEMTIME t{2024, 2, 0, 29, 0, 0, 0, 0};
    EXPECT_EQ(GetDateFormatA(0, 0, &t, "yyyy'-'MM'-'dd", nullptr, 0), 11);
    char small[5] = "zzzz";
    // A short buffer gives 0 and an error, unlike GetEnvironmentVariableA, which returns the
    // needed size. Here that size has to be asked for with a length of 0, as above.
    EXPECT_EQ(GetDateFormatA(0, 0, &t, "yyyy'-'MM'-'dd", small, 5), 0);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
    // 2023 is not a leap year, so 29 February is invalid. The whole date is checked, even though
    // the picture prints just the year.
    SYSTEMTIME bad{2023, 2, 0, 29, 0, 0, 0, 0};
    char out[20];
    EXPECT_EQ(GetDateFormatA(0, 0, &bad, "yyyy", out, 20), 0);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
    SYSTEMTIME badTime{2023, 1, 0, 1, 24, 0, 0, 0};
    EXPECT_EQ(GetTimeFormatA(0, 0, &badTime, "HH", out, 20), 0);
}

TEST(Com, GuidsAndClasses) {
    GUID a, b;
    ASSERT_EQ(CoCreateGuid(&a), S_OK);
    ASSERT_EQ(CoCreateGuid(&b), S_OK);
    EXPECT_NE(a, b);
    // The top four bits of Data3 hold the GUID version, and 4 means randomly generated.
    EXPECT_EQ(a.Data3 >> 12, 4);
    {
        tessark::test::CountingGuids guids(7);
        CoCreateGuid(&a);
        CoCreateGuid(&b);
        EXPECT_EQ(a.Data1, 7u);
        EXPECT_EQ(b.Data1, 8u);
    }

    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    // S_FALSE means already initialized, but it still counts as a success that needs its own
    // CoUninitialize, hence the two calls below.
    EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
    CoUninitialize();
    CoUninitialize();

    static int created = 0;
    const CLSID clsid{0x12345678, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    // Starts non-null so that the check after the failed call proves the out pointer was cleared.
    // The address of created merely serves as a recognizable object.
    void* object = &created;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, clsid, &object), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(object, nullptr);
    tessark::platform::RegisterComClass(clsid, [](REFIID, void** out) -> HRESULT {
        *out = &created;
        ++created;
        return S_OK;
    });
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, clsid, &object), S_OK);
    EXPECT_EQ(object, &created);
    EXPECT_EQ(created, 1);
    // A null factory removes the class again, which the last call confirms.
    tessark::platform::RegisterComClass(clsid, nullptr);
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, clsid, &object), REGDB_E_CLASSNOTREG);
}
