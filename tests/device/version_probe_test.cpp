// The DirectX version probe against stand-in system libraries that lack one piece each: every
// step gives its version code and diagnostic, and everything obtained is given back.
#include <rendering/Kox_DX8_DirectGraphicsChannel.h>

#include <ddraw.h>
#include <platform_hooks.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The detour through void (*)() lets a function of any signature become a FARPROC, so whoever
// calls the result must first cast it back to the function's real signature.
template <class Function>
FARPROC AsProc(Function* f) {
    return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(f));
}

// Goes up in the Fake constructor and down at the last Release, so it is zero again only when the
// probe has returned every reference it got.
int liveObjects = 0;
// A fake copies its refused IID when it is constructed, so a case has to set both of these before
// the probe creates anything.
GUID refusedDrawIid = {};     // interface the fake DirectDraw object does not offer
GUID refusedSurfaceIid = {};  // interface the fake surface does not offer

// A COM object with one reference count for all interfaces. It starts at 1, the reference owned by
// whoever created it, and QueryInterface hands out the same object for each IID except the refused
// one.
template <class Base>
class Fake : public Base {
public:
    Fake(const GUID& refused) : refused_(refused) { ++liveObjects; }
    // Each success adds a reference, so the probe owes one Release per successful query on top of
    // the one for creation. A refusal clears the out pointer and adds nothing.
    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (iid == refused_) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        *object = this;
        return S_OK;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        // The count is copied first because refs_ is gone once the object has deleted itself.
        ULONG left = --refs_;
        if (left == 0) {
            --liveObjects;
            delete this;
        }
        return left;
    }

protected:
    // Protected so that holders of a Fake pointer let go through Release, which keeps liveObjects
    // right, and virtual so that "delete this" destroys the derived object.
    virtual ~Fake() = default;

private:
    GUID refused_;
    ULONG refs_ = 1;
};

class FakeSurface : public Fake<IDirectDrawSurface> {
public:
    FakeSurface() : Fake(refusedSurfaceIid) {}
};

class FakeDirectDraw : public Fake<IDirectDraw> {
public:
    FakeDirectDraw() : Fake(refusedDrawIid) {}
    // Succeeds only for a primary surface whose description has dwSize filled in, so a probe that
    // skips either gets an error here. The new surface's first reference belongs to the caller.
    HRESULT CreateSurface(DDSURFACEDESC* desc, IDirectDrawSurface** surface, IUnknown*) override {
        if (!desc || desc->dwSize != sizeof(DDSURFACEDESC) || !(desc->ddsCaps.dwCaps & DDSCAPS_PRIMARYSURFACE))
            return DDERR_INVALIDPARAMS;
        *surface = new FakeSurface();
        return DD_OK;
    }
    // Any level but DDSCL_NORMAL is refused, so a probe that asked for exclusive mode would not
    // get past this step.
    HRESULT SetCooperativeLevel(HWND, DWORD flags) override {
        return flags == DDSCL_NORMAL ? DD_OK : DDERR_INVALIDPARAMS;
    }
};

HRESULT FakeCreate(GUID*, LPDIRECTDRAW* out, IUnknown*) {
    *out = new FakeDirectDraw();
    return DD_OK;
}
HRESULT FailingCreate(GUID*, LPDIRECTDRAW* out, IUnknown*) {
    *out = nullptr;
    return DDERR_GENERIC;
}
// The requested IID is ignored. The object counts in liveObjects like any other, so a result
// obtained just to see whether creation works must be released too.
HRESULT FakeCreateEx(GUID*, LPVOID* out, REFIID, IUnknown*) {
    *out = static_cast<IUnknown*>(new FakeDirectDraw());
    return DD_OK;
}
// Only its address matters: it fills a DINPUT.DLL that loads but does not export
// DirectInputCreateA.
HRESULT FakeInputCreate(HINSTANCE, DWORD, LPVOID*, IUnknown*) { return E_FAIL; }

std::string debugText;
void Capture(void*, const char* text) { debugText += text; }

class VersionProbeTest : public ::testing::Test {
protected:
    // The installed stand-ins come back after each case.
    void SetUp() override {
        // The modules are loaded only to read the current addresses, which TearDown registers
        // again, and each load is paired with a FreeLibrary.
        HMODULE ddraw = LoadLibraryA("DDRAW.DLL");
        HMODULE dinput = LoadLibraryA("DINPUT.DLL");
        ASSERT_TRUE(ddraw && dinput);
        savedDraw_ = {{"DirectDrawCreate", GetProcAddress(ddraw, "DirectDrawCreate")},
                      {"DirectDrawCreateEx", GetProcAddress(ddraw, "DirectDrawCreateEx")}};
        savedInput_ = {{"DirectInputCreateA", GetProcAddress(dinput, "DirectInputCreateA")}};
        FreeLibrary(ddraw);
        FreeLibrary(dinput);
        debugText.clear();
        tessark::platform::SetDebugOutputHandler(&Capture, nullptr);
    }
    void TearDown() override {
        tessark::platform::SetDebugOutputHandler(nullptr, nullptr);
        tessark::platform::RegisterBuiltinModule("DDRAW.DLL", savedDraw_.data(), (int)savedDraw_.size());
        tessark::platform::RegisterBuiltinModule("DINPUT.DLL", savedInput_.data(), (int)savedInput_.size());
        refusedDrawIid = refusedSurfaceIid = GUID{};
    }
    // Registers exactly these symbols for DDRAW.DLL; leaving a name out of the list is how a case
    // makes an export missing.
    static void Draw(std::vector<tessark::platform::BuiltinSymbol> symbols) {
        tessark::platform::RegisterBuiltinModule("DDRAW.DLL", symbols.data(), (int)symbols.size());
    }
    std::vector<tessark::platform::BuiltinSymbol> savedDraw_, savedInput_;
};

}  // namespace

// The cases follow the probe's steps, and each expects the version reached before the missing
// piece. With surface 3 refused, for instance, DirectDraw2 and DirectInputCreateA have been found,
// so the answer is 0x300. Only the first four failures print a diagnostic; from the surface checks
// on the text must stay empty.
TEST_F(VersionProbeTest, EachMissingPieceGivesItsVersion) {
    const tessark::platform::BuiltinSymbol create = {"DirectDrawCreate", AsProc(&FakeCreate)};
    const tessark::platform::BuiltinSymbol createEx = {"DirectDrawCreateEx", AsProc(&FakeCreateEx)};
    struct Case {
        const char* what;
        std::vector<tessark::platform::BuiltinSymbol> draw;
        bool input;
        GUID refusedDraw, refusedSurface;
        DWORD version;
        const char* diagnostic;
    } cases[] = {
        {"no DirectDrawCreate", {createEx}, true, {}, {}, 0, "Couldn't LoadLibrary DDraw\r\n"},
        {"creation fails", {{"DirectDrawCreate", AsProc(&FailingCreate)}}, true, {}, {}, 0,
         "Couldn't create DDraw\r\n"},
        {"no DirectDraw2", {create, createEx}, true, IID_IDirectDraw2, {}, 0x100, "Couldn't QI DDraw2\r\n"},
        {"no DirectInputCreateA", {create, createEx}, false, {}, {}, 0x200,
         "Couldn't GetProcAddress DInputCreate\r\n"},
        {"no surface 3", {create, createEx}, true, {}, IID_IDirectDrawSurface3, 0x300, ""},
        {"no surface 4", {create, createEx}, true, {}, IID_IDirectDrawSurface4, 0x500, ""},
        {"no DirectDrawCreateEx", {create}, true, {}, {}, 0x601, ""},
        {"everything", {create, createEx}, true, {}, {}, 0x801, ""},
    };
    for (const Case& c : cases) {
        Draw(c.draw);
        if (c.input) {
            // Puts the real entry back, since an earlier case may have replaced the module;
            // savedInput_ holds exactly one symbol.
            tessark::platform::RegisterBuiltinModule("DINPUT.DLL", savedInput_.data(), 1);
        } else {
            const tessark::platform::BuiltinSymbol other = {"DirectInput8Create", AsProc(&FakeInputCreate)};
            tessark::platform::RegisterBuiltinModule("DINPUT.DLL", &other, 1);
        }
        refusedDrawIid = c.refusedDraw;
        refusedSurfaceIid = c.refusedSurface;
        // Capture appends, so without this a case would also see the text of the cases before it.
        debugText.clear();
        EXPECT_EQ(Kox_DX8_DirectGraphicsChannel::GetDirectXVersion(), c.version) << c.what;
        EXPECT_EQ(debugText, c.diagnostic) << c.what;
        // Checked on failing paths as well: when DirectDraw2 is refused, the object first created
        // must still be released.
        EXPECT_EQ(liveObjects, 0) << c.what;
    }
}
