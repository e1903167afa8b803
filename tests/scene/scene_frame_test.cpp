// A whole scene through the engine: device, depth-sort render, camera, light and an object
// whose surface draws a mesh; one frame is read back, then the group goes through a group file
// and draws the same frame again. Also the object's box gathered from real meshes.
#include "SceneFixture.h"

#include <ZorChunkReader.h>
#include <Zor_ChannelGroup.h>
#include <platform_hooks.h>
#include <rendering/Kox_DX8_ObjectDataChannel.h>
#include <values/Kox_DX8_LightManagerChannel.h>

#include <filesystem>

using namespace scenetest;
namespace fs = std::filesystem;

namespace {

// A triangle in the plane z = 0 facing -z, wound clockwise as seen from -z.
void MakeTriangle(Kox_DX8_ObjectDataChannel* mesh, float size) {
    mesh->SetVertexCount(3);
    const D3DXVECTOR3 corners[3] = {D3DXVECTOR3(-size, -size, 0), D3DXVECTOR3(0, size, 0),
                                    D3DXVECTOR3(size, -size, 0)};
    for (int i = 0; i < 3; ++i) {
        mesh->SetVertexPosition(corners[i], i);
        mesh->SetVertexNormal(D3DXVECTOR3(0, 0, -1), i);
    }
    mesh->SetIndexCount(3);
    for (int i = 0; i < 3; ++i) mesh->SetIndex((DWORD)i, i);
    mesh->SetPolygonType(ObjectDataTriangleList);
}

bool Near(uint32_t a, uint32_t b, int tolerance) {
    for (int shift = 0; shift < 32; shift += 8)
        if (std::abs((int)((a >> shift) & 0xFF) - (int)((b >> shift) & 0xFF)) > tolerance) return false;
    return true;
}

class SceneFrameTest : public SceneTest {
protected:
    template <class T>
    T* InGroup(Zor_ChannelGroup* group, const GUID& type) {
        Zor_Channel* channel = engine_->InitChannelFromType(type, group, false);
        EXPECT_NE(channel, nullptr);
        return static_cast<T*>(channel);
    }

    // Indices of the scene's channels in its group.
    enum { kRender, kCamera, kEye, kLight, kObject, kPlace, kSurface, kMesh };

    Zor_ChannelGroup* BuildScene() {
        Zor_ChannelGroup* group = engine_->CreateNewGroup("Scene", false, 0);
        EXPECT_NE(group, nullptr);
        auto* render = InGroup<Kox_DX8_DepthSortRender>(group, KOX_DX8_DEPTHSORTRENDER_GUID);
        auto* camera = InGroup<Kox_DX8_CameraChannel>(group, KOX_DX8_CAMERA_GUID);
        auto* eye = InGroup<Kox_MatrixChannel>(group, KOX_MATRIX_CHANNEL_GUID);
        auto* light = InGroup<Kox_DX8_LightInstanceChannel>(group, KOX_DX8_LIGHTINSTANCE_GUID);
        auto* object = InGroup<Kox_DX8_ObjectChannel>(group, KOX_DX8_OBJECT_GUID);
        auto* place = InGroup<Kox_MatrixChannel>(group, KOX_MATRIX_CHANNEL_GUID);
        auto* surface = InGroup<Kox_DX8_SurfaceChannel>(group, KOX_DX8_SURFACE_GUID);
        auto* mesh = InGroup<Kox_DX8_ObjectDataChannel>(group, KOX_DX8_OBJECTDATA_GUID);
        if (!render || !camera || !eye || !light || !object || !place || !surface || !mesh) return group;

        eye->SetMatrix(Translation(0, 0, -4));
        EXPECT_EQ(camera->SetChild(eye, 0, 0), 0);
        camera->SetFogStart(3.0f);  // fog stays off; the value only travels through the file
        // Half red, full green and blue: the red mesh comes out half red.
        light->SetVectorValue(1, D3DXVECTOR3(0.5f, 1.0f, 1.0f));
        place->SetMatrix(Translation(0, 0, 0));
        EXPECT_EQ(object->SetChild(place, 0, 0), 0);
        EXPECT_GE(object->SetChild(surface, -1, 2), 0);
        EXPECT_EQ(surface->SetChild(mesh, 0, 0), 0);
        MakeTriangle(mesh, 1.0f);
        object->SetUseFullObjectCulling(true);
        const float material[17] = {1, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        for (int i = 0; i < 17; ++i) surface->SetMaterialValue(material[i], i);

        EXPECT_EQ(render->SetChild(camera, 0, 0), 0);
        EXPECT_GE(render->SetChild(object, -1, 1), 0);
        EXPECT_GE(render->SetChild(light, -1, 2), 0);
        group->SetStartChannel(render->GetChannelIDIndexNr());
        return group;
    }

    tessark::platform::Frame DrawFrame(Zor_ChannelGroup* group) {
        engine_->GetEngineInterfaceExt()->SetStartGroup(group->GetGroupIndex());
        session_->Control()->EngineLoop();
        tessark::platform::Frame frame;
        EXPECT_TRUE(tessark::platform::GetLastPresentedFrame(session_->Window(), &frame));
        return frame;
    }

    // The mesh's pixels are the lit colour, the rest the cleared background.
    void ExpectScene(const tessark::platform::Frame& frame) {
        ASSERT_EQ(frame.width, devicetest::Session::kWidth);
        ASSERT_EQ(frame.height, devicetest::Session::kHeight);
        auto pixel = [&](int x, int y) { return frame.pixels[(size_t)y * frame.width + x]; };
        const uint32_t lit = 0xFF7F0000;  // diffuse red 1.0 under a light of red 0.5
        const int cx = frame.width / 2, cy = frame.height / 2;
        EXPECT_TRUE(Near(pixel(cx, cy), lit, 3)) << std::hex << pixel(cx, cy);
        EXPECT_TRUE(Near(pixel(cx - 4, cy + 4), lit, 3)) << std::hex << pixel(cx - 4, cy + 4);
        for (const auto& corner : {std::pair{1, 1}, std::pair{frame.width - 2, 1}, std::pair{1, frame.height - 2}})
            EXPECT_TRUE(Near(pixel(corner.first, corner.second), 0xFF000000, 0))
                << std::hex << pixel(corner.first, corner.second);
        int litPixels = 0;
        for (uint32_t p : frame.pixels) litPixels += Near(p, lit, 3) ? 1 : 0;
        // The triangle covers about a tenth of the frame at this distance.
        EXPECT_GT(litPixels, 100);
        EXPECT_LT(litPixels, frame.width * frame.height / 2);
    }
};

TEST_F(SceneFrameTest, LitMeshIsDrawnAndSurvivesTheGroupFile) {
    Zor_ChannelGroup* group = BuildScene();
    ASSERT_FALSE(HasFailure());
    ExpectScene(DrawFrame(group));
    if (const char* out = std::getenv("TESSARK_FRAME_OUT")) tessark::platform::WritePng(out, DrawFrame(group));

    // Lights are off after the frame.
    auto* manager = static_cast<Kox_DX8_LightManagerChannel*>(
        engine_->GetUniqueChannel(KOX_LIGHTMANAGER_CHANNEL_GUID, nullptr));
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->GetEnabledLightCount(), 0);

    const std::string camera = Saved(group->GetChannel(kCamera));
    const std::string light = Saved(group->GetChannel(kLight));
    const std::string object = Saved(group->GetChannel(kObject));
    ASSERT_FALSE(camera.empty() || light.empty() || object.empty());
    const std::string path = (fs::path(session_->Root()) / "scene.cgr").string();
    ASSERT_TRUE(group->SaveChannelGroup(path.c_str()));
    engine_->DeleteChannelGroup(group->GetGroupIndex());

    Zor_ChannelGroup* loaded = engine_->CreateNewGroup("Loaded", false, 0);
    ASSERT_NE(loaded, nullptr);
    ASSERT_TRUE(loaded->LoadChannelGroupFromFile(path.c_str(), false));
    ASSERT_EQ(loaded->GetChannelCount(), 8);
    EXPECT_EQ(Saved(loaded->GetChannel(kCamera)), camera);
    EXPECT_EQ(Saved(loaded->GetChannel(kLight)), light);
    EXPECT_EQ(Saved(loaded->GetChannel(kObject)), object);

    auto* loadedCamera = static_cast<Kox_DX8_CameraChannel*>(loaded->GetChannel(kCamera));
    EXPECT_EQ(loadedCamera->GetChannelValue(3), 3.0f);
    auto* loadedLight = static_cast<Kox_DX8_LightInstanceChannel*>(loaded->GetChannel(kLight));
    EXPECT_EQ(loadedLight->GetVectorValue(1, 0), 0.5f);
    auto* loadedObject = static_cast<Kox_DX8_ObjectChannel*>(loaded->GetChannel(kObject));
    EXPECT_TRUE(loadedObject->GetUseFullObjectCulling());

    loaded->SetStartChannel(kRender);
    ExpectScene(DrawFrame(loaded));
}

TEST_F(SceneFrameTest, CulledSceneDrawsOnlyTheBackground) {
    Zor_ChannelGroup* group = BuildScene();
    ASSERT_FALSE(HasFailure());
    // The object moves behind the eye: its box is outside the frustum.
    static_cast<Kox_MatrixChannel*>(group->GetChannel(kPlace))->SetMatrix(Translation(0, 0, -10));
    const tessark::platform::Frame frame = DrawFrame(group);
    for (uint32_t p : frame.pixels) ASSERT_EQ(p, 0xFF000000u);
}

TEST_F(SceneFrameTest, LocalBoxGathersEveryMeshOfTheSurfaces) {
    Kox_DX8_ObjectChannel* object = New<Kox_DX8_ObjectChannel>(KOX_DX8_OBJECT_GUID);
    ASSERT_NE(object, nullptr);
    struct Mesh {
        D3DXVECTOR3 min, max;
    };
    const Mesh meshes[] = {{D3DXVECTOR3(-1, 0, 2), D3DXVECTOR3(1, 3, 4)},
                           {D3DXVECTOR3(0, -2, 3), D3DXVECTOR3(5, 1, 3.5f)}};
    for (const Mesh& m : meshes) {
        auto* surface = New<Kox_DX8_SurfaceChannel>(KOX_DX8_SURFACE_GUID);
        auto* mesh = New<Kox_DX8_ObjectDataChannel>(KOX_DX8_OBJECTDATA_GUID);
        ASSERT_TRUE(surface && mesh);
        mesh->SetVertexCount(2);
        mesh->SetVertexPosition(m.min, 0);
        mesh->SetVertexPosition(m.max, 1);
        ASSERT_EQ(surface->SetChild(mesh, 0, 0), 0);
        ASSERT_GE(object->SetChild(surface, -1, 2), 0);
    }
    // A surface without a mesh adds nothing.
    ASSERT_GE(object->SetChild(New<Kox_DX8_SurfaceChannel>(KOX_DX8_SURFACE_GUID), -1, 2), 0);

    D3DXVECTOR3 min, max;
    object->GetLocalBoundingBoxMinMax(&min, &max);
    EXPECT_EQ(min, D3DXVECTOR3(-1, -2, 2));
    EXPECT_EQ(max, D3DXVECTOR3(5, 3, 4));
    ASSERT_EQ(object->SetChild(NewMatrix(Translation(0, 10, 0)), 0, 0), 0);
    object->GetBoundingBoxMinMax(&min, &max);
    EXPECT_EQ(min, D3DXVECTOR3(-1, 8, 2));
    EXPECT_EQ(max, D3DXVECTOR3(5, 13, 4));
}

}  // namespace
