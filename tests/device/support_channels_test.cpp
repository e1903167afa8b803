// The device-use, surface and render bases: type records, linking under the device channel,
// invalidation on reset and at the device channel's end, surface settings and draw routing,
// and the render channel's frame and loss handling.
#include "DeviceTestSession.h"

#include <ZorChunkReader.h>
#include <Zor_ChannelGroup.h>
#include <rendering/Kox_DX8_D3DDeviceUse.h>
#include <rendering/Kox_DX8_DepthSortRender.h>
#include <rendering/Kox_DX8_RenderChannel.h>
#include <rendering/Kox_DX8_SurfaceChannel.h>
#include <rendering/PointerSet.h>
#include <values/Kox_DX8_MaterialChannel.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <vector>

using namespace devicetest;
namespace d3dt = tessark::d3d8test;

namespace {

// In-process subclasses count what the device channel and the objects ask of them.
class CountingUser : public Kox_DX8_D3DDeviceUse {
public:
    // Counts without calling the base class, so a test sees how often the device channel asked for
    // a release and nothing else happens.
    void InvalidateDeviceObjects() override { ++invalidated; }
    // Passes the call on after counting: the tests expect DeviceChannel() to be null once the
    // device channel is gone, and counting alone wouldn't clear the pointer.
    void InvalidateDirectGraphics() override {
        ++forgotten;
        Kox_DX8_D3DDeviceUse::InvalidateDirectGraphics();
    }
    Kox_DX8_DirectGraphicsChannel* DeviceChannel() const { return directGraphics_; }
    int invalidated = 0;
    int forgotten = 0;
};

// Replaces the drawing itself with a count, so a test can tell which draw pass got as far as
// DoDrawSurface and which reset flag it handed over. No device state changes.
class CountingSurface : public Kox_DX8_SurfaceChannel {
public:
    void DoDrawSurface(bool resetStages) override {
        ++draws;
        lastReset = resetStages;
    }
    int draws = 0;
    bool lastReset = false;
};

// Counts the frames in which CallChannel got as far as the objects. The count stands still when a
// call is spent on recovering the device, and the override draws nothing, so the picture holds the
// clear colour alone.
class CountingRender : public Kox_DX8_RenderChannel {
public:
    void RenderObjects() override { ++rendered; }
    Kox_DX8_DirectGraphicsChannel* DeviceChannel() const { return directGraphics_; }
    int rendered = 0;
};

// Leaves a mark in the device's call trace when it is called.
class Marker : public Zor_Channel {
public:
    explicit Marker(DWORD mark) : mark_(mark) {}
    void CallChannel() override {
        // Does nothing while device is null. D3DRS_AMBIENT is render state 139, so a mark of 0x111
        // appears in the trace as SetRenderState(139, 273).
        if (device) device->SetRenderState(D3DRS_AMBIENT, mark_);
    }
    IDirect3DDevice8* device = nullptr;

private:
    DWORD mark_;
};

// Compares addresses and doesn't read through child, which lets a test ask about a channel it has
// just deleted.
bool LinkedUnder(Zor_Channel* parent, Zor_Channel* child) {
    for (int i = 0; i < parent->GetChildCount(); ++i)
        if (channelInternal.GetInternalChild(parent, i) == child) return true;
    return false;
}

// A skip in SetUp keeps the test body from running, so a body can use session_ without a null
// check.
class SupportChannelsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!Session::HasDirectoryLister()) GTEST_SKIP() << "no directory lister plug-in";
        session_ = std::make_unique<Session>();
    }
    // Runs after the test body has returned, so channels held by the body's local pointers are
    // destroyed while the engine still exists.
    void TearDown() override { session_.reset(); }
    std::unique_ptr<Session> session_;
};

}  // namespace

TEST_F(SupportChannelsTest, TypeRecords) {
    struct {
        GUID type;
        const char* name;
    } cases[] = {{KOX_DX8_D3DDEVICEUSE_GUID, "DX8 D3DDeviceUse"},
                 {KOX_DX8_SURFACE_GUID, "DX8 Surface"},
                 {KOX_DX8_RENDER_GUID, "DX8 Render"}};
    for (const auto& c : cases) {
        Zor_Channel* channel = session_->Create(c.type);
        ASSERT_NE(channel, nullptr) << c.name;
        ChannelType type = channel->GetChannelType();
        EXPECT_STREQ(type.name, c.name);
        EXPECT_TRUE(type.type == c.type) << c.name;
        // Each of these types is its own base type, so both GUIDs have to match the one it was
        // created from.
        EXPECT_TRUE(type.baseType == c.type) << c.name;
        EXPECT_EQ(type.mainVersion, 1);
        EXPECT_EQ(type.interfaceVersion, 50);
        EXPECT_EQ(type.channelVersion, 1);
        EXPECT_EQ(type.typeFlag, 0);
        delete channel;
    }
}

TEST_F(SupportChannelsTest, DeviceUserLinksAndUnlinksItself) {
    Kox_DX8_DirectGraphicsChannel* dg = session_->UniqueDeviceChannel();
    ASSERT_NE(dg, nullptr);
    // Taken before the users exist, so children the device channel already has don't disturb the
    // comparison at the end.
    const int before = dg->GetChildCount();
    Zor_Channel* a = session_->Create(KOX_DX8_D3DDEVICEUSE_GUID);
    Zor_Channel* b = session_->Create(KOX_DX8_SURFACE_GUID);
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(LinkedUnder(dg, a));
    EXPECT_TRUE(LinkedUnder(dg, b));
    // Creation alone has to make these links, as the test never calls SetChild. Exactly 2 also
    // means that nothing else sits at position 0.
    EXPECT_EQ(dg->GetChildLinkPositionCount(0), 2);
    delete a;
    EXPECT_FALSE(LinkedUnder(dg, a));
    EXPECT_TRUE(LinkedUnder(dg, b));
    delete b;
    EXPECT_EQ(dg->GetChildCount(), before);
}

TEST_F(SupportChannelsTest, DeviceUsersLeaveInAnyOrderAndEveryOtherUserStaysLinkedOnce) {
    Kox_DX8_DirectGraphicsChannel* dg = session_->UniqueDeviceChannel();
    ASSERT_NE(dg, nullptr);
    const int before = dg->GetChildCount();
    // Counts every link to the channel, where LinkedUnder stops at the first, so a user linked
    // twice or left behind once can be told apart.
    auto linkCount = [&](Zor_Channel* c) {
        int n = 0;
        for (int i = 0; i < dg->GetChildCount(); ++i) n += channelInternal.GetInternalChild(dg, i) == c ? 1 : 0;
        return n;
    };
    struct Case {
        const char* name;
        std::vector<int> order;  // users destroyed, by creation number
        int linkedTwice;         // a user the host links once more (-1: none)
    };
    const Case cases[] = {
        {"first to last", {0, 1, 2, 3, 4}, -1},
        {"last to first", {4, 3, 2, 1, 0}, -1},
        {"middle first", {2, 0, 4, 1, 3}, -1},
        {"a user linked twice", {1, 3, 0, 4, 2}, 3},
    };
    for (const Case& c : cases) {
        std::vector<Zor_Channel*> users;
        for (int i = 0; i < 5; ++i) users.push_back(session_->Create(KOX_DX8_D3DDEVICEUSE_GUID));
        // Creation has already linked this user once, so it now has two links and its destruction
        // must take both away.
        if (c.linkedTwice >= 0) dg->SetChild(users[(size_t)c.linkedTwice], -1, 0);
        std::vector<bool> alive(users.size(), true);
        // All five users are checked after each single deletion, so a removal that drops a
        // neighbour's link or leaves one behind is caught at the step that caused it.
        for (int gone : c.order) {
            delete users[(size_t)gone];
            alive[(size_t)gone] = false;
            // A destroyed user must have 0 links, the doubly linked one 2 while it lives, the
            // others 1. In the last case, with order 1, 3, 0, 4, 2, user 3 still has 2 links after
            // the first deletion and 0 after the second.
            for (size_t i = 0; i < users.size(); ++i)
                EXPECT_EQ(linkCount(users[i]), alive[i] ? (int)i == c.linkedTwice ? 2 : 1 : 0) << c.name << " user " << i;
        }
        EXPECT_EQ(dg->GetChildCount(), before) << c.name;
    }
}

TEST_F(SupportChannelsTest, ResetTellsDeviceUsersOnlyAndDestructionMakesThemForget) {
    Kox_DX8_DirectGraphicsChannel* unique = session_->UniqueDeviceChannel();
    auto user = Make<CountingUser>(session_->Engine());
    auto render = Make<CountingRender>(session_->Engine());
    ASSERT_EQ(user->DeviceChannel(), unique);
    unique->SetChild(render.get(), -1, 0);  // anything may be linked; only users are told

    // Each of the three ways to reset raises invalidated by exactly one: ResetDevice here, then
    // SetFullScreenDeviceMode with its last argument true and again with it false.
    ASSERT_TRUE(unique->ResetDevice());
    EXPECT_EQ(user->invalidated, 1);
    EXPECT_EQ(render->rendered, 0);
    D3DDISPLAYMODE mode = {320, 240, 60, D3DFMT_X8R8G8B8};
    unique->SetFullScreenDeviceMode(mode, 0, true, true);
    EXPECT_EQ(user->invalidated, 2);
    unique->SetFullScreenDeviceMode(mode, 0, true, false);
    EXPECT_EQ(user->invalidated, 3);

    // A second device channel going away releases and forgets its users.
    Kox_DX8_DirectGraphicsChannel* other = session_->CreateDeviceChannel();
    // Creation linked the user under the first device channel, so it is taken off there before it
    // joins the second.
    channelInternal.RemoveChild(unique, user.get());
    // Joining takes two steps, registration as a device user and a child link at position 0.
    other->AddDeviceUser(user.get());
    other->SetChild(user.get(), -1, 0);
    delete other;
    // Three resets plus the end of the second device channel make 4. The user object itself
    // outlives that channel, so its pointer has to be cleared.
    EXPECT_EQ(user->invalidated, 4);
    EXPECT_EQ(user->forgotten, 1);
    EXPECT_EQ(user->DeviceChannel(), nullptr);
    // Undoes the link made by hand above before render is destroyed.
    channelInternal.RemoveChild(unique, render.get());
}

TEST_F(SupportChannelsTest, GroupsOfDeviceUsersGoneBeforeAReset) {
    Kox_DX8_DirectGraphicsChannel* dg = session_->UniqueDeviceChannel();
    // The second round uses the same device channel, so anything left from the first would show as
    // a count other than 6.
    for (int round = 0; round < 2; ++round) {
        Zor_ChannelGroup* group = session_->Engine()->CreateNewGroup("Device Users", false, 0);
        ASSERT_NE(group, nullptr);
        for (int i = 0; i < 3; ++i) {
            ASSERT_NE(session_->Engine()->InitChannelFromType(KOX_DX8_SURFACE_GUID, group, false), nullptr);
            ASSERT_NE(session_->Engine()->InitChannelFromType(KOX_DX8_D3DDEVICEUSE_GUID, group, false), nullptr);
        }
        // Three surfaces and three plain device users: surfaces count as device users too.
        EXPECT_EQ(dg->GetChildLinkPositionCount(0), 6);
        session_->Engine()->engineInterfaceExt->ReleaseGroups();  // as a project reload does
        // Has to be 0 before the reset that follows: ResetDevice calls its users, and one left
        // over from a released group would be a dangling pointer.
        EXPECT_EQ(dg->GetChildLinkPositionCount(0), 0);
        EXPECT_TRUE(dg->ResetDevice());
    }
}

// The device's set of its users answers as a plain set does through growth, removal of most
// members and reuse of the room they leave.
TEST(PointerSetTest, AnswersAsAPlainSetThroughGrowthRemovalAndReuse) {
    // Only the addresses matter; the long values are never read. One block of 5000 elements gives
    // distinct, evenly spaced pointers.
    std::vector<long> objects(5000);
    auto at = [&](size_t i) { return (const void*)&objects[i]; };
    kox::PointerSet set;
    std::set<const void*> plain;
    // Null is never a member: inserting it is refused, and erasing or looking it up reports false,
    // even on an empty set.
    EXPECT_FALSE(set.Insert(nullptr));
    EXPECT_FALSE(set.Erase(nullptr));
    EXPECT_FALSE(set.Contains(nullptr));
    EXPECT_FALSE(set.Erase(at(0)));
    // The fixed seed gives the same sequence of operations on each run, so a failure can be
    // repeated.
    std::mt19937 random(12);
    const struct {
        int operations;
        int insertPercent;  // the rest removes
    } phases[] = {{6000, 90}, {8000, 20}, {6000, 70}, {12000, 50}, {9000, 5}};
    // The phases carry on with the same set. The first, at 90 percent inserts, makes it grow; the
    // second, at 20, empties most of it; the later ones fill the freed room again, and the last
    // drains it.
    for (const auto& phase : phases) {
        for (int k = 0; k < phase.operations; ++k) {
            const void* p = at(random() % objects.size());
            // At 90 percent, draws 0 to 89 insert and 90 to 99 erase. Pointers repeat, so
            // inserting a present member and erasing an absent one come up as well, and both must
            // report false as the plain set does.
            if ((int)(random() % 100) < phase.insertPercent)
                ASSERT_EQ(set.Insert(p), plain.insert(p).second);
            else
                ASSERT_EQ(set.Erase(p), plain.erase(p) == 1);
        }
        ASSERT_EQ(set.Size(), plain.size());
        // Looks up all 5000 addresses, members or not, so a member lost or a removed one still
        // found is noticed even if no operation returned a wrong answer.
        for (size_t i = 0; i < objects.size(); ++i) ASSERT_EQ(set.Contains(at(i)), plain.count(at(i)) == 1) << i;
    }
}

TEST_F(SupportChannelsTest, SurfaceSettingsRoundTrip) {
    auto surface = Make<CountingSurface>(session_->Engine());
    // What a new surface starts with, read before any setter has run.
    EXPECT_TRUE(surface->GetVisible());
    EXPECT_FALSE(surface->GetTransparentSurface());
    EXPECT_TRUE(surface->GetWriteDepthBuffer());
    EXPECT_TRUE(surface->GetCheckDepthBuffer());

    using Setter = void (Kox_DX8_SurfaceChannel::*)(DWORD, int);
    using Getter = DWORD (Kox_DX8_SurfaceChannel::*)(int);
    struct {
        Setter set;
        Getter get;
    } stageValues[] = {
        {&Kox_DX8_SurfaceChannel::SetColorOp, &Kox_DX8_SurfaceChannel::GetColorOp},
        {&Kox_DX8_SurfaceChannel::SetAplhaOp, &Kox_DX8_SurfaceChannel::GetAplhaOp},
        {&Kox_DX8_SurfaceChannel::SetCoordIndex, &Kox_DX8_SurfaceChannel::GetCoordIndex},
        {&Kox_DX8_SurfaceChannel::SetTextureWrap, &Kox_DX8_SurfaceChannel::GetTextureWrap},
        {&Kox_DX8_SurfaceChannel::SetTillingMode, &Kox_DX8_SurfaceChannel::GetTillingMode},
        {&Kox_DX8_SurfaceChannel::SetColorArg1, &Kox_DX8_SurfaceChannel::GetColorArg1},
        {&Kox_DX8_SurfaceChannel::SetColorArg2, &Kox_DX8_SurfaceChannel::GetColorArg2},
        {&Kox_DX8_SurfaceChannel::SetAlphaArg1, &Kox_DX8_SurfaceChannel::GetAlphaArg1},
        {&Kox_DX8_SurfaceChannel::SetAlphaArg2, &Kox_DX8_SurfaceChannel::GetAlphaArg2},
    };
    Kox_DX8_SurfaceChannel* s = surface.get();
    for (const auto& v : stageValues) {
        // Each stage gets its own number, 100 to 107, so a setter that ignored the stage or hit a
        // neighbour would be read back wrongly.
        for (int stage = 0; stage < 8; ++stage) (s->*v.set)(100 + (DWORD)stage, stage);
        (s->*v.set)(999, 8);   // out of range: ignored
        (s->*v.set)(999, -1);
        // Read after the two out-of-range writes, so a 999 that was clamped into stage 0 or 7
        // would show here.
        for (int stage = 0; stage < 8; ++stage) EXPECT_EQ((s->*v.get)(stage), 100u + (DWORD)stage);
        // A stage past the last reads as 0, not as stage 7's value.
        EXPECT_EQ((s->*v.get)(8), 0u);
    }
    s->SetSourceBlend(D3DBLEND_ONE);
    s->SetDestBlend(D3DBLEND_ZERO);
    s->SetZBias(3);
    s->SetAlphaRejectValue(40);
    s->SetAlphaRejectTest(true);
    s->SetMaterialValue(0.25f, 16);
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    m._42 = 7.0f;
    s->SetWorldMatrix(m);
    EXPECT_EQ(s->GetSourceBlend(), (DWORD)D3DBLEND_ONE);
    EXPECT_EQ(s->GetDestBlend(), (DWORD)D3DBLEND_ZERO);
    EXPECT_EQ(s->GetZBias(), 3u);
    EXPECT_EQ(s->GetAlphaRejectValue(), 40u);
    EXPECT_TRUE(s->GetAlphaRejectTest());
    EXPECT_EQ(s->GetMaterialValue(16), 0.25f);
    EXPECT_EQ(s->GetMaterialValue(17), 0.0f);
    EXPECT_EQ(s->GetWorldMatrix()._42, 7.0f);
    EXPECT_EQ(s->GetObjectData(), nullptr);
}

TEST_F(SupportChannelsTest, SurfaceRoutesBothPassesToDoDrawSurface) {
    auto surface = Make<CountingSurface>(session_->Engine());
    surface->DrawSurface();
    surface->DrawTransparentSurface();
    EXPECT_EQ(surface->draws, 1);  // opaque surface: the opaque pass only
    surface->SetTransparentSurface(true);
    surface->DrawSurface();
    surface->DrawTransparentSurface();
    // The first pair of calls drew once, in the opaque pass. Now that the surface is transparent,
    // the second pair adds one more, so a surface is never drawn in both passes.
    EXPECT_EQ(surface->draws, 2);
    EXPECT_TRUE(surface->lastReset);
}

TEST_F(SupportChannelsTest, SurfaceDrawSetsItsStatesThroughTheDeviceChannel) {
    Kox_DX8_DirectGraphicsChannel* dg = session_->UniqueDeviceChannel();
    // The plain class is needed here, since CountingSurface overrides the method that sets the
    // states.
    auto surface = Make<Kox_DX8_SurfaceChannel>(session_->Engine());
    IDirect3DDevice8* device = dg->GetDirect3dDevice();
    ASSERT_NE(device, nullptr);
    surface->SetWriteDepthBuffer(false);
    surface->SetZBias(2);
    surface->SetNoLightsForPreLight(true);
    D3DXMATRIX world;
    D3DXMatrixIdentity(&world);
    world._43 = 5.0f;
    surface->SetWorldMatrix(world);
    surface->DrawSurface();
    // The snapshot is read from the device itself, so it shows what arrived there and not just
    // what the surface asked for.
    d3dt::StateSnapshot snapshot;
    ASSERT_TRUE(d3dt::GetStateSnapshot(device, &snapshot));
    EXPECT_EQ(snapshot.renderState[D3DRS_ZWRITEENABLE], (DWORD)FALSE);
    EXPECT_EQ(snapshot.renderState[D3DRS_ZBIAS], 2u);
    EXPECT_EQ(snapshot.renderState[D3DRS_LIGHTING], (DWORD)FALSE);
    EXPECT_EQ(snapshot.world._43, 5.0f);
    // The device channel's cached value must agree with the device; a state set past the channel
    // would leave the two out of step.
    EXPECT_EQ(dg->GetCachedRenderState(D3DRS_ZWRITEENABLE), (DWORD)FALSE);

    // Invisible surfaces draw nothing.
    surface->SetZBias(9);
    surface->SetVisible(false);
    surface->DrawSurface();
    ASSERT_TRUE(d3dt::GetStateSnapshot(device, &snapshot));
    // Still 2 from the earlier draw. The bias was changed to 9 before this call so that a draw
    // that did happen would be seen.
    EXPECT_EQ(snapshot.renderState[D3DRS_ZBIAS], 2u);
}

TEST_F(SupportChannelsTest, RenderChannelDrawsAFrameAndRecoversFromLoss) {
    auto render = Make<CountingRender>(session_->Engine());
    Kox_DX8_DirectGraphicsChannel* dg = render->DeviceChannel();
    ASSERT_NE(dg, nullptr);
    EXPECT_EQ(render->GetRuntimeFunctionType(), 0);
    render->SetRuntimeFunctionType(2);
    EXPECT_EQ(render->GetRuntimeFunctionType(), 2);

    render->SetClearColor(0xFF336699);
    render->CallChannel();
    EXPECT_EQ(render->rendered, 1);
    tessark::platform::Frame frame;
    ASSERT_TRUE(tessark::platform::GetLastPresentedFrame(session_->Window(), &frame));
    ASSERT_EQ(frame.width, Session::kWidth);
    // The mask leaves out the top byte, so alpha isn't compared. Pixel 0 has the clear colour
    // because CountingRender draws no objects.
    EXPECT_EQ(frame.pixels[0] & 0xFFFFFF, 0x336699u);

    auto user = Make<CountingUser>(session_->Engine());
    d3dt::SetDeviceLoss(dg->GetDirect3dDevice(), d3dt::DeviceLoss::NotReset);
    render->CallChannel();  // the loss is seen and the device reset
    // Still 1: this call goes into the reset and draws no objects. Drawing resumes with the next
    // CallChannel.
    EXPECT_EQ(render->rendered, 1);
    EXPECT_EQ(user->invalidated, 1);
    EXPECT_EQ(d3dt::GetDeviceLoss(dg->GetDirect3dDevice()), d3dt::DeviceLoss::None);
    render->CallChannel();
    EXPECT_EQ(render->rendered, 2);

    d3dt::InjectFailure(d3dt::Call::Present, D3DERR_DEVICELOST, 0, 1);
    render->CallChannel();
    // Present comes after the objects, so the frame counts as rendered although it was not shown.
    // The device users are told within the same call.
    EXPECT_EQ(render->rendered, 3);
    EXPECT_EQ(user->invalidated, 2);

    // A device that stays lost cannot be reset: it is made anew and the next frame draws.
    d3dt::SetDeviceLoss(dg->GetDirect3dDevice(), d3dt::DeviceLoss::Lost);
    render->CallChannel();
    // Making a new device invalidates the users just as a reset does, since their objects belong
    // to the old one.
    EXPECT_EQ(user->invalidated, 3);
    // The device is asked for again each time: after it has been made anew, a pointer kept from
    // earlier would no longer be valid.
    ASSERT_NE(dg->GetDirect3dDevice(), nullptr);
    EXPECT_EQ(d3dt::GetDeviceLoss(dg->GetDirect3dDevice()), d3dt::DeviceLoss::None);
    render->CallChannel();
    // One more than the 3 before the loss, so the call that made the new device drew no objects
    // itself.
    EXPECT_EQ(render->rendered, 4);
}

// Render textures are drawn before the scene, screen text inside it after the objects: the
// render channel and the depth sort offer both positions.
TEST_F(SupportChannelsTest, RenderChannelsCallTheirLinksBeforeAndInsideTheScene) {
    // Two different marks tell the positions apart in the trace: 0x111 is 273 in decimal and 0x222
    // is 546. The markers live on the stack, so they must be unlinked before they go.
    Marker before(0x111), overlay(0x222);
    auto counting = Make<CountingRender>(session_->Engine());
    Zor_Channel* depthSort = session_->Create(KOX_DX8_DEPTHSORTRENDER_GUID);
    ASSERT_NE(depthSort, nullptr);
    before.device = overlay.device = counting->DeviceChannel()->GetDirect3dDevice();
    // The two channel types offer the same pair of links at different position numbers, so the
    // numbers are part of each case.
    const struct {
        Zor_Channel* render;
        int beforePosition, overlayPosition;
    } cases[] = {{counting.get(), 0, 1}, {depthSort, 4, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.beforePosition);
        ChildCreation* beforeLink = channelInternal.GetChildCreateType(c.render, c.beforePosition);
        ChildCreation* overlayLink = channelInternal.GetChildCreateType(c.render, c.overlayPosition);
        ASSERT_TRUE(beforeLink && overlayLink);
        EXPECT_STREQ(beforeLink->linkName, "Before Scene");
        EXPECT_STREQ(overlayLink->linkName, "Overlays");
        ASSERT_GE(c.render->SetChild(&before, -1, c.beforePosition), 0);
        ASSERT_GE(c.render->SetChild(&overlay, -1, c.overlayPosition), 0);
        d3dt::EnableCallTrace(true);
        c.render->CallChannel();
        std::vector<std::string> trace = d3dt::TakeCallTrace();
        d3dt::EnableCallTrace(false);
        // Gives the index of the first trace line that begins with the text, or -1 if there is
        // none. Matching the start alone leaves the arguments open, as in "Clear(".
        auto at = [&](const std::string& start) {
            auto it = std::find_if(trace.begin(), trace.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; });
            return it == trace.end() ? -1 : (int)(it - trace.begin());
        };
        const int first = at("SetRenderState(139, 273)"), begin = at("BeginScene("), clear = at("Clear(");
        const int second = at("SetRenderState(139, 546)"), end = at("EndScene("), present = at("Present(");
        // Needed before the comparisons: a missing first mark would be -1, which is less than any
        // index and would pass as being before BeginScene.
        ASSERT_GE(first, 0);
        ASSERT_GE(second, 0);
        EXPECT_LT(first, begin);
        EXPECT_LT(clear, second);
        EXPECT_LT(second, end);
        EXPECT_LT(end, present);
        // Takes the markers off so that the next case can link the same two, and so that no render
        // channel keeps pointers to them.
        c.render->RemoveChildren();
    }
    delete depthSort;
}

TEST_F(SupportChannelsTest, SurfaceSettingsSurviveSaveAndLoad) {
    ZorFileSaver saver(session_->Engine());
    ZorChunkReader reader(session_->Engine());
    if (!saver.HasSaverChannel() || !reader.HasReaderChannel())
        GTEST_SKIP() << "no chunk reader or file saver plug-in";
    auto surface = Make<Kox_DX8_SurfaceChannel>(session_->Engine());
    surface->SetTransparentSurface(true);
    surface->SetDestBlend(D3DBLEND_ONE);
    surface->SetTillingMode(D3DTADDRESS_CLAMP, 3);
    surface->SetMaterialValue(0.5f, 12);
    saver.OpenMemory();
    ASSERT_TRUE(surface->SaveChannel(saver));
    // The bytes are copied out while the saver's memory is still open, because CloseMemory comes
    // before they are loaded.
    std::vector<char> bytes(saver.GetBuffer(), saver.GetBuffer() + saver.GetBufferSize());
    saver.CloseMemory();

    auto loaded = Make<Kox_DX8_SurfaceChannel>(session_->Engine());
    reader.SetBuffer(bytes.data(), (int)bytes.size(), true);
    Zor_ChannelGroup* group = session_->Engine()->CreateNewGroup("Surfaces", false, 0);
    ASSERT_TRUE(loaded->LoadChannel(reader, group));
    EXPECT_TRUE(loaded->GetTransparentSurface());
    EXPECT_EQ(loaded->GetDestBlend(), (DWORD)D3DBLEND_ONE);
    EXPECT_EQ(loaded->GetTillingMode(3), (DWORD)D3DTADDRESS_CLAMP);
    // Stage 2 was never set, so it must come back with its default and not with the clamp stored
    // for stage 3.
    EXPECT_EQ(loaded->GetTillingMode(2), (DWORD)D3DTADDRESS_WRAP);
    EXPECT_EQ(loaded->GetMaterialValue(12), 0.5f);
    EXPECT_TRUE(loaded->GetVisible());
}

// Files written before keep loading the same: the block holds each per-stage value for stages
// 0 to 7 in turn (colour op, alpha op, coordinate index, wrap, tiling, colour args, alpha args).
TEST_F(SupportChannelsTest, SurfaceBlockKeepsEachStageValueWhereStoredFilesHoldIt) {
    ZorFileSaver saver(session_->Engine());
    ZorChunkReader reader(session_->Engine());
    if (!saver.HasSaverChannel() || !reader.HasReaderChannel())
        GTEST_SKIP() << "no chunk reader or file saver plug-in";
    using Setter = void (Kox_DX8_SurfaceChannel::*)(DWORD, int);
    using Getter = DWORD (Kox_DX8_SurfaceChannel::*)(int);
    const struct {
        Setter set;
        Getter get;
        int value;  // order of the value in the block
        int stage;
    } cases[] = {
        {&Kox_DX8_SurfaceChannel::SetColorOp, &Kox_DX8_SurfaceChannel::GetColorOp, 0, 0},
        {&Kox_DX8_SurfaceChannel::SetAplhaOp, &Kox_DX8_SurfaceChannel::GetAplhaOp, 1, 1},
        {&Kox_DX8_SurfaceChannel::SetCoordIndex, &Kox_DX8_SurfaceChannel::GetCoordIndex, 2, 7},
        {&Kox_DX8_SurfaceChannel::SetTextureWrap, &Kox_DX8_SurfaceChannel::GetTextureWrap, 3, 2},
        {&Kox_DX8_SurfaceChannel::SetTillingMode, &Kox_DX8_SurfaceChannel::GetTillingMode, 4, 3},
        {&Kox_DX8_SurfaceChannel::SetColorArg1, &Kox_DX8_SurfaceChannel::GetColorArg1, 5, 4},
        {&Kox_DX8_SurfaceChannel::SetColorArg2, &Kox_DX8_SurfaceChannel::GetColorArg2, 6, 5},
        {&Kox_DX8_SurfaceChannel::SetAlphaArg1, &Kox_DX8_SurfaceChannel::GetAlphaArg1, 7, 6},
        {&Kox_DX8_SurfaceChannel::SetAlphaArg2, &Kox_DX8_SurfaceChannel::GetAlphaArg2, 8, 7},
    };
    // 28 bytes of scalars, then nine values of four bytes for eight stages, 288 bytes, then 17
    // times four, 68 bytes: 384 in all.
    constexpr size_t kScalars = 4 + 8 + 16, kBlock = kScalars + 9 * 4 * 8 + 17 * 4;
    auto surface = Make<Kox_DX8_SurfaceChannel>(session_->Engine());
    // Each number encodes its own slot. Texture wrap, value 3 at stage 2, gets slot 3 * 8 + 2 =
    // 26, so 0xA01A is stored and expected 28 + 26 * 4 = 132 bytes into the block.
    for (const auto& c : cases) (surface.get()->*c.set)(0xA000u + (DWORD)(c.value * 8 + c.stage), c.stage);
    saver.OpenMemory();
    ASSERT_TRUE(surface->SaveChannel(saver));
    std::vector<unsigned char> bytes(saver.GetBuffer(), saver.GetBuffer() + saver.GetBufferSize());
    saver.CloseMemory();
    const unsigned char tag[4] = {'S', 'U', 'S', 'T'};
    auto at = std::search(bytes.begin(), bytes.end(), tag, tag + 4);
    ASSERT_NE(at, bytes.end());
    // The framing after the tag is the saver's: the block is where stage 0's colour op follows
    // the scalars.
    const unsigned char first[4] = {0x00, 0xA0, 0x00, 0x00};
    auto value = std::search(at + 4, bytes.end(), first, first + 4);
    ASSERT_NE(value, bytes.end());
    const size_t block = (size_t)(value - bytes.begin()) - kScalars;
    // The scalars must lie wholly after the tag; a match closer to it than 28 bytes would put the
    // start of the block inside or before the tag.
    ASSERT_LE((size_t)(at - bytes.begin()) + 4, block);
    // u32 reads without a bounds check, so the whole block has to fit in the saved bytes first.
    ASSERT_LE(block + kBlock, bytes.size());
    // Puts the value together byte by byte, lowest first, so the check doesn't depend on the byte
    // order or alignment of the machine.
    auto u32 = [&](size_t offset) {
        const unsigned char* p = bytes.data() + block + offset;
        return (DWORD)p[0] | (DWORD)p[1] << 8 | (DWORD)p[2] << 16 | (DWORD)p[3] << 24;
    };
    for (const auto& c : cases)
        EXPECT_EQ(u32(kScalars + (size_t)(c.value * 8 + c.stage) * 4), 0xA000u + (DWORD)(c.value * 8 + c.stage))
            << "value " << c.value << " stage " << c.stage;

    auto loaded = Make<Kox_DX8_SurfaceChannel>(session_->Engine());
    reader.SetBuffer((char*)bytes.data(), (int)bytes.size(), true);
    Zor_ChannelGroup* group = session_->Engine()->CreateNewGroup("Surfaces", false, 0);
    ASSERT_TRUE(loaded->LoadChannel(reader, group));
    for (const auto& c : cases) {
        EXPECT_EQ((loaded.get()->*c.get)(c.stage), 0xA000u + (DWORD)(c.value * 8 + c.stage)) << "value " << c.value;
        // The neighbouring stage keeps its default.
        const int other = c.stage == 7 ? 6 : c.stage + 1;
        // Compared with the surface that was saved, whose neighbouring stage was not set either,
        // so no default has to be written out here. Stage 7 has no successor and uses stage 6
        // instead.
        EXPECT_EQ((loaded.get()->*c.get)(other), (surface.get()->*c.get)(other)) << "value " << c.value;
    }
}

TEST_F(SupportChannelsTest, DependencyListsMakeThrowawayChannelsThatLeaveTheRealDeviceAlone) {
    Kox_DX8_DirectGraphicsChannel* dg = session_->UniqueDeviceChannel();
    IDirect3DDevice8* device = dg->GetDirect3dDevice();
    ASSERT_NE(device, nullptr);
    // Stands by as a witness: a reset or teardown of the real device while the lists are built
    // would raise its count.
    auto user = Make<CountingUser>(session_->Engine());
    Zor_Channel* surface = session_->Create(KOX_DX8_SURFACE_GUID);
    Zor_Channel* render = session_->Create(KOX_DX8_RENDER_GUID);
    ASSERT_TRUE(surface && render);

    for (Zor_Channel* channel : {surface, render}) {
        Zor_List list;
        channelInternal.GetChannelDepenency(channel, &list);
        std::vector<GUID> types;
        for (int i = 0; i < list.GetItemCount(); ++i) {
            // The list holds untyped pointers, so each item is cast back before it is deleted; its
            // GUID is copied out first.
            auto* dependency = static_cast<ChannelDependency*>(list.GetItem(i));
            types.push_back(dependency->type);
            delete dependency;
        }
        ASSERT_FALSE(types.empty());
        // A channel's own type comes first in its list, and the device channel's type has to be
        // somewhere in it.
        EXPECT_TRUE(types.front() == channel->GetChannelType().type);
        EXPECT_TRUE(std::find(types.begin(), types.end(), KOX_DX8_DIRECTGRAPHICS_GUID) != types.end());
    }
    // The temporary device channels came and went; the real one kept its device and users.
    EXPECT_EQ(dg->GetDirect3dDevice(), device);
    EXPECT_EQ(user->invalidated, 0);
    EXPECT_TRUE(LinkedUnder(dg, user.get()));
    EXPECT_TRUE(LinkedUnder(dg, surface));
    // Drawing a frame shows that the real device channel still works, beyond having kept its
    // pointer and links.
    render->CallChannel();
    tessark::platform::Frame frame;
    EXPECT_TRUE(tessark::platform::GetLastPresentedFrame(session_->Window(), &frame));
    delete surface;
    delete render;
}

TEST_F(SupportChannelsTest, SurfaceMaterialComesFromItsMaterialChild) {
    Kox_DX8_DirectGraphicsChannel* dg = session_->UniqueDeviceChannel();
    IDirect3DDevice8* device = dg->GetDirect3dDevice();
    ASSERT_NE(device, nullptr);
    auto surface = Make<Kox_DX8_SurfaceChannel>(session_->Engine());
    surface->SetMaterialValue(0.25f, 0);  // own diffuse red, used without a material child
    surface->DrawSurface();
    d3dt::StateSnapshot snapshot;
    ASSERT_TRUE(d3dt::GetStateSnapshot(device, &snapshot));
    EXPECT_EQ(snapshot.material.Diffuse.r, 0.25f);

    Zor_Channel* material = session_->Create(KOX_DX8_MATERIAL_GUID);
    ASSERT_NE(material, nullptr);
    static_cast<Kox_DX8_MaterialChannel*>(material)->SetMaterialValue(0.75f, 0);
    // The material belongs at link position 1.
    ASSERT_EQ(surface->SetChild(material, 0, 1), 1);
    surface->DrawSurface();
    ASSERT_TRUE(d3dt::GetStateSnapshot(device, &snapshot));
    // The child's 0.75 has to win over the surface's own 0.25, which this test has not changed.
    EXPECT_EQ(snapshot.material.Diffuse.r, 0.75f);
    // The surface outlives the material here, so the link is removed before the material is
    // deleted.
    surface->RemoveChildren();
    delete material;
}
