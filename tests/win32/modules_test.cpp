/*
 * Loads small shared objects through the Win32 module calls and checks name lookup, reference
 * counts, exports, resources and the refusal of damaged files. The ModulePath fixture sets PATH
 * for each test and restores it, since bare names are searched there. Modules alpha and beta are
 * the main subjects: alpha exports a function and carries resources, while beta links alpha and
 * calls it. Handles and registrations belong to the whole process, so most tests free what they
 * load.
 */
#include <platform_hooks.h>
#include <tessark_test_support.h>
#include <windows.h>

#include <elf.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

namespace {
const std::string kModules = WIN32_TEST_MODULE_DIR;

// Sets the process PATH value for a test and restores it afterwards.
class ModulePath : public testing::Test {
protected:
    // The first call returns the size with the terminator, the second the length without it.
    // Resizing to the second result drops the extra zero byte, so saved_ holds exactly the value.
    void SetUp() override {
        DWORD n = GetEnvironmentVariableA("PATH", nullptr, 0);
        saved_.resize(n);
        if (n > 0) saved_.resize(GetEnvironmentVariableA("PATH", saved_.data(), n));
    }
    void TearDown() override { SetEnvironmentVariableA("PATH", saved_.c_str()); }
    static void SetPath(const std::string& value) { SetEnvironmentVariableA("PATH", value.c_str()); }
    std::string saved_;
};

typedef int (*IntFunction)();
// Returns -1 when the export is missing, a value none of the test functions return. The cast back
// from FARPROC is valid only for functions that take nothing and return int.
int Call(HMODULE module, const char* name) {
    FARPROC f = GetProcAddress(module, name);
    return f == nullptr ? -1 : reinterpret_cast<IntFunction>(f)();
}
}  // namespace

TEST_F(ModulePath, BareNameSearchesPathWithDllMapping) {
    // Windows form, several entries, an empty one and a missing one first.
    std::string windowsDir = kModules;
    for (char& c : windowsDir)
        if (c == '/') c = '\\';
    // The real directory comes third, so the search must carry on past a missing directory and an
    // empty entry. The four names below all have to reach modalpha.so.
    SetPath("\\no\\such\\dir;;" + windowsDir + ";");
    tessark::test::DebugOutputCapture debug;
    for (const char* name : {"modalpha.dll", "modalpha.DLL", "modalpha.so", "modalpha"}) {
        HMODULE m = LoadLibraryA(name);
        ASSERT_NE(m, nullptr) << name << ": " << debug.Text();
        EXPECT_EQ(Call(m, "AlphaValue"), 41);
        EXPECT_TRUE(FreeLibrary(m));
    }
}

TEST_F(ModulePath, DirectoryPartLoadsThatFileOnly) {
    // With PATH empty, the module can be found only through the directory in its name.
    SetPath("");
    HMODULE m = LoadLibraryA((kModules + "/modbeta.dll").c_str());
    ASSERT_NE(m, nullptr);
    // BetaValue adds 1 to alpha's 41, so 42 also proves that the dependency was resolved.
    EXPECT_EQ(Call(m, "BetaValue"), 42);
    char path[512];
    DWORD n = GetModuleFileNameA(m, path, sizeof(path));
    // The reported name is that of the file really opened, with .so in place of the requested
    // .dll.
    EXPECT_EQ(std::string(path, n), kModules + "/modbeta.so");
    char tiny[4];
    // A cut name returns the buffer size, 4, while three characters and the terminator are stored.
    // A result equal to the size therefore signals truncation.
    EXPECT_EQ(GetModuleFileNameA(m, tiny, sizeof(tiny)), 4u);  // cut, terminated
    EXPECT_EQ(std::strlen(tiny), 3u);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
    FreeLibrary(m);
}

// The module sits in the current directory, yet a bare name must not find it unless PATH lists
// that directory. The failed name has to appear in the debug output.
TEST_F(ModulePath, NeverFromTheCurrentDirectory) {
    char saved[4096];
    GetCurrentDirectoryA(sizeof(saved), saved);
    ASSERT_TRUE(SetCurrentDirectoryA(kModules.c_str()));
    SetPath("\\nowhere");
    tessark::test::DebugOutputCapture debug;
    SetLastError(0);
    EXPECT_EQ(LoadLibraryA("modalpha.dll"), nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_MOD_NOT_FOUND);
    EXPECT_NE(debug.Text().find("modalpha.dll"), std::string::npos);
    SetCurrentDirectoryA(saved);
}

TEST_F(ModulePath, ReferenceCountedLikeWindows) {
    SetPath(kModules);
    HMODULE a = LoadLibraryA("modalpha.dll");
    HMODULE b = LoadLibraryA("modalpha.dll");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(GetModuleHandleA("MODALPHA.DLL"), a);  // found without counting
    // This spelling steps out of the module directory and back in, so it relies on that directory
    // being called win32-modules. Matching has to compare the files, not the strings.
    std::string windowsForm = kModules + "/../win32-modules/modalpha.dll";
    for (char& c : windowsForm)
        if (c == '/') c = '\\';
    EXPECT_EQ(GetModuleHandleA(windowsForm.c_str()), a);  // the same file under another spelling
    EXPECT_TRUE(FreeLibrary(a));
    EXPECT_EQ(GetModuleHandleA("modalpha.dll"), a);  // one reference left
    EXPECT_EQ(Call(a, "AlphaValue"), 41);
    EXPECT_TRUE(FreeLibrary(b));
    EXPECT_EQ(GetModuleHandleA("modalpha.dll"), nullptr);
    // The handle is stale once both references are gone. It must be refused by checking it against
    // the known modules, because the memory behind it may no longer be mapped.
    EXPECT_FALSE(FreeLibrary(a));
    EXPECT_EQ(GetProcAddress(a, "AlphaValue"), nullptr);
    EXPECT_NE(GetModuleHandleA(nullptr), nullptr);  // the program itself
}

TEST_F(ModulePath, SymbolsAndResourcesBelongToTheirOwnModule) {
    SetPath(kModules);
    HMODULE beta = LoadLibraryA("modbeta.dll");
    ASSERT_NE(beta, nullptr);
    // alpha came in as beta's dependency: it is loaded, though not through LoadLibraryA.
    HMODULE linked = GetModuleHandleA("modalpha.dll");
    ASSERT_NE(linked, nullptr);
    EXPECT_NE(FindResourceA(linked, "Wave.vsh", "EFFECTS"), nullptr);
    // Being loaded as a dependency gives no LoadLibraryA reference, so there is nothing for
    // FreeLibrary to release.
    EXPECT_FALSE(FreeLibrary(linked));
    HMODULE alpha = LoadLibraryA("modalpha.dll");
    EXPECT_EQ(alpha, linked);
    // beta links alpha, but alpha's exports are not beta's.
    SetLastError(0);
    // A plain dlsym on beta's handle would also search its dependencies and find alpha's function.
    // GetProcAddress must therefore make sure that the symbol belongs to the module asked about.
    EXPECT_EQ(GetProcAddress(beta, "AlphaValue"), nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_PROC_NOT_FOUND);
    EXPECT_EQ(GetProcAddress(alpha, "NoSuchFunction"), nullptr);
    EXPECT_EQ(FindResourceA(beta, "Wave.vsh", "EFFECTS"), nullptr);

    // Resource names and types match in any case, unlike the exact export names used with
    // GetProcAddress.
    HRSRC r = FindResourceA(alpha, "WAVE.VSH", "effects");
    ASSERT_NE(r, nullptr);
    const char* text = static_cast<const char*>(LockResource(LoadResource(alpha, r)));
    ASSERT_NE(text, nullptr);
    // The data has no terminator, so its length has to come from SizeofResource.
    EXPECT_EQ(std::string(text, SizeofResource(alpha, r)), "vs.1.1\r\nmov oPos, v0\r\n");
    HRSRC blob = FindResourceA(alpha, MAKEINTRESOURCEA(7), RT_RCDATA);
    ASSERT_NE(blob, nullptr);
    EXPECT_EQ(SizeofResource(alpha, blob), 3u);
    // A name written as "#7" means the integer identifier 7, so both forms must give the same
    // handle.
    EXPECT_EQ(FindResourceA(alpha, "#7", RT_RCDATA), blob);
    // The type exists but the name does not; an unknown type gives ERROR_RESOURCE_TYPE_NOT_FOUND
    // instead, as the Resources test shows.
    EXPECT_EQ(FindResourceA(alpha, "other.vsh", "EFFECTS"), nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_RESOURCE_NAME_NOT_FOUND);

    // A module finds itself from one of its own addresses.
    EXPECT_EQ(tessark::platform::ModuleFromAddress(reinterpret_cast<const void*>(GetProcAddress(alpha, "AlphaValue"))),
              alpha);
    EXPECT_TRUE(FreeLibrary(alpha));
    EXPECT_TRUE(FreeLibrary(beta));
    EXPECT_EQ(GetModuleHandleA("modalpha.dll"), alpha);  // still held by the process
}

TEST_F(ModulePath, BuiltinModulesComeFirst) {
    static int probes = 0;
    // A lambda without captures converts to a plain function pointer, which is why the counter it
    // raises is static.
    IntFunction create = [] { return ++probes; };
    const tessark::platform::BuiltinSymbol symbols[] = {
        {"ProbeCreate", reinterpret_cast<FARPROC>(create)},
    };
    tessark::platform::RegisterBuiltinModule("TESTPROBE.DLL", symbols, 1);
    // No directory is searched now, so a successful load must come from the registration.
    SetPath("");
    HMODULE m = LoadLibraryA("testprobe.dll");
    ASSERT_NE(m, nullptr);
    // The case and the .dll ending do not matter for the match. This second load adds a reference,
    // so two frees succeed below and a third fails.
    EXPECT_EQ(LoadLibraryA("TestProbe"), m);
    EXPECT_EQ(Call(m, "ProbeCreate"), 1);
    EXPECT_EQ(GetProcAddress(m, "ProbeCreateEx"), nullptr);
    EXPECT_TRUE(FreeLibrary(m));
    EXPECT_TRUE(FreeLibrary(m));
    EXPECT_FALSE(FreeLibrary(m));
    EXPECT_EQ(LoadLibraryA("NOSUCHPROBE.DLL"), nullptr);
}

TEST(Resources, RegisteredForTheProgram) {
    // Static because the registration outlasts the test, and LockResource must return this very
    // address rather than a copy. The size 3 leaves out the terminator.
    static const char data[] = "abc";
    // A null module registers the resource for the program itself, which is found below through
    // GetModuleHandleA(nullptr).
    tessark::platform::RegisterResource(nullptr, "TEXTS", "Greeting", data, 3);
    HMODULE program = GetModuleHandleA(nullptr);
    HRSRC r = FindResourceA(program, "greeting", "texts");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(LockResource(LoadResource(program, r)), data);
    EXPECT_EQ(FindResourceA(program, "greeting", "OTHER"), nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_RESOURCE_TYPE_NOT_FOUND);
}

TEST(ModuleFileName, NullModuleIsTheProgram) {
    char path[4096] = {};
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    ASSERT_GT(n, 0u);
    std::string p(path, n);
    EXPECT_NE(p.find("/tests/"), std::string::npos) << p;  // the test executable itself
    char small[4] = {};
    EXPECT_EQ(GetModuleFileNameA(nullptr, small, sizeof small), (DWORD)sizeof small);
    EXPECT_EQ(small[3], 0);
}

// The dynamic linker maps what the headers describe and faults on pages the file lacks: a cut
// or damaged file is refused as a bad image before it gets there, with the reason in the debug
// output, and the whole file still loads.
TEST(ModuleImage, CutOrDamagedFilesAreRefusedAsBadImages) {
    const std::string whole = tessark::test::TempDir::Read(kModules + "/modalpha.so");
    ASSERT_GT(whole.size(), sizeof(Elf64_Ehdr));
    Elf64_Ehdr header;
    std::memcpy(&header, whole.data(), sizeof header);
    ASSERT_GT(header.e_phnum, 0);
    uint64_t lastLoadEnd = 0, lastLoadStart = 0;
    for (int i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr p;
        // Copied out rather than cast, because the bytes of a string need not be aligned for the
        // structure.
        std::memcpy(&p, whole.data() + header.e_phoff + i * sizeof p, sizeof p);
        // Finds the loadable segment that reaches furthest into the file. Segments with no file
        // bytes, such as pure zero-filled data, are skipped because cutting the file cannot damage
        // them.
        if (p.p_type == PT_LOAD && p.p_filesz > 0 && p.p_offset + p.p_filesz > lastLoadEnd) {
            lastLoadStart = p.p_offset;
            lastLoadEnd = p.p_offset + p.p_filesz;
        }
    }
    ASSERT_GT(lastLoadEnd, lastLoadStart);
    // Returns a changed copy, so whole stays intact for the other cases.
    auto patched = [&](size_t at, const void* value, size_t length) {
        std::string bytes = whole;
        std::memcpy(bytes.data() + at, value, length);
        return bytes;
    };
    // Picks a machine that differs from the one the module was built for, so the case works on
    // both architectures.
    const uint16_t otherMachine = header.e_machine == EM_AARCH64 ? EM_X86_64 : EM_AARCH64;
    const uint16_t tooManySegments = 60000;
    // The text case is longer than the 64-byte ELF header, so it fails on its content and not on
    // its length. The program header cut keeps one full entry of 56 bytes and 8 bytes of the next.
    // The cut one byte short tests the exact limit: the same file with that byte present must load
    // at the end of the test.
    const struct {
        const char* label;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"empty", "", "not an ELF file"},
        {"text", "just some text that is long enough to fill a whole ELF header, and then more of it", "not an ELF file"},
        {"cut inside the header", whole.substr(0, 40), "not an ELF file"},
        {"cut inside the program headers", whole.substr(0, header.e_phoff + sizeof(Elf64_Phdr) + 8),
         "program headers run past the end of the file"},
        {"cut inside the last loadable segment", whole.substr(0, (lastLoadStart + lastLoadEnd) / 2),
         "a loadable segment runs past the end of the file"},
        {"cut one byte short of the last loadable segment", whole.substr(0, lastLoadEnd - 1),
         "a loadable segment runs past the end of the file"},
        {"another machine", patched(offsetof(Elf64_Ehdr, e_machine), &otherMachine, 2), "built for another machine"},
        {"program header count out of range", patched(offsetof(Elf64_Ehdr, e_phnum), &tooManySegments, 2),
         "damaged program headers"},
    };
    tessark::test::TempDir dir;
    for (const auto& c : cases) {
        const std::string path = dir.Write("bad.so", c.bytes);
        // A fresh capture for each case keeps one file's message from satisfying the check for
        // another.
        tessark::test::DebugOutputCapture debug;
        SetLastError(0);
        EXPECT_EQ(LoadLibraryA(path.c_str()), nullptr) << c.label;
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_BAD_EXE_FORMAT) << c.label;
        EXPECT_NE(debug.Text().find(path), std::string::npos) << c.label << ": " << debug.Text();
        EXPECT_NE(debug.Text().find(c.reason), std::string::npos) << c.label << ": " << debug.Text();
    }
    // Section headers are not mapped: a file cut after its last segment still loads.
    HMODULE m = LoadLibraryA(dir.Write("sections-cut.so", whole.substr(0, lastLoadEnd)).c_str());
    ASSERT_NE(m, nullptr);
    // Calling the function shows that the shortened file is usable, not merely accepted.
    EXPECT_EQ(Call(m, "AlphaValue"), 41);
    FreeLibrary(m);
}
