// The camera: fog states, projection choices, the view from its camera matrix, and standing
// aside while the shared switch is on.
#include "SceneFixture.h"

#include <Zor_ChannelGroup.h>
#include <values/Kox_ProjectionParameterChannel.h>

using namespace scenetest;

namespace {

// Render states are DWORDs, so a float setting is kept there as its raw bit pattern and has to be
// compared as such: 2.5f is expected as 0x40200000, not as 2. The memcpy copies the bits without
// converting the value.
DWORD Bits(float value) {
    DWORD bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

class CameraTest : public SceneTest {
protected:
    // The pointer is checked by each caller, not here: ASSERT_NE returns from the function it
    // stands in and so needs one that returns void.
    Kox_DX8_CameraChannel* NewCamera() { return New<Kox_DX8_CameraChannel>(KOX_DX8_CAMERA_GUID); }
};

TEST_F(CameraTest, UnlinkedCameraHasNoFogTheDefaultPerspectiveAndTheIdentityView) {
    Kox_DX8_CameraChannel* camera = NewCamera();
    ASSERT_NE(camera, nullptr);
    // The device starts with a shifted view and fog on, so the values checked below can only come
    // from the camera's own writes.
    D3DXMATRIX elsewhere = Translation(3, 4, 5);
    device_->SetTransform(D3DTS_VIEW, &elsewhere);
    dg_->SetRenderState(D3DRS_FOGENABLE, 1);
    camera->CallChannel();

    const auto snapshot = Snapshot();
    EXPECT_EQ(snapshot.renderState[D3DRS_FOGENABLE], 0u);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    EXPECT_TRUE(SameMatrix(snapshot.view, identity));
    const ProjectionInfo info = dg_->GetProjectionInformation();
    EXPECT_EQ(info.near, 0.4f);
    EXPECT_EQ(info.far, 4000.0f);
    EXPECT_EQ(info.factor, 2.0f);
    EXPECT_EQ(info.zoom, 1.0f);
}

TEST_F(CameraTest, ViewIsTheInverseOfTheCameraMatrixAndPlanesFollowIt) {
    Kox_DX8_CameraChannel* camera = NewCamera();
    ASSERT_NE(camera, nullptr);
    Kox_MatrixChannel* eye = NewMatrix(Translation(0, 0, -5));
    ASSERT_EQ(camera->SetChild(eye, 0, 0), 0);
    camera->CallChannel();
    // The inverse of a move to z = -5 is a move by +5, and a row-vector matrix holds the z
    // translation in _43.
    EXPECT_EQ(Snapshot().view._43, 5.0f);
    // Behind the eye at -5 is outside; in front is inside.
    D3DXVECTOR3 behindMin(-0.1f, -0.1f, -7), behindMax(0.1f, 0.1f, -6);
    // The unrotated eye looks along +z, so this box lies 5 to 6 units in front of it, well past
    // the near plane.
    D3DXVECTOR3 aheadMin(-0.1f, -0.1f, 0), aheadMax(0.1f, 0.1f, 1);
    EXPECT_FALSE(dg_->CheckAABBVisible(behindMin, behindMax));
    EXPECT_TRUE(dg_->CheckAABBVisible(aheadMin, aheadMax));

    // Unlinked again, it keeps the last view.
    camera->RemoveChild(0);
    camera->CallChannel();
    EXPECT_EQ(Snapshot().view._43, 5.0f);
    // The second unlinked call guards against a late fall back to the identity, which is what a
    // camera that never had a matrix sets.
    camera->CallChannel();
    EXPECT_EQ(Snapshot().view._43, 5.0f);
}

TEST_F(CameraTest, FogStatesFromTheSettings) {
    struct Case {
        int mode;
        DWORD tableMode;
    };
    // EXP2 has to come last: the check after the loop expects to find it still in the device once
    // mode 7 has written nothing.
    for (const Case& c : {Case{0, D3DFOG_LINEAR}, Case{1, D3DFOG_EXP}, Case{2, D3DFOG_EXP2}}) {
        Kox_DX8_CameraChannel* camera = NewCamera();
        ASSERT_NE(camera, nullptr);
        camera->SetUseFog(true);
        camera->SetFogMode(c.mode);
        camera->SetFogStart(2.5f);
        camera->SetFogEnd(30.0f);
        camera->SetFogDensity(0.25f);
        camera->SetFogColor(0x00336699);  // COLORREF: red 0x99, green 0x66, blue 0x33
        camera->CallChannel();
        const auto s = Snapshot();
        EXPECT_EQ(s.renderState[D3DRS_FOGENABLE], 1u);
        EXPECT_EQ(s.renderState[D3DRS_FOGTABLEMODE], c.tableMode);
        EXPECT_EQ(s.renderState[D3DRS_FOGSTART], Bits(2.5f));
        EXPECT_EQ(s.renderState[D3DRS_FOGEND], Bits(30.0f));
        EXPECT_EQ(s.renderState[D3DRS_FOGDENSITY], Bits(0.25f));
        // The device colour has red in bits 16 to 23, a COLORREF has it in the lowest byte, so red
        // and blue change places and the top byte stays 0.
        EXPECT_EQ(s.renderState[D3DRS_FOGCOLOR], 0x00996633u);
    }
    // A mode outside the table leaves the table mode as it was.
    Kox_DX8_CameraChannel* camera = NewCamera();
    ASSERT_NE(camera, nullptr);
    camera->SetUseFog(true);
    camera->SetFogMode(7);
    camera->CallChannel();
    EXPECT_EQ(Snapshot().renderState[D3DRS_FOGTABLEMODE], (DWORD)D3DFOG_EXP2);
}

TEST_F(CameraTest, FogColourFromValuesAndFromAColorref) {
    Kox_DX8_CameraChannel* camera = NewCamera();
    ASSERT_NE(camera, nullptr);
    // Positions 6, 7 and 8 hold red, green and blue as fractions of 255. UpdateCameraInfo packs
    // them into the device colour: 1.0 gives FF, 0.5 gives 7F and 0 gives 00.
    camera->SetChannelValue(6, 1.0f);
    camera->SetChannelValue(7, 0.5f);  // 127.5 truncates
    camera->SetChannelValue(8, 0.0f);
    camera->UpdateCameraInfo();
    EXPECT_EQ(camera->GetFogColor(), 0x00FF7F00u);

    camera->SetFogColor(0x00336699);
    EXPECT_EQ(camera->GetFogColor(), 0x00996633u);
    EXPECT_EQ(camera->GetRGBFogColor(), 0x00336699u);
    // The setter also stores the fractions: 0x99 is 153, and 153 / 255 = 0.6; likewise 102 gives
    // 0.4 and 51 gives 0.2.
    EXPECT_NEAR(camera->GetChannelValue(6), 0.6f, 1e-6f);
    EXPECT_NEAR(camera->GetChannelValue(7), 0.4f, 1e-6f);
    EXPECT_NEAR(camera->GetChannelValue(8), 0.2f, 1e-6f);
    // Packing the stored fractions again must give the same bytes. As it truncates, a fraction
    // slightly too small would turn 0x99 into 0x98.
    camera->UpdateCameraInfo();
    EXPECT_EQ(camera->GetFogColor(), 0x00996633u);
}

TEST_F(CameraTest, LinkedValuesDecideAndWrongTypesReadZero) {
    Kox_DX8_CameraChannel* camera = NewCamera();
    ASSERT_NE(camera, nullptr);
    // Fog counts as on from 1.0 upwards; a value just below it is still off and is not rounded.
    Kox_FloatChannel* fogOn = NewFloat(0.99f);
    // SetChild returns the position it linked to, or -1 when it refuses the channel.
    ASSERT_EQ(camera->SetChild(fogOn, 0, 1), 1);
    camera->UpdateCameraInfo();
    EXPECT_FALSE(camera->GetUseFog());
    fogOn->SetFloat(1.0f);
    camera->UpdateCameraInfo();
    EXPECT_TRUE(camera->GetUseFog());

    // A setter writes through to the linked value.
    Kox_FloatChannel* start = NewFloat(0);
    ASSERT_EQ(camera->SetChild(start, 0, 3), 3);
    camera->SetFogStart(4.0f);
    EXPECT_EQ(start->GetFloat(), 4.0f);

    // A matrix is not accepted at a float position.
    ASSERT_EQ(camera->SetChild(NewMatrix(Translation(1, 1, 1)), 0, 4), -1);
}

TEST_F(CameraTest, ProjectionFromParametersOrFromAMatrix) {
    Kox_DX8_CameraChannel* camera = NewCamera();
    ASSERT_NE(camera, nullptr);
    auto* parameters = New<Kox_ProjectionParameterChannel>(KOX_PROJECTIONPARAMETER_CHANNEL_GUID);
    ASSERT_NE(parameters, nullptr);
    parameters->SetNearPlane(1.0f);
    parameters->SetFarPlane(100.0f);
    parameters->SetZoomFactor(2.0f);
    // Position 10 takes either a parameter channel, as here, or a finished projection matrix, as
    // for the second camera below.
    ASSERT_EQ(camera->SetChild(parameters, 0, 10), 10);
    camera->CallChannel();
    ProjectionInfo info = dg_->GetProjectionInformation();
    EXPECT_EQ(info.near, 1.0f);
    EXPECT_EQ(info.far, 100.0f);
    EXPECT_EQ(info.factor, 2.0f);
    EXPECT_EQ(info.zoom, 2.0f);
    // The zoom was never set on the camera itself; it comes from the linked parameters.
    EXPECT_EQ(camera->GetZoomFactor(), 2.0f);

    Kox_DX8_CameraChannel* plain = NewCamera();
    ASSERT_NE(plain, nullptr);
    D3DXMATRIX projection;
    D3DXMatrixPerspectiveFovLH(&projection, 1.0f, 1.5f, 0.5f, 50.0f);
    ASSERT_EQ(plain->SetChild(NewMatrix(projection), 0, 10), 10);
    plain->SetZoomFactor(3.0f);
    plain->CallChannel();
    // The tolerance of 0 demands the linked matrix unchanged, so the zoom of 3.0 set above must
    // not scale it.
    EXPECT_TRUE(SameMatrix(Snapshot().projection, projection, 0.0f));
    EXPECT_EQ(plain->GetZoomFactor(), 3.0f);
}

TEST_F(CameraTest, SwitchedOffCameraInAListedGroupLeavesViewAndProjection) {
    Kox_FloatChannel* shared =
        static_cast<Kox_FloatChannel*>(engine_->GetUniqueChannel(KOX_FLOAT_CHANNEL_GUID, kCameraSingletonName));
    ASSERT_NE(shared, nullptr);

    // A group made by the engine is a listed one, and only there does a camera obey the shared
    // switch.
    Zor_ChannelGroup* group = engine_->CreateNewGroup("Cameras", false, 0);
    ASSERT_NE(group, nullptr);
    auto* listed = static_cast<Kox_DX8_CameraChannel*>(engine_->InitChannelFromType(KOX_DX8_CAMERA_GUID, group, false));
    ASSERT_NE(listed, nullptr);
    ASSERT_EQ(listed->SetChild(NewMatrix(Translation(0, 0, -5)), 0, 0), 0);
    listed->SetUseFog(true);

    // Another camera set view and projection before.
    Kox_DX8_CameraChannel* first = NewCamera();
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->SetChild(NewMatrix(Translation(0, 0, 8)), 0, 0), 0);
    // This zoom marks the projection: it must still read 4.0 after the switched-off camera has
    // run.
    first->SetZoomFactor(4.0f);
    first->CallChannel();

    shared->SetFloat(1.0f);
    // A view set behind the device channel's back: the switched-off camera still refreshes the
    // planes from it.
    D3DXMATRIX moved = Translation(0, 0, 100);
    device_->SetTransform(D3DTS_VIEW, &moved);
    listed->CallChannel();
    auto s = Snapshot();
    // Fog goes off although this camera has it enabled; the switch holds back view and projection,
    // not the fog state.
    EXPECT_EQ(s.renderState[D3DRS_FOGENABLE], 0u);
    EXPECT_EQ(s.view._43, 100.0f);
    EXPECT_EQ(dg_->GetProjectionInformation().zoom, 4.0f);
    // For the first camera's eye at z = 8 this box lies behind, so it is visible only if the
    // planes were rebuilt from the moved view.
    D3DXVECTOR3 min(-0.1f, -0.1f, -90), max(0.1f, 0.1f, -89);  // 10 ahead of the moved eye
    EXPECT_TRUE(dg_->CheckAABBVisible(min, max));

    // Below 1.0 the camera works again.
    shared->SetFloat(0.99f);
    listed->CallChannel();
    s = Snapshot();
    EXPECT_EQ(s.renderState[D3DRS_FOGENABLE], 1u);
    EXPECT_EQ(s.view._43, 5.0f);

    // A camera in a group the engine does not list ignores the switch.
    shared->SetFloat(1.0f);
    Zor_ChannelGroup unlisted(engine_);
    ASSERT_EQ(unlisted.GetGroupIndex(), -1);
    // Created without a group so that it can be handed to the local one, which ends with this test
    // body; the pointer must not be used after that.
    auto* outside = static_cast<Kox_DX8_CameraChannel*>(engine_->InitChannelFromType(KOX_DX8_CAMERA_GUID, nullptr, false));
    ASSERT_NE(outside, nullptr);
    unlisted.AddChannel(outside);  // the group deletes it
    ASSERT_EQ(outside->SetChild(NewMatrix(Translation(0, 0, -2)), 0, 0), 0);
    outside->CallChannel();
    // Had this camera obeyed the switch, the listed camera's 5.0 would still be here.
    EXPECT_EQ(Snapshot().view._43, 2.0f);
    // The channel is shared by name across the engine, so the switch is turned off again for
    // cameras that run later.
    shared->SetFloat(0.0f);
}

}  // namespace

namespace {

TEST_F(CameraTest, CameraCreatedWithChildrenHasAZoomOfOne) {
    Zor_ChannelGroup* group = engine_->CreateNewGroup("Cameras", false, 0);
    ASSERT_NE(group, nullptr);
    auto* camera = static_cast<Kox_DX8_CameraChannel*>(engine_->InitChannelFromType(KOX_DX8_CAMERA_GUID, group, true));
    ASSERT_NE(camera, nullptr);
    // With true as the last argument above, the camera comes with its child channels, and position
    // 9 holds the zoom. The setter below writes into that child.
    auto* zoom = static_cast<Kox_FloatChannel*>(camera->GetChild(9));
    ASSERT_NE(zoom, nullptr);
    EXPECT_EQ(zoom->GetFloat(), 1.0f);
    camera->SetZoomFactor(2.5f);
    EXPECT_EQ(zoom->GetFloat(), 2.5f);
    camera->CallChannel();
    EXPECT_EQ(dg_->GetProjectionInformation().zoom, 2.5f);
}

}  // namespace
