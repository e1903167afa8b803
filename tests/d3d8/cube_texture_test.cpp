// Cube textures: creation and caps, faces locked and read back, the face a direction picks and
// its orientation on a fixed-function stage, and state blocks holding cubes.
#include "fixture.h"

#include <vector>

using namespace d3d8tests;
namespace t = tessark::d3d8test;

namespace {

// Face f's texels read 0xFF0000F0 | f << 16 | (quadrant): quadrant 0 top-left, 1 top-right,
// 2 bottom-left, 3 bottom-right of the face as stored.
uint32_t FaceTexel(int face, int quadrant) { return 0xFF0000F0u | uint32_t(face) << 16 | uint32_t(quadrant); }

// MakeCube fills cube_, UseCubeOnStage0 binds it and DrawDirection samples it through the stage;
// they must run in that order. The fixture owns one reference in cube_. A test that gives this
// reference up itself must also null the pointer, or TearDown would release it a second time.
class CubeTextureTest : public DeviceTest {
protected:
    void TearDown() override {
        // Stages 0 and 1 are the ones these tests bind. They are cleared even when cube_ is null,
        // because a stage can still hold a cube the test has already released.
        for (DWORD stage = 0; stage < 2; ++stage) device_->SetTexture(stage, nullptr);
        if (cube_) {
            // Faces share the cube's count, so a face or container reference that a test forgot to
            // return shows up here as a nonzero result.
            EXPECT_EQ(cube_->Release(), 0u);
        }
        DeviceTest::TearDown();
    }
    // A cube of 2 x 2 faces holding FaceTexel values.
    IDirect3DCubeTexture8* MakeCube() {
        // The failure checks are EXPECT, not ASSERT, because ASSERT can only be used in functions
        // returning void.
        EXPECT_EQ(device_->CreateCubeTexture(2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube_), D3D_OK);
        for (int f = 0; f < 6; ++f) {
            D3DLOCKED_RECT lr;
            EXPECT_EQ(cube_->LockRect((D3DCUBEMAP_FACES)f, 0, &lr, nullptr, 0), D3D_OK);
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < 2; ++x) {
                    // With 2 x 2 texels each quadrant is exactly one texel: x = 0, y = 1 gives
                    // quadrant 2, so on face 3 the value is 0xFF0300F2.
                    uint32_t v = FaceTexel(f, y * 2 + x);
                    // Rows are addressed through the pitch, which may be larger than the 8 bytes
                    // two texels take.
                    std::memcpy(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch + x * 4, &v, 4);
                }
            EXPECT_EQ(cube_->UnlockRect((D3DCUBEMAP_FACES)f, 0), D3D_OK);
        }
        return cube_;
    }
    // The whole frame through stage 0 with the same three-component coordinates everywhere.
    uint32_t DrawDirection(float x, float y, float z) {
        // The layout must match the vertex format set below: four floats of transformed position,
        // then three of texture coordinates, 28 bytes in all.
        struct V {
            float px, py, pz, rhw, u, v, w;
        } q[4] = {{0, 0, 0.5f, 1, x, y, z},
                  {64, 0, 0.5f, 1, x, y, z},
                  {0, 64, 0.5f, 1, x, y, z},
                  {64, 64, 0.5f, 1, x, y, z}};
        // A texture coordinate set has two floats by default. The size flag makes set 0 three
        // floats wide, so the whole direction reaches the cube lookup.
        device_->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_TEX1 | D3DFVF_TEXCOORDSIZE3(0));
        device_->BeginScene();
        EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(q[0])), D3D_OK);
        device_->EndScene();
        return Pixel(32, 32);
    }
    void UseCubeOnStage0() {
        // Without depth test and culling the quad covers the frame whatever the depth buffer holds
        // and whichever way its triangles wind, so repeated draws overwrite each other.
        device_->SetRenderState(D3DRS_ZENABLE, FALSE);
        device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        // The texel colour passes through unmodulated. The alpha operation is not touched, and
        // callers compare just the low 24 bits.
        device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        device_->SetTexture(0, cube_);
    }
    IDirect3DCubeTexture8* cube_ = nullptr;
};

}  // namespace

TEST_F(CubeTextureTest, CapsFormatsAndCreation) {
    D3DCAPS8 caps;
    device_->GetDeviceCaps(&caps);
    const DWORD cubeCaps = D3DPTEXTURECAPS_CUBEMAP | D3DPTEXTURECAPS_MIPCUBEMAP | D3DPTEXTURECAPS_CUBEMAP_POW2;
    EXPECT_EQ(caps.TextureCaps & cubeCaps, cubeCaps);
    EXPECT_NE(caps.TextureCaps & D3DPTEXTURECAPS_POW2, 0u);
    EXPECT_EQ(caps.CubeTextureFilterCaps, caps.TextureFilterCaps);
    EXPECT_EQ(d3d_->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_CUBETEXTURE,
                                      D3DFMT_A8R8G8B8),
              D3D_OK);
    EXPECT_EQ(d3d_->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_RENDERTARGET,
                                      D3DRTYPE_CUBETEXTURE, D3DFMT_X8R8G8B8),
              D3D_OK);
    EXPECT_EQ(d3d_->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_CUBETEXTURE,
                                      D3DFMT_D16),
              D3DERR_NOTAVAILABLE);

    // Zero levels asks for the full chain: edge 8 gives 8, 4, 2 and 1, so four levels. Refused
    // rows carry a levelCount of 0 that must not be used as a divisor.
    struct Case {
        UINT edge, levels;
        DWORD usage;
        D3DFORMAT format;
        D3DPOOL pool;
        HRESULT result;
        DWORD levelCount;
    };
    const Case cases[] = {
        {8, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3D_OK, 4},
        {8, 2, 0, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, D3D_OK, 2},
        {4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, D3D_OK, 1},
        {6, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DERR_INVALIDCALL, 0},  // not a power of two
        {0, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DERR_INVALIDCALL, 0},
        {8, 5, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DERR_INVALIDCALL, 0},  // more levels than 8 has
        {8, 1, 0, D3DFMT_D16, D3DPOOL_MANAGED, D3DERR_INVALIDCALL, 0},
        {8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, D3DERR_INVALIDCALL, 0},
    };
    for (const Case& c : cases) {
        // The pointer starts as a non-null dummy, so a refusal that leaves it untouched is caught.
        IDirect3DCubeTexture8* cube = reinterpret_cast<IDirect3DCubeTexture8*>(1);
        EXPECT_EQ(device_->CreateCubeTexture(c.edge, c.levels, c.usage, c.format, c.pool, &cube), c.result)
            << c.edge << " " << c.levels;
        if (c.result != D3D_OK) {
            EXPECT_EQ(cube, nullptr);
            continue;
        }
        EXPECT_EQ(cube->GetType(), D3DRTYPE_CUBETEXTURE);
        EXPECT_EQ(cube->GetLevelCount(), c.levelCount);
        D3DSURFACE_DESC desc;
        // Picks level 1 where there is one and level 0 otherwise: 1 % 4 and 1 % 2 are 1, 1 % 1 is
        // 0. Edge 8 then reports width 4.
        ASSERT_EQ(cube->GetLevelDesc(1 % c.levelCount, &desc), D3D_OK);
        EXPECT_EQ(desc.Width, c.levelCount > 1 ? c.edge / 2 : c.edge);
        EXPECT_EQ(desc.Format, c.format);
        EXPECT_EQ(desc.Pool, c.pool);
        EXPECT_EQ(cube->Release(), 0u);
    }

    // The arguments are valid in themselves, so the error has to be the injected one.
    t::InjectFailure(t::Call::CreateCubeTexture, E_OUTOFMEMORY);
    EXPECT_EQ(device_->CreateCubeTexture(4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube_), E_OUTOFMEMORY);
    EXPECT_EQ(cube_, nullptr);

    // An adapter without cube maps reports none and makes none.
    t::CapabilityProfile profile;
    profile.cubeTextures = false;
    // The profile is changed before the second device is created, so that device is made without
    // cube support.
    t::SetCapabilityProfile(profile);
    EXPECT_EQ(d3d_->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_CUBETEXTURE,
                                      D3DFMT_A8R8G8B8),
              D3DERR_NOTAVAILABLE);
    D3DPRESENT_PARAMETERS p = Params();
    IDirect3DDevice8* plain = nullptr;
    ASSERT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, Window(), D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p, &plain),
              D3D_OK);
    plain->GetDeviceCaps(&caps);
    EXPECT_EQ(caps.TextureCaps & cubeCaps, 0u);
    IDirect3DCubeTexture8* none = nullptr;
    EXPECT_EQ(plain->CreateCubeTexture(4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &none), D3DERR_INVALIDCALL);
    EXPECT_EQ(plain->Release(), 0u);
}

TEST_F(CubeTextureTest, FacesLockAndReadBackAndKeepTheirCube) {
    MakeCube();
    IDirect3DSurface8* faces[6] = {};
    for (int f = 0; f < 6; ++f) {
        // All six faces are kept until the end of the test, each adding one to the cube's count.
        ASSERT_EQ(cube_->GetCubeMapSurface((D3DCUBEMAP_FACES)f, 0, &faces[f]), D3D_OK);
        tessark::platform::Frame frame;
        ASSERT_TRUE(t::ReadSurface(faces[f], &frame));
        ASSERT_EQ(frame.pixels.size(), 4u);
        for (int q = 0; q < 4; ++q) EXPECT_EQ(frame.pixels[size_t(q)], FaceTexel(f, q)) << f;
        IDirect3DCubeTexture8* container = nullptr;
        ASSERT_EQ(faces[f]->GetContainer(IID_IDirect3DCubeTexture8, reinterpret_cast<void**>(&container)), D3D_OK);
        EXPECT_EQ(container, cube_);
        container->Release();
    }
    // The faces count with their cube.
    EXPECT_EQ(cube_->AddRef(), 8u);
    EXPECT_EQ(faces[2]->Release(), 7u);
    EXPECT_EQ(faces[2]->AddRef(), 8u);
    cube_->Release();
    D3DLOCKED_RECT lr;
    EXPECT_EQ(cube_->LockRect(D3DCUBEMAP_FACE_NEGATIVE_Y, 0, &lr, nullptr, 0), D3D_OK);
    EXPECT_EQ(cube_->LockRect(D3DCUBEMAP_FACE_NEGATIVE_Y, 0, &lr, nullptr, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(cube_->UnlockRect(D3DCUBEMAP_FACE_NEGATIVE_Y, 0), D3D_OK);
    // Faces run from 0 to 5 and this cube has level 0 alone, so face 6 and level 1 are both out of
    // range.
    EXPECT_EQ(cube_->LockRect((D3DCUBEMAP_FACES)6, 0, &lr, nullptr, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(cube_->LockRect(D3DCUBEMAP_FACE_POSITIVE_X, 1, &lr, nullptr, 0), D3DERR_INVALIDCALL);
    IDirect3DSurface8* missing = reinterpret_cast<IDirect3DSurface8*>(1);
    EXPECT_EQ(cube_->GetCubeMapSurface((D3DCUBEMAP_FACES)6, 0, &missing), D3DERR_INVALIDCALL);
    EXPECT_EQ(missing, nullptr);
    void* asTexture = reinterpret_cast<void*>(1);
    EXPECT_EQ(cube_->QueryInterface(IID_IDirect3DTexture8, &asTexture), E_NOINTERFACE);
    // A face keeps its cube alive after the application's own release.
    cube_->Release();
    cube_ = nullptr;
    tessark::platform::Frame frame;
    EXPECT_TRUE(t::ReadSurface(faces[5], &frame));
    EXPECT_EQ(frame.pixels[3], FaceTexel(5, 3));
    for (IDirect3DSurface8* s : faces) s->Release();
}

TEST_F(CubeTextureTest, FixedFunctionStagePicksTheFaceAndItsQuadrant) {
    MakeCube();
    UseCubeOnStage0();
    // For (1, 0.5, 0.5) the axis is +X, u follows -z and v follows -y, both (1 - 0.5) / 2 = 0.25,
    // which is the top-left quadrant. For (4, 0.5, -0.5) they are 0.5625 and 0.4375, top right.
    struct Case {
        float x, y, z;
        int face, quadrant;
    };
    // The major axis picks the face; the others address it as seen from the cube's centre, u to
    // the right and v down.
    const Case cases[] = {
        {1, 0.5f, 0.5f, 0, 0},    {1, -0.5f, -0.5f, 0, 3},  {-1, 0.5f, -0.5f, 1, 0},
        {-1, -0.5f, 0.5f, 1, 3},  {-0.5f, 1, -0.5f, 2, 0},  {0.5f, 1, 0.5f, 2, 3},
        {-0.5f, -1, 0.5f, 3, 0},  {0.5f, -1, -0.5f, 3, 3},  {-0.5f, 0.5f, 1, 4, 0},
        {0.5f, -0.5f, 1, 4, 3},   {0.5f, 0.5f, -1, 5, 0},   {-0.5f, -0.5f, -1, 5, 3},
        {4, 0.5f, -0.5f, 0, 1},   {0.5f, -0.5f, -4, 5, 2},  // the length does not matter
    };
    // Neighbouring rows expect different texels, so a draw that left the previous frame standing
    // would fail.
    for (const Case& c : cases)
        EXPECT_EQ(DrawDirection(c.x, c.y, c.z) & 0xFFFFFF, FaceTexel(c.face, c.quadrant) & 0xFFFFFF)
            << c.x << " " << c.y << " " << c.z;
}

TEST_F(CubeTextureTest, StateBlocksHoldCubes) {
    MakeCube();
    UseCubeOnStage0();
    DWORD all = 0;
    ASSERT_EQ(device_->CreateStateBlock(D3DSBT_ALL, &all), D3D_OK);
    // Stage 0 is emptied after the capture, so the draw at the end can succeed only if the block
    // puts the cube back.
    device_->SetTexture(0, nullptr);
    ASSERT_EQ(device_->BeginStateBlock(), D3D_OK);
    // Between BeginStateBlock and EndStateBlock this call is recorded, not applied; stage 1
    // receives the cube when the block is applied.
    ASSERT_EQ(device_->SetTexture(1, cube_), D3D_OK);
    DWORD recorded = 0;
    ASSERT_EQ(device_->EndStateBlock(&recorded), D3D_OK);
    // Both blocks keep the cube alive once the application lets go.
    cube_->Release();
    cube_ = nullptr;
    ASSERT_EQ(device_->ApplyStateBlock(recorded), D3D_OK);
    IDirect3DBaseTexture8* bound = nullptr;
    ASSERT_EQ(device_->GetTexture(1, &bound), D3D_OK);
    ASSERT_NE(bound, nullptr);
    EXPECT_EQ(bound->GetType(), D3DRTYPE_CUBETEXTURE);
    bound->Release();
    // This block was captured with the cube on stage 0 along with the stage's colour setup, which
    // the draw below relies on.
    ASSERT_EQ(device_->ApplyStateBlock(all), D3D_OK);
    EXPECT_EQ(DrawDirection(0.5f, 0.5f, -1) & 0xFFFFFF, FaceTexel(5, 0) & 0xFFFFFF);
    EXPECT_EQ(device_->DeleteStateBlock(all), D3D_OK);
    EXPECT_EQ(device_->DeleteStateBlock(recorded), D3D_OK);
}
