// The membrane and halo effects on a moved and turned sphere: what their programs write per
// vertex against the same values computed here, and the parameters they take.
#include "EffectDrawFixture.h"

using namespace shadertest;

namespace {

// The facing ratio is written as the first texture coordinate, so it chooses the place along the
// two-texel gradient. World position and normal are recomputed here and compared vertex by vertex,
// at the projected point as well as in the ratio.
TEST_F(EffectDrawTest, MembraneAndHairWriteTheFacingRatioOfTheMovedSphere) {
    for (int effect : {1, 10}) {  // the membrane, and hair through the same program
        SCOPED_TRACE(effect);
        Kox_DX8_PixelShaderSurface* surface = SphereSurface(effect);
        surface->SetChild(NewTexture({0xFF0000, 0x0000FF}), -1, 2);
        // A value left in c20 by an earlier draw must not shift the ratio.
        const float leftOver[4] = {0.3f, 0.3f, 0.3f, 0.3f};
        device_->SetVertexShaderConstant(20, leftOver, 1);
        const Captured captured = DrawCaptured(surface);
        ASSERT_EQ(captured.draws.size(), 1u);
        const std::vector<tessark::sw::RasterVertex>& vertices = captured.draws[0].vertices;
        const int n = sphere_->GetVertexCount();
        // Keeps the loop from passing on an empty or very coarse mesh.
        ASSERT_GT(n, 20);
        ASSERT_GE(vertices.size(), (size_t)n);
        for (int i = 0; i < n; ++i) {
            D3DXVECTOR3 p, normal;
            WorldVertex(i, &p, &normal);
            const D3DXVECTOR2 at = Screen(p);
            // ASSERT ends the test at the first misplaced vertex, while the ratio uses EXPECT and
            // lists each one that is off.
            ASSERT_NEAR(vertices[i].x, at.x, 1e-2f) << i;
            ASSERT_NEAR(vertices[i].y, at.y, 1e-2f) << i;
            EXPECT_NEAR(vertices[i].tex[0][0], FacingRatio(p, normal), 1e-4f) << i;
        }
        // The draw itself must have overwritten the 0.3 left above with zeros.
        EXPECT_EQ(Constant(20), D3DXVECTOR4(0, 0, 0, 0));
        EXPECT_STREQ(surface->GetShaderErrorCode(), "Succes");
    }
}

TEST_F(EffectDrawTest, HaloPushesTheSphereOutAndTakesItsParameters) {
    // Each row gives the result expected after defaults fill what is absent: distance 0.5 and
    // colour (0.9, 0.9, 0.9). The "in place" row passes a distance of 0, which has to count as
    // given and not as absent.
    struct Row {
        const char* name;
        bool info, value, vector;
        float distance;
        D3DXVECTOR3 colour;
    } rows[] = {
        {"no shader info", false, false, false, 0.5f, {0.9f, 0.9f, 0.9f}},
        {"vector only", true, false, true, 0.5f, {1.0f, 0.8f, 0.1f}},
        {"value and vector", true, true, true, 0.25f, {1.0f, 0.8f, 0.1f}},
        {"in place", true, true, false, 0.0f, {0.9f, 0.9f, 0.9f}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Kox_DX8_PixelShaderSurface* surface = SphereSurface(3);
        if (row.info) {
            Zor_Channel* info = ShaderInfoOf(surface);
            // The vector is linked ahead of the value, so the effect has to tell them apart by
            // kind and not by position; with the vector alone the distance stays at 0.5.
            if (row.vector) info->SetChild(NewVector(row.colour), -1, 0);
            if (row.value) info->SetChild(NewFloat(row.distance), -1, 0);
        }
        const Captured captured = DrawCaptured(surface);
        ASSERT_EQ(captured.draws.size(), 1u);
        EXPECT_EQ(Constant(15), D3DXVECTOR4(row.distance, 0, 0, 0));
        EXPECT_EQ(Constant(16), D3DXVECTOR4(row.colour.x, row.colour.y, row.colour.z, 0));
        const int n = sphere_->GetVertexCount();
        ASSERT_GE(captured.draws[0].vertices.size(), (size_t)n);
        for (int i = 0; i < n; ++i) {
            D3DXVECTOR3 p, normal;
            // The push happens along the normal in object space, before the world matrix moves and
            // turns the result. At distance 0 it is the plain vertex position.
            const D3DXVECTOR3 local = sphere_->GetVertexPosition((DWORD)i) +
                                      sphere_->GetVertexNormals((DWORD)i) * row.distance;
            // Only the normal is kept from this call; its position is that of the unpushed vertex
            // and the next line replaces it, so the order matters.
            WorldVertex(i, &p, &normal);
            D3DXVec3TransformCoord(&p, &local, &world_);
            const D3DXVECTOR2 at = Screen(p);
            const tessark::sw::RasterVertex& v = captured.draws[0].vertices[i];
            ASSERT_NEAR(v.x, at.x, 1e-2f) << i;
            ASSERT_NEAR(v.y, at.y, 1e-2f) << i;
            EXPECT_NEAR(v.diffuse[0], row.colour.x, 1e-6f);
            EXPECT_NEAR(v.diffuse[1], row.colour.y, 1e-6f);
            // The ratio is taken at the pushed-out position, not at the sphere's own surface, and
            // is expected in the diffuse alpha.
            const float ratio = FacingRatio(p, normal);
            EXPECT_NEAR(v.diffuse[3], ratio, 1e-4f) << i;  // clamped by the pixel stage
        }
    }
}

TEST_F(EffectDrawTest, DescriptionsAreTheEditorTexts) {
    Kox_DX8_PixelShaderSurface* membrane = SphereSurface(1);
    EXPECT_STREQ(membrane->GetShaderDesctiption(),
                 "Creates a membrane effect.\n\nIt needs the following children:\n1) DX8 ObjectData - Object data "
                 "to use\n2) DX8 Texture - Gradient map for the membrane\n\nThis effect does not use the shader "
                 "info channel.");
    Kox_DX8_PixelShaderSurface* halo = SphereSurface(3);
    EXPECT_STREQ(halo->GetShaderDesctiption(),
                 "Shader needs to have linked:\n1) DX8 ObjectData - Object data to use\n\nThis shader needs the "
                 "following channels linked to the Shader Info channel:\n\n1) Value - Halo effect distance\n2) "
                 "Value Vector - Color\n\nYou are able to use textures");
}

}  // namespace
