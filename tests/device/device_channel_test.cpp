// The device channel on the software device: creation, version messages, depth and multisample
// choice, reset, re-creation, restore, full-screen switching, state caches, projection,
// frustum and screen mapping.
#include "DeviceTestSession.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

using namespace devicetest;
namespace d3dt = tessark::d3d8test;

namespace {

// Lets a unique_ptr own the raw pointer from Session::CreateDeviceChannel. As a local of the test
// body, the channel dies before TearDown destroys the session it was made from.
struct DeviceChannelDeleter {
    void operator()(Kox_DX8_DirectGraphicsChannel* channel) const { delete channel; }
};
using DeviceChannelPtr = std::unique_ptr<Kox_DX8_DirectGraphicsChannel, DeviceChannelDeleter>;

// The version that ForcedVersion reports once a test installs it as the probe: major number in the
// high byte, minor in the low one, so 0x601 is 6.1. The value survives from one test to the next,
// so a test that installs the probe sets it first.
DWORD forcedVersion = 0x801;
DWORD ForcedVersion() { return forcedVersion; }

// Gives each test its own session and puts the version probe back on both sides of it, so a forced
// version cannot reach the next test. Channels are made by the tests themselves, because many of
// them must first set a capability profile, a clock or an injected failure that creation is to
// see.
class DeviceChannelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The skip leaves SetUp before a session exists. TearDown still runs, and resetting the
        // empty pointer does nothing.
        if (!Session::HasDirectoryLister()) GTEST_SKIP() << "no directory lister plug-in";
        Kox_DX8_DirectGraphicsChannel::SetDirectXVersionProbe(nullptr);
        session_ = std::make_unique<Session>();
    }
    void TearDown() override {
        session_.reset();
        Kox_DX8_DirectGraphicsChannel::SetDirectXVersionProbe(nullptr);
    }
    DeviceChannelPtr NewDeviceChannel() { return DeviceChannelPtr(session_->CreateDeviceChannel()); }
    // The device without driving a restore.
    static IDirect3DDevice8* DeviceOf(Kox_DX8_DirectGraphicsChannel* channel) {
        // GetDirect3dDevice may itself try to create a missing device, so a channel that has lost
        // its Direct3D object is answered here without calling it.
        return channel->GetDirect3d() ? channel->GetDirect3dDevice() : nullptr;
    }
    // GetDepthStencilSurface adds a reference. It has to be given back here, or a later Reset of
    // the device would fail and the live object counts would be off.
    static D3DFORMAT DepthFormatOf(IDirect3DDevice8* device) {
        IDirect3DSurface8* depth = nullptr;
        if (FAILED(device->GetDepthStencilSurface(&depth)) || !depth) return D3DFMT_UNKNOWN;
        D3DSURFACE_DESC desc = {};
        depth->GetDesc(&desc);
        depth->Release();
        return desc.Format;
    }
    // If the device gives no back buffer the description stays zeroed, so a test comparing sizes
    // fails on a width of 0 rather than on random memory.
    static D3DSURFACE_DESC BackBufferOf(IDirect3DDevice8* device) {
        D3DSURFACE_DESC desc = {};
        IDirect3DSurface8* back = nullptr;
        if (SUCCEEDED(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back)) && back) {
            back->GetDesc(&desc);
            back->Release();
        }
        return desc;
    }
    std::unique_ptr<Session> session_;
};

// Direct3D 8 passes float states as the raw bits in a DWORD; 0.5f becomes 0x3F000000. The copy
// through memcpy keeps the bits, where a cast would convert the value to 0.
DWORD Bits(float f) {
    DWORD d;
    std::memcpy(&d, &f, 4);
    return d;
}

}  // namespace

TEST_F(DeviceChannelTest, TypeRecordAndDefaults) {
    DeviceChannelPtr dg = NewDeviceChannel();
    ASSERT_TRUE(dg);
    ChannelType type = dg->GetChannelType();
    EXPECT_STREQ(type.name, "DX8 DirectGraphicsChannel");
    EXPECT_TRUE(type.type == KOX_DX8_DIRECTGRAPHICS_GUID);
    EXPECT_TRUE(type.baseType == KOX_DX8_DIRECTGRAPHICS_GUID);
    EXPECT_EQ(type.interfaceVersion, 50);
    EXPECT_EQ(type.typeFlag, 1);
    EXPECT_STREQ(dg->GetChannelName(), "DX8 DirectGraphicsChannel");

    ASSERT_NE(DeviceOf(dg.get()), nullptr);
    EXPECT_TRUE(dg->GetWindowMode());
    // A stored size of 0 means that no size was asked for. The real back buffer is checked further
    // down.
    EXPECT_EQ(dg->GetBackBufferWidth(), 0);
    EXPECT_EQ(dg->GetPresentWindow(), session_->Window());
    EXPECT_EQ(dg->GetDeviceType(), D3DDEVTYPE_HAL);
    EXPECT_FLOAT_EQ(dg->GetCurrentZoomFactor(), 1.0f);
    ProjectionInfo info = dg->GetProjectionInformation();
    EXPECT_FLOAT_EQ(info.near, 0.4f);
    EXPECT_FLOAT_EQ(info.far, 4000.0f);
    EXPECT_FLOAT_EQ(info.factor, 2.0f);
    EXPECT_FLOAT_EQ(info.zoom, 1.0f);
    // The back buffer takes the window's client size.
    D3DSURFACE_DESC back = BackBufferOf(DeviceOf(dg.get()));
    EXPECT_EQ(back.Width, (UINT)Session::kWidth);
    EXPECT_EQ(back.Height, (UINT)Session::kHeight);
    EXPECT_TRUE(session_->HasMessage("DirectX 8.1 or better installed"));
}

// Compares three views of the defaults: the expected constants, the channel's caches and the
// device itself. A cache that disagrees with the device would make the channel skip a state change
// that is needed, since its setters drop repeated values.
TEST_F(DeviceChannelTest, DefaultStatesAndCachesMatchTheDevice) {
    DeviceChannelPtr dg = NewDeviceChannel();
    IDirect3DDevice8* device = DeviceOf(dg.get());
    ASSERT_NE(device, nullptr);
    struct {
        DWORD state, value;
    } renderStates[] = {{D3DRS_DITHERENABLE, TRUE},      {D3DRS_NORMALIZENORMALS, TRUE},
                        {D3DRS_COLORVERTEX, FALSE},      {D3DRS_LOCALVIEWER, TRUE},
                        {D3DRS_CULLMODE, D3DCULL_CCW},   {D3DRS_SRCBLEND, D3DBLEND_ONE},
                        {D3DRS_DESTBLEND, D3DBLEND_ONE}, {D3DRS_ZENABLE, D3DZB_TRUE},
                        {D3DRS_ALPHAREF, 8},             {D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL},
                        {D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL}};
    for (const auto& rs : renderStates) {
        // A start value that matches none of the expected ones, so a GetRenderState that writes
        // nothing shows up as a mismatch.
        DWORD value = 0xDEAD;
        device->GetRenderState((D3DRENDERSTATETYPE)rs.state, &value);
        EXPECT_EQ(value, rs.value) << "render state " << rs.state;
        EXPECT_EQ(dg->GetCachedRenderState(rs.state), rs.value) << "cached render state " << rs.state;
    }
    EXPECT_EQ(dg->GetCachedTextureStageState(7, D3DTSS_MIPFILTER), (DWORD)D3DTEXF_LINEAR);
    // Stage 0 starts from the diffuse colour, as no earlier stage has a result to pass on; stage 2
    // takes the current one.
    EXPECT_EQ(dg->GetCachedTextureStageState(0, D3DTSS_COLORARG1), (DWORD)D3DTA_DIFFUSE);
    EXPECT_EQ(dg->GetCachedTextureStageState(2, D3DTSS_COLORARG1), (DWORD)D3DTA_CURRENT);
    EXPECT_EQ(dg->GetCachedTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS), (DWORD)D3DTTFF_COUNT2);
    EXPECT_EQ(dg->GetCachedTextureStageState(2, D3DTSS_BUMPENVLSCALE), Bits(0.5f));

    // Every read-back entry equals the device, for every stage.
    d3dt::StateSnapshot snapshot;
    ASSERT_TRUE(d3dt::GetStateSnapshot(device, &snapshot));
    // The numbering of render states has gaps. The device refuses those numbers and the loop
    // passes over them.
    for (DWORD state = 7; state <= 172; ++state) {
        DWORD value = 0;
        if (FAILED(device->GetRenderState((D3DRENDERSTATETYPE)state, &value))) continue;
        EXPECT_EQ(dg->GetCachedRenderState(state), value) << "render state " << state;
    }
    for (DWORD type = 1; type <= 28; ++type) {
        // Direct3D 8 defines no texture stage state 12, so there is no device value to compare
        // with.
        if (type == 12) continue;
        for (DWORD stage = 0; stage < 8; ++stage)
            EXPECT_EQ(dg->GetCachedTextureStageState(stage, type), snapshot.stageState[stage][type])
                << "stage " << stage << " type " << type;
    }
}

TEST_F(DeviceChannelTest, VersionResultsAndTheirMessages) {
    const std::string tooOld = " installed\n please install DirectX 8.1 for this application to work correctly";
    // `device` tells whether the channel should end up with both a Direct3D object and a device.
    // The message type does not decide that: 0x800 reports an error and still gets a device, and
    // the unknown versions 0x400 and 0x900 are only reported as information.
    struct Case {
        DWORD version;
        std::string message;
        int type;
        bool device;
    } cases[] = {
        {0, "No DirectX installed or error getting direct x version", MESSAGE_ERROR, false},
        {0x100, "DirectX 1" + tooOld, MESSAGE_ERROR, false},
        {0x300, "DirectX 3" + tooOld, MESSAGE_ERROR, false},
        {0x601, "DirectX 6.1" + tooOld, MESSAGE_ERROR, false},
        {0x700, "DirectX 7" + tooOld, MESSAGE_ERROR, false},
        {0x800, "DirectX 8" + tooOld, MESSAGE_ERROR, true},
        {0x801, "DirectX 8.1 or better installed", MESSAGE_USER_INFO, true},
        {0x400, "Unknown version of DirectX installed.", MESSAGE_USER_INFO, true},
        {0x900, "Unknown version of DirectX installed.", MESSAGE_USER_INFO, true},
    };
    // GetDirect3dDevice retries a missing device once more than 1000 ms have passed. At tick 100
    // it cannot, so the null results below are those of the creation itself.
    Clock clock(100);  // no restore attempt while the cases run
    Kox_DX8_DirectGraphicsChannel::SetDirectXVersionProbe(ForcedVersion);
    for (const Case& c : cases) {
        forcedVersion = c.version;
        // Cleared just before the creation, because the version message is expected as the first
        // entry.
        session_->Messages().clear();
        DeviceChannelPtr dg = NewDeviceChannel();
        ASSERT_FALSE(session_->Messages().empty()) << std::hex << c.version;
        EXPECT_EQ(session_->Messages()[0].text, c.message) << std::hex << c.version;
        EXPECT_EQ(session_->Messages()[0].type, c.type) << std::hex << c.version;
        EXPECT_EQ(dg->GetDirect3d() != nullptr, c.device) << std::hex << c.version;
        EXPECT_EQ(dg->GetDirect3dDevice() != nullptr, c.device) << std::hex << c.version;
    }
}

// SetUp has removed any forced probe, so this runs the channel's own detection. The captured debug
// text is printed if the result differs.
TEST_F(DeviceChannelTest, ProbeFindsTheInstalledRuntime) {
    DebugCapture debug;
    EXPECT_EQ(Kox_DX8_DirectGraphicsChannel::GetDirectXVersion(), 0x801u) << debug.Text();
}

TEST_F(DeviceChannelTest, DepthFormatFollowsStencilSupport) {
    for (bool stencil : {true, false}) {
        d3dt::CapabilityProfile profile;
        profile.stencilFormats = stencil;
        // The profile has to be in place before the channel is made, since the depth format is
        // chosen while the device is created. With stencil formats the result is D24S8, without
        // them D16.
        d3dt::SetCapabilityProfile(profile);
        DeviceChannelPtr dg = NewDeviceChannel();
        ASSERT_NE(DeviceOf(dg.get()), nullptr);
        EXPECT_EQ(dg->GetUseStencilBuffer(), stencil);
        EXPECT_EQ(DepthFormatOf(DeviceOf(dg.get())), stencil ? D3DFMT_D24S8 : D3DFMT_D16);
    }
}

// The comparison with the count is strict. With 2 and 4 samples supported, a count of 4 gives 2
// samples and it takes 5 to get 4; a count of 1 finds nothing below it and leaves multisampling
// off.
TEST_F(DeviceChannelTest, MultisampleSearchTakesTheHighestTypeBelowTheCount) {
    d3dt::CapabilityProfile profile;
    profile.multiSampleTypes = {D3DMULTISAMPLE_2_SAMPLES, D3DMULTISAMPLE_4_SAMPLES};
    d3dt::SetCapabilityProfile(profile);
    struct {
        int count;
        D3DMULTISAMPLE_TYPE expected;
    } cases[] = {{0, D3DMULTISAMPLE_NONE},      {1, D3DMULTISAMPLE_NONE},
                 {3, D3DMULTISAMPLE_2_SAMPLES}, {4, D3DMULTISAMPLE_2_SAMPLES},
                 {5, D3DMULTISAMPLE_4_SAMPLES}, {16, D3DMULTISAMPLE_4_SAMPLES}};
    DeviceChannelPtr dg = NewDeviceChannel();
    for (const auto& c : cases) {
        dg->SetMultiSampleCount(c.count);
        // The reset puts the new count into the present parameters, so one channel can serve all
        // the cases.
        ASSERT_TRUE(dg->ResetDevice()) << c.count;
        EXPECT_EQ(dg->GetPresentParameters().MultiSampleType, c.expected) << c.count;
    }
}

TEST_F(DeviceChannelTest, FailedCreationReportsTheResultAndKeepsDirect3D) {
    struct {
        HRESULT result;
        // The message specific to this result, which comes ahead of the general ones. E_FAIL has
        // none, so its list is one entry shorter.
        const char* first;
    } cases[] = {{D3DERR_INVALIDCALL, "D3DERR_INVALIDCALL "},
                 {D3DERR_NOTAVAILABLE, "D3DERR_NOTAVAILABLE"},
                 {D3DERR_OUTOFVIDEOMEMORY, "No video memory"},
                 {E_FAIL, nullptr}};
    // Holds the time below the retry interval, so that asking for the device at the end of a case
    // does not start another creation.
    Clock clock(100);
    for (const auto& c : cases) {
        d3dt::InjectFailure(d3dt::Call::CreateDevice, c.result);
        session_->Messages().clear();
        DeviceChannelPtr dg = NewDeviceChannel();
        // The errors in the order they must arrive. These are beginnings of the messages, as some
        // go on with a value such as the result code or the size tried.
        std::vector<std::string> expected;
        if (c.first) expected.push_back(c.first);
        for (const char* text : {"ZOR_INIT_ERROR_DDRAWINITERROR", "hr : ",
                                 "Tried to create a 3d device and failed",
                                 "Resolution width that was tried : ",
                                 "Resolution height that was tried : "})
            expected.push_back(text);
        std::vector<std::string> errors;
        // The version message is of the information type and is filtered out here, so the indexes
        // count errors alone.
        for (const Message& m : session_->Messages())
            if (m.type == MESSAGE_ERROR) errors.push_back(m.text);
        // Has to be an ASSERT: the loop below indexes both lists with the same counter.
        ASSERT_EQ(errors.size(), expected.size()) << std::hex << c.result;
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_TRUE(StartsWith(errors[i], expected[i])) << errors[i];
        // The "hr : " line carries the result as a signed decimal number. It is the second error,
        // or the third when a specific message comes first.
        EXPECT_NE(errors[c.first ? 2 : 1].find(std::to_string((int)c.result)), std::string::npos);
        EXPECT_NE(dg->GetDirect3d(), nullptr);
        EXPECT_EQ(dg->GetDirect3dDevice(), nullptr);
        d3dt::ClearInjectedFailures();
    }
}

// Follows ResetDevice through its three outcomes: the reset works, the reset fails once and works
// on a newly created device, or it fails there too and the channel gives up both objects.
TEST_F(DeviceChannelTest, ResetRecreatesOnceThenGivesUp) {
    DeviceChannelPtr dg = NewDeviceChannel();
    ASSERT_NE(DeviceOf(dg.get()), nullptr);

    // A plain reset keeps the device and refills the caches with the defaults.
    dg->SetRenderState(D3DRS_ALPHAREF, 99);
    EXPECT_TRUE(dg->ResetDevice());
    EXPECT_EQ(dg->GetCachedRenderState(D3DRS_ALPHAREF), 8u);

    // One failed reset: a new Direct3D object and device, reset once more.
    d3dt::InjectFailure(d3dt::Call::Reset, D3DERR_INVALIDCALL, 0, 1);
    session_->Messages().clear();
    EXPECT_TRUE(dg->ResetDevice());
    EXPECT_NE(DeviceOf(dg.get()), nullptr);
    EXPECT_FALSE(session_->HasMessage("Failed to reset device"));

    // Both resets fail: nothing is left.
    d3dt::InjectFailure(d3dt::Call::Reset, D3DERR_INVALIDCALL, 0, 2);
    // Without the fixed tick, GetDirect3dDevice at the end could bring the device back and hide
    // that the channel had let go of it.
    Clock clock(100);
    EXPECT_FALSE(dg->ResetDevice());
    EXPECT_TRUE(session_->HasMessage("Failed to reset device"));
    EXPECT_EQ(dg->GetDirect3d(), nullptr);
    EXPECT_EQ(dg->GetDirect3dDevice(), nullptr);
}

// A missing device is retried from GetDirect3dDevice, but only when more than 1000 ms have passed
// since the last try and the channel's window is the active one. The tick is moved by hand to
// stand on both sides of each condition.
TEST_F(DeviceChannelTest, RestoreIsThrottledAndNeedsTheActiveWindow) {
    Clock clock(5000);
    // The count of -1 keeps creation failing until the failures are cleared. It is set before the
    // channel exists, so the creation in its construction is already the first attempt counted.
    d3dt::InjectFailure(d3dt::Call::CreateDevice, D3DERR_NOTAVAILABLE, 0, -1);
    DeviceChannelPtr dg = NewDeviceChannel();
    // Each failed creation leaves this message once, and the list is never cleared here, so the
    // count is the running total of attempts.
    auto attempts = [&] { return session_->CountMessages("Tried to create a 3d device and failed"); };
    ASSERT_EQ(attempts(), 1);

    EXPECT_EQ(dg->GetDirect3dDevice(), nullptr);  // 5000 ms after the start: a try
    EXPECT_EQ(attempts(), 2);
    clock.SetTick(5999);
    EXPECT_EQ(dg->GetDirect3dDevice(), nullptr);
    clock.SetTick(6000);  // exactly 1000 ms: no try
    EXPECT_EQ(dg->GetDirect3dDevice(), nullptr);
    EXPECT_EQ(attempts(), 2);

    HWND other = tessark::platform::CreatePlatformWindow("Other", 8, 8);
    tessark::platform::SetPlatformActiveWindow(other);
    // 4000 ms after the last try the interval is long over, so the other window being active is
    // all that holds the retry back.
    clock.SetTick(9000);
    EXPECT_EQ(dg->GetDirect3dDevice(), nullptr);
    EXPECT_EQ(attempts(), 2);

    tessark::platform::SetPlatformActiveWindow(session_->Window());
    d3dt::ClearInjectedFailures();
    // The tick is still 9000. The try succeeds because the call refused above did not restart the
    // interval, which still counts from 5000.
    EXPECT_NE(dg->GetDirect3dDevice(), nullptr);
    tessark::platform::DestroyPlatformWindow(other);
}

// Width and height grow independently: asking for 400 x 100 after 320 x 200 stores 400 x 200. A
// smaller request changes nothing, and the device's real back buffer must follow the stored size
// at every step.
TEST_F(DeviceChannelTest, BackBufferSizeOnlyGrows) {
    DeviceChannelPtr dg = NewDeviceChannel();
    struct {
        int width, height, storedWidth, storedHeight;
    } steps[] = {{320, 200, 320, 200}, {100, 100, 320, 200}, {400, 100, 400, 200}, {400, 200, 400, 200}};
    for (const auto& s : steps) {
        dg->SetBackBufferSize(s.width, s.height);
        EXPECT_EQ(dg->GetBackBufferWidth(), s.storedWidth);
        EXPECT_EQ(dg->GetBackBufferHeight(), s.storedHeight);
        D3DSURFACE_DESC back = BackBufferOf(DeviceOf(dg.get()));
        EXPECT_EQ(back.Width, (UINT)s.storedWidth);
        EXPECT_EQ(back.Height, (UINT)s.storedHeight);
    }
}

TEST_F(DeviceChannelTest, FullScreenAndBack) {
    DeviceChannelPtr dg = NewDeviceChannel();
    HWND window = session_->Window();
    RECT windowed = {};
    // Rectangle and style are read before the switch, to compare with what the channel puts back
    // when it returns to a window.
    GetWindowRect(window, &windowed);
    const LONG style = GetWindowLongA(window, GWL_STYLE);

    D3DDISPLAYMODE mode = {640, 480, 60, D3DFMT_X8R8G8B8};
    dg->SetFullScreenDeviceMode(mode, 0, true, true);
    EXPECT_FALSE(dg->GetWindowMode());
    EXPECT_EQ((DWORD)GetWindowLongA(window, GWL_STYLE), 0x90080000u);
    EXPECT_EQ(dg->GetBackBufferWidth(), 640);
    ASSERT_NE(DeviceOf(dg.get()), nullptr);
    D3DSURFACE_DESC back = BackBufferOf(DeviceOf(dg.get()));
    EXPECT_EQ(back.Width, 640u);
    EXPECT_EQ(back.Height, 480u);

    // The mode is passed again but does not set the size this time: the stored size returns to 0,
    // and the window goes back to its old place and style.
    dg->SetFullScreenDeviceMode(mode, 0, true, false);
    EXPECT_TRUE(dg->GetWindowMode());
    EXPECT_EQ(GetWindowLongA(window, GWL_STYLE), style);
    RECT restored = {};
    GetWindowRect(window, &restored);
    EXPECT_EQ(restored.left, windowed.left);
    EXPECT_EQ(restored.right, windowed.right);
    EXPECT_EQ(restored.bottom, windowed.bottom);
    EXPECT_EQ(dg->GetBackBufferWidth(), 0);
    EXPECT_EQ(dg->GetBackBufferHeight(), 0);
    EXPECT_NE(DeviceOf(dg.get()), nullptr);
}

TEST_F(DeviceChannelTest, WindowedWithoutSavedRectangleTakesHalfTheDesktop) {
    DeviceChannelPtr dg = NewDeviceChannel();
    HWND window = session_->Window();
    // Changes the mode flag without going through the switch that saves the window's rectangle and
    // style. The call below then has nothing to restore and falls back to a default place: the
    // desktop's top left corner, at half its width and height.
    dg->SetWindowMode(false);  // full screen without a switch: nothing was saved
    const LONG style = GetWindowLongA(window, GWL_STYLE);
    D3DDISPLAYMODE mode = {640, 480, 60, D3DFMT_X8R8G8B8};
    dg->SetFullScreenDeviceMode(mode, 0, true, false);
    RECT desk = {}, rect = {};
    GetClientRect(GetDesktopWindow(), &desk);
    GetWindowRect(window, &rect);
    EXPECT_EQ(rect.left, desk.left);
    EXPECT_EQ(rect.top, desk.top);
    EXPECT_EQ(rect.right - rect.left, (desk.right - desk.left) / 2);
    EXPECT_EQ(rect.bottom - rect.top, (desk.bottom - desk.top) / 2);
    EXPECT_EQ(GetWindowLongA(window, GWL_STYLE), style);  // a style never saved is not restored
}

TEST_F(DeviceChannelTest, SwitchCreationFailureRetriesAt640x400) {
    // Windowed, the small retry works; full screen, 640 x 400 is no display mode and fails too.
    for (bool fullScreen : {false, true}) {
        DeviceChannelPtr dg = NewDeviceChannel();
        // One failure is injected, so the creation at 1024 x 768 fails and the retry meets the
        // device's own rules.
        d3dt::InjectFailure(d3dt::Call::CreateDevice, D3DERR_OUTOFVIDEOMEMORY, 0, 1);
        D3DDISPLAYMODE mode = {1024, 768, 60, D3DFMT_X8R8G8B8};
        session_->Messages().clear();
        dg->SetFullScreenDeviceMode(mode, 0, false, fullScreen);
        // The whole message list is compared. Both cases log the same two lines, so the second
        // failure in full screen adds no message.
        EXPECT_EQ(session_->Texts(),
                  (std::vector<std::string>{
                      "Kox_DX8_DirectGraphicsChannel::SetFullScreenDeviceMode: Failed to create new device",
                      "Kox_DX8_DirectGraphicsChannel::SetFullScreenDeviceMode: Out of video memory"}));
        // The retry size stays stored whether or not the retry gave a device.
        EXPECT_EQ(dg->GetBackBufferWidth(), 640);
        EXPECT_EQ(dg->GetBackBufferHeight(), 400);
        EXPECT_EQ(dg->GetPresentParameters().BackBufferHeight, 400u);
        EXPECT_EQ(DeviceOf(dg.get()) != nullptr, !fullScreen);
        if (!fullScreen) {
            EXPECT_EQ(BackBufferOf(DeviceOf(dg.get())).Height, 400u);
        }
        d3dt::ClearInjectedFailures();
    }
}

TEST_F(DeviceChannelTest, CachedSettersSkipRepeatsAndStayInRange) {
    DeviceChannelPtr dg = NewDeviceChannel();
    ASSERT_NE(DeviceOf(dg.get()), nullptr);
    // Counts the device calls made by `call`. The trace is emptied first, so calls recorded
    // earlier are not counted.
    auto traced = [](const std::function<void()>& call) {
        d3dt::TakeCallTrace();
        d3dt::EnableCallTrace(true);
        call();
        d3dt::EnableCallTrace(false);
        return d3dt::TakeCallTrace().size();
    };
    // Render states 7 to 173 are forwarded; 6 and 174 lie just outside and are dropped. Setting
    // the same value again must reach the device in no case.
    struct {
        DWORD state;
        size_t calls;
    } renderCases[] = {{6, 0}, {7, 1}, {173, 1}, {174, 0}};
    for (const auto& c : renderCases) {
        EXPECT_EQ(traced([&] { dg->SetRenderState(c.state, 0x1234); }), c.calls) << c.state;
        EXPECT_EQ(traced([&] { dg->SetRenderState(c.state, 0x1234); }), 0u) << c.state;
    }
    EXPECT_EQ(dg->GetCachedRenderState(173), 0x1234u);
    // Stages end at 7 and types at 28. Types 0 and 12 are forwarded although Direct3D 8 gives them
    // no meaning: the channel checks the range, not whether a number is defined.
    struct {
        DWORD stage, type;
        size_t calls;
    } stageCases[] = {{8, 1, 0}, {0, 0, 1}, {1, 12, 1}, {7, 28, 1}, {0, 29, 0}};
    for (const auto& c : stageCases) {
        auto set = [&] { dg->SetTextureStageState(c.stage, (D3DTEXTURESTAGESTATETYPE)c.type, 0x77); };
        EXPECT_EQ(traced(set), c.calls) << c.stage << "/" << c.type;
        EXPECT_EQ(traced(set), 0u) << c.stage << "/" << c.type;
    }
    EXPECT_EQ(dg->GetCachedTextureStageState(1, 12), 0x77u);
}

TEST_F(DeviceChannelTest, ProjectionFromNearFarFactorAndZoom) {
    DeviceChannelPtr dg = NewDeviceChannel();
    ASSERT_NE(DeviceOf(dg.get()), nullptr);
    D3DXMATRIX p = dg->GetProjectionMatrix();
    // The numerators are twice the near distance, 2 * 0.4 = 0.8, over the width and height of the
    // view at the near plane. The depth terms are far / (far - near) and -near * far / (far -
    // near), with 0.4 * 4000 = 1600. _34 = 1 and _44 = 0 make it a left-handed perspective.
    EXPECT_NEAR(p._11, 0.8f / 0.43086666f, 1e-4);
    EXPECT_NEAR(p._22, 0.8f / 0.3222f, 1e-4);
    EXPECT_NEAR(p._33, 4000.0f / 3999.6f, 1e-6);
    EXPECT_NEAR(p._43, -1600.0f / 3999.6f, 1e-6);
    EXPECT_EQ(p._34, 1.0f);
    EXPECT_EQ(p._44, 0.0f);

    // Zoom 2 doubles both scales, while the current zoom factor is the inverse, 1 / 2 = 0.5.
    dg->SetProjectionMatrix(0.4f, 4000.0f, 2.0f, 2.0f);
    D3DXMATRIX zoomed = dg->GetProjectionMatrix();
    EXPECT_NEAR(zoomed._11, 2 * p._11, 1e-4);
    EXPECT_NEAR(zoomed._22, 2 * p._22, 1e-4);
    EXPECT_FLOAT_EQ(dg->GetCurrentZoomFactor(), 0.5f);

    // Zoom 0: recorded, but the projection and the planes stay finite and unchanged.
    D3DXPLANE before = dg->GetViewFrustumPlane(0);
    dg->SetProjectionMatrix(0.4f, 4000.0f, 2.0f, 0.0f);
    EXPECT_EQ(dg->GetProjectionInformation().zoom, 0.0f);
    EXPECT_EQ(dg->GetCurrentZoomFactor(), 0.0f);
    D3DXMATRIX kept = dg->GetProjectionMatrix();
    EXPECT_EQ(std::memcmp(&kept, &zoomed, sizeof kept), 0);
    for (int i = 0; i < 6; ++i) {
        D3DXPLANE plane = dg->GetViewFrustumPlane(i);
        EXPECT_TRUE(std::isfinite(plane.a) && std::isfinite(plane.b) && std::isfinite(plane.c) &&
                    std::isfinite(plane.d));
    }
    D3DXPLANE after = dg->GetViewFrustumPlane(0);
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);

    // The matrix form sets the device only.
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    dg->SetProjectionMatrix(identity);
    D3DXMATRIX set = dg->GetProjectionMatrix();
    EXPECT_EQ(std::memcmp(&set, &identity, sizeof set), 0);
    // Still the 0 from the call before: setting a matrix does not touch the zoom record.
    EXPECT_EQ(dg->GetCurrentZoomFactor(), 0.0f);
}

TEST_F(DeviceChannelTest, BoxesAgainstTheFrustum) {
    DeviceChannelPtr dg = NewDeviceChannel();
    ASSERT_NE(DeviceOf(dg.get()), nullptr);
    // Identity view and projection: the planes are x = ±1, y = ±1, z = 1 and z = -1.
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    DeviceOf(dg.get())->SetTransform(D3DTS_VIEW, &identity);
    dg->SetProjectionMatrix(identity);
    // Needed because setting a matrix does not update the planes. Without this call the boxes
    // would be tested against the perspective frustum set at creation.
    dg->CalcFrustumPlanes();
    // A box is hidden only when it lies wholly beyond one plane. Touching counts as visible, so a
    // box starting at x = 1.0 passes and one starting at 1.001 does not. The last box has all its
    // corners outside and must still be visible.
    struct {
        D3DXVECTOR3 min, max;
        bool visible;
    } boxes[] = {
        {{-0.5f, -0.5f, 0.0f}, {0.5f, 0.5f, 0.5f}, true},
        {{1.0f, 0.0f, 0.0f}, {2.0f, 0.5f, 0.5f}, true},     // touches the right plane
        {{1.001f, 0.0f, 0.0f}, {2.0f, 0.5f, 0.5f}, false},  // just beyond it
        {{-3.0f, 0.0f, 0.0f}, {-1.001f, 0.5f, 0.5f}, false},
        {{0.0f, 1.5f, 0.0f}, {0.5f, 2.0f, 0.5f}, false},
        {{0.0f, -2.0f, 0.0f}, {0.5f, -1.0f, 0.5f}, true},
        {{0.0f, 0.0f, 1.01f}, {0.5f, 0.5f, 3.0f}, false},   // beyond far
        {{0.0f, 0.0f, -3.0f}, {0.5f, 0.5f, -1.01f}, false}, // before near
        {{-5.0f, -5.0f, -5.0f}, {5.0f, 5.0f, 5.0f}, true},  // around everything
    };
    for (auto& b : boxes)
        EXPECT_EQ(dg->CheckAABBVisible(b.min, b.max), b.visible)
            << b.min.x << "," << b.min.y << "," << b.min.z;
    D3DXPLANE right = dg->GetViewFrustumPlane(0);
    // Indexes outside 0 to 5 return plane 0 instead of reading past the six planes.
    for (int index : {6, -1}) {
        D3DXPLANE plane = dg->GetViewFrustumPlane(index);
        EXPECT_EQ(std::memcmp(&plane, &right, sizeof plane), 0) << index;
    }
}

// Version 0 makes the channel stop before it creates anything, and the tick of 100 prevents a
// later retry. The methods must then return harmless values: identity matrix, empty rectangle,
// input unchanged.
TEST_F(DeviceChannelTest, WithoutDeviceEverythingIsNeutral) {
    Clock clock(100);
    forcedVersion = 0;
    Kox_DX8_DirectGraphicsChannel::SetDirectXVersionProbe(ForcedVersion);
    DeviceChannelPtr dg = NewDeviceChannel();
    ASSERT_EQ(dg->GetDirect3dDevice(), nullptr);
    // A box this far off would be outside any ordinary frustum, so the result true shows that
    // boxes count as visible as long as there are no planes.
    D3DXVECTOR3 min(-1e6f, -1e6f, -1e6f), max(-1e6f + 1, -1e6f + 1, -1e6f + 1);
    EXPECT_TRUE(dg->CheckAABBVisible(min, max));  // planes not computed yet
    D3DXMATRIX m = dg->GetCameraMatrix();
    EXPECT_EQ(m._11, 1.0f);
    EXPECT_EQ(m._41, 0.0f);
    EXPECT_EQ(dg->GetViewPortRect().right, 0);
    D3DXVECTOR3 v(1, 2, 3);
    D3DXVECTOR3 r = dg->TransformPositionTo3DSpace(v);
    EXPECT_EQ(r.x, 1.0f);
    D3DXMATRIX untouched;
    // Sixteen different values, 3 to 18, so that a write to any element shows in the comparison.
    for (int i = 0; i < 16; ++i) untouched.m[i / 4][i % 4] = 3.0f + (float)i;
    D3DXMATRIX copy = untouched;
    dg->GetViewPortScalingMatrix(untouched);
    EXPECT_EQ(std::memcmp(&copy, &untouched, sizeof copy), 0);
    dg->SetRenderState(D3DRS_ALPHAREF, 5);
    // Without a device the setter leaves the cache alone too. Had it kept the 5, a device created
    // later would not match the cache.
    EXPECT_EQ(dg->GetCachedRenderState(D3DRS_ALPHAREF), 0u);
    // Nothing to compare: the test passes if the call returns.
    dg->DrawLine(v, v);
}

// Projects points to the screen and back. Viewport, destination offset and world transform must
// all be undone on the way back, so a step handled in one direction alone would break the round
// trip.
TEST_F(DeviceChannelTest, ScreenMappingRoundTrip) {
    DeviceChannelPtr dg = NewDeviceChannel();
    ASSERT_NE(DeviceOf(dg.get()), nullptr);
    D3DVIEWPORT8 viewport = {8, 4, 48, 40, 0.0f, 1.0f};
    dg->SetViewPort(viewport);
    dg->SetDestinationCoords(5, 7);
    RECT rect = dg->GetViewPortRect();
    EXPECT_EQ(rect.left, 8);
    EXPECT_EQ(rect.top, 4);
    // Right and bottom are position plus size, 8 + 48 and 4 + 40. The destination offset is not
    // part of the rectangle.
    EXPECT_EQ(rect.right, 56);
    EXPECT_EQ(rect.bottom, 44);

    D3DXMATRIX world;
    D3DXMatrixIdentity(&world);
    world._41 = 0.25f;  // the world transform takes part too
    DeviceOf(dg.get())->SetTransform(D3DTS_WORLD, &world);

    // The centre of the view maps to the centre of the viewport plus the destination offset.
    D3DXVECTOR3 centre = dg->GetScreenPresentCoordsFromVector(D3DXVECTOR3(-0.25f, 0.0f, 3.0f));
    EXPECT_NEAR(centre.x, 8 + 24 + 5, 1e-3);
    EXPECT_NEAR(centre.y, 4 + 20 + 7, 1e-3);

    const D3DXVECTOR3 points[] = {{0.3f, -0.2f, 3.0f}, {-1.0f, 0.5f, 10.0f}, {0.0f, 0.0f, 1.0f}};
    for (const D3DXVECTOR3& p : points) {
        D3DXVECTOR3 screen = dg->GetScreenPresentCoordsFromVector(p);
        D3DXVECTOR3 back = dg->TransformPositionTo3DSpace(screen);
        // The allowed error grows with the distance: at z = 10 it is 0.01 across and 0.1 in depth.
        // Depth gets more room because the projection squeezes far distances into a narrow range
        // just below 1.
        EXPECT_NEAR(back.x, p.x, 1e-3 * std::fabs(p.z));
        EXPECT_NEAR(back.y, p.y, 1e-3 * std::fabs(p.z));
        EXPECT_NEAR(back.z, p.z, 1e-2 * std::fabs(p.z));
    }
}

TEST_F(DeviceChannelTest, VertexProcessingFollowsTheHardwareTransformCaps) {
    // `created` is the mode chosen when the channel is made, `switched` the one after a mode
    // switch with `allow` as its third argument. Refusing hardware turns mixed into software
    // processing; allowing it adds nothing where the device lacks hardware transform.
    struct {
        bool hardware, allow;
        DWORD created, switched;
    } cases[] = {{true, true, D3DCREATE_MIXED_VERTEXPROCESSING, D3DCREATE_MIXED_VERTEXPROCESSING},
                 {true, false, D3DCREATE_MIXED_VERTEXPROCESSING, D3DCREATE_SOFTWARE_VERTEXPROCESSING},
                 {false, true, D3DCREATE_SOFTWARE_VERTEXPROCESSING, D3DCREATE_SOFTWARE_VERTEXPROCESSING}};
    for (const auto& c : cases) {
        d3dt::CapabilityProfile profile;
        profile.hardwareTransform = c.hardware;
        d3dt::SetCapabilityProfile(profile);
        DeviceChannelPtr dg = NewDeviceChannel();
        D3DDEVICE_CREATION_PARAMETERS creation = {};
        ASSERT_NE(DeviceOf(dg.get()), nullptr);
        DeviceOf(dg.get())->GetCreationParameters(&creation);
        EXPECT_EQ(creation.BehaviorFlags, c.created);
        D3DDISPLAYMODE mode = {640, 480, 60, D3DFMT_X8R8G8B8};
        // Stays windowed but still creates a device anew. Behaviour flags are fixed at creation,
        // so mixed could not turn into software processing on the old device.
        dg->SetFullScreenDeviceMode(mode, 0, c.allow, false);
        ASSERT_NE(DeviceOf(dg.get()), nullptr);
        DeviceOf(dg.get())->GetCreationParameters(&creation);
        EXPECT_EQ(creation.BehaviorFlags, c.switched);
    }
}

TEST_F(DeviceChannelTest, ReCreationKeepsTheGivenWindowAndLeaksNothing) {
    DeviceChannelPtr dg = NewDeviceChannel();
    // Counted with the channel's objects alive. Creating three more times must end at the same
    // number, so each CreateD3D has to release what it replaces.
    const int live = d3dt::LiveObjectCount();
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(dg->CreateD3D());
    EXPECT_EQ(d3dt::LiveObjectCount(), live);

    HWND other = tessark::platform::CreatePlatformWindow("Other", 32, 24);
    dg->SetWindowHandle(other);
    EXPECT_EQ(dg->GetPresentParameters().hDeviceWindow, other);
    // The failed reset makes the channel build its device again. The window given by
    // SetWindowHandle must outlive that, and the 32 pixel wide back buffer proves that the new
    // device really uses it.
    d3dt::InjectFailure(d3dt::Call::Reset, D3DERR_INVALIDCALL, 0, 1);  // forces a re-creation
    EXPECT_TRUE(dg->ResetDevice());
    EXPECT_EQ(dg->GetPresentParameters().hDeviceWindow, other);
    EXPECT_EQ(BackBufferOf(DeviceOf(dg.get())).Width, 32u);
    // The channel goes first, so that its device never refers to a destroyed window.
    dg.reset();
    tessark::platform::DestroyPlatformWindow(other);
}
