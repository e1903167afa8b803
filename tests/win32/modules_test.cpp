#include <platform_hooks.h>
#include <tessark_test_support.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {
const std::string kModules = WIN32_TEST_MODULE_DIR;

// Sets the process PATH value for a test and restores it afterwards.
class ModulePath : public testing::Test {
protected:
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
    SetPath("");
    HMODULE m = LoadLibraryA((kModules + "/modbeta.dll").c_str());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(Call(m, "BetaValue"), 42);
    char path[512];
    DWORD n = GetModuleFileNameA(m, path, sizeof(path));
    EXPECT_EQ(std::string(path, n), kModules + "/modbeta.so");
    char tiny[4];
    EXPECT_EQ(GetModuleFileNameA(m, tiny, sizeof(tiny)), 4u);  // cut, terminated
    EXPECT_EQ(std::strlen(tiny), 3u);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
    FreeLibrary(m);
}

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
    std::string windowsForm = kModules + "/../win32-modules/modalpha.dll";
    for (char& c : windowsForm)
        if (c == '/') c = '\\';
    EXPECT_EQ(GetModuleHandleA(windowsForm.c_str()), a);  // the same file under another spelling
    EXPECT_TRUE(FreeLibrary(a));
    EXPECT_EQ(GetModuleHandleA("modalpha.dll"), a);  // one reference left
    EXPECT_EQ(Call(a, "AlphaValue"), 41);
    EXPECT_TRUE(FreeLibrary(b));
    EXPECT_EQ(GetModuleHandleA("modalpha.dll"), nullptr);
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
    EXPECT_FALSE(FreeLibrary(linked));
    HMODULE alpha = LoadLibraryA("modalpha.dll");
    EXPECT_EQ(alpha, linked);
    // beta links alpha, but alpha's exports are not beta's.
    SetLastError(0);
    EXPECT_EQ(GetProcAddress(beta, "AlphaValue"), nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_PROC_NOT_FOUND);
    EXPECT_EQ(GetProcAddress(alpha, "NoSuchFunction"), nullptr);
    EXPECT_EQ(FindResourceA(beta, "Wave.vsh", "EFFECTS"), nullptr);

    HRSRC r = FindResourceA(alpha, "WAVE.VSH", "effects");
    ASSERT_NE(r, nullptr);
    const char* text = static_cast<const char*>(LockResource(LoadResource(alpha, r)));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text, SizeofResource(alpha, r)), "vs.1.1\r\nmov oPos, v0\r\n");
    HRSRC blob = FindResourceA(alpha, MAKEINTRESOURCEA(7), RT_RCDATA);
    ASSERT_NE(blob, nullptr);
    EXPECT_EQ(SizeofResource(alpha, blob), 3u);
    EXPECT_EQ(FindResourceA(alpha, "#7", RT_RCDATA), blob);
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
    IntFunction create = [] { return ++probes; };
    const tessark::platform::BuiltinSymbol symbols[] = {
        {"ProbeCreate", reinterpret_cast<FARPROC>(create)},
    };
    tessark::platform::RegisterBuiltinModule("TESTPROBE.DLL", symbols, 1);
    SetPath("");
    HMODULE m = LoadLibraryA("testprobe.dll");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(LoadLibraryA("TestProbe"), m);
    EXPECT_EQ(Call(m, "ProbeCreate"), 1);
    EXPECT_EQ(GetProcAddress(m, "ProbeCreateEx"), nullptr);
    EXPECT_TRUE(FreeLibrary(m));
    EXPECT_TRUE(FreeLibrary(m));
    EXPECT_FALSE(FreeLibrary(m));
    EXPECT_EQ(LoadLibraryA("NOSUCHPROBE.DLL"), nullptr);
}

TEST(Resources, RegisteredForTheProgram) {
    static const char data[] = "abc";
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
