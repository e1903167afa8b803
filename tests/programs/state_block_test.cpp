// State blocks: recording, the documented creation types, capture and apply, references.
#include <algorithm>
#include <cstring>

#include "program_fixture.h"

using namespace programtests;
namespace t = tessark::d3d8test;

namespace {

DWORD State(IDirect3DDevice8* d, D3DRENDERSTATETYPE s) {
    // Seeded with a value no test here expects, so a read that writes nothing shows up as a
    // mismatch.
    DWORD v = 0xDEADBEEF;
    d->GetRenderState(s, &v);
    return v;
}

struct ScreenVertex {
    float x, y, z, rhw;
};

class StateBlockTest : public ProgramTest {
protected:
    // A screen quad over the whole frame, coloured by the stage cascade.
    void DrawQuad() {
        // The vertices are already in screen space (rhw 1), so no transform applies and the
        // corners are pixel positions from 0 to 64.
        ScreenVertex q[4] = {{0, 0, 0.5f, 1}, {64, 0, 0.5f, 1}, {0, 64, 0.5f, 1}, {64, 64, 0.5f, 1}};
        ASSERT_EQ(device_->SetVertexShader(D3DFVF_XYZRHW), D3D_OK);
        ASSERT_EQ(device_->BeginScene(), D3D_OK);
        ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(q[0])), D3D_OK);
        ASSERT_EQ(device_->EndScene(), D3D_OK);
    }
};

TEST_F(StateBlockTest, RecordedBlockChangesNothingUntilApplied) {
    IDirect3DTexture8* tex = nullptr;
    ASSERT_EQ(device_->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex), D3D_OK);
    const float c[4] = {1, 2, 3, 4};
    ASSERT_EQ(device_->BeginStateBlock(), D3D_OK);
    // A nested begin is refused but must leave the open recording alone: the sets below still go
    // into the block.
    EXPECT_EQ(device_->BeginStateBlock(), D3DERR_INVALIDCALL);
    device_->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF00FF00);
    device_->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF0000FF);  // the last value counts
    // Stage 0 now outputs the texture factor alone, so applying the block can be seen as a pixel
    // colour and not only through the getters.
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
    device_->SetTexture(1, tex);
    device_->SetVertexShaderConstant(5, c, 1);
    DWORD block = 0;
    ASSERT_EQ(device_->EndStateBlock(&block), D3D_OK);
    // The first end closed the recording, so there is nothing left to end.
    EXPECT_EQ(device_->EndStateBlock(&block), D3DERR_INVALIDCALL);
    // The block keeps its texture alive after the application's release.
    tex->Release();

    // The white default is still there: neither of the two recorded factors reached the device.
    EXPECT_EQ(State(device_, D3DRS_TEXTUREFACTOR), 0xFFFFFFFFu);
    // Starts as a non-null marker that is never dereferenced, so the null check proves that
    // GetTexture wrote its result.
    IDirect3DBaseTexture8* bound = reinterpret_cast<IDirect3DBaseTexture8*>(1);
    device_->GetTexture(1, &bound);
    EXPECT_EQ(bound, nullptr);
    float got[4] = {};
    device_->GetVertexShaderConstant(5, got, 1);
    EXPECT_EQ(got[0], 0.f);

    DrawQuad();
    EXPECT_EQ(Pixel(10, 10) & 0xFFFFFF, 0xFFFFFFu);  // no texture: diffuse white
    ASSERT_EQ(device_->ApplyStateBlock(block), D3D_OK);
    DrawQuad();
    // The second recorded factor, 0xFF0000FF, with its alpha masked off. The first one would have
    // given 0x00FF00.
    EXPECT_EQ(Pixel(10, 10) & 0xFFFFFF, 0x0000FFu);
    device_->GetVertexShaderConstant(5, got, 1);
    EXPECT_EQ(got[3], 4.f);
    device_->GetTexture(1, &bound);
    ASSERT_NE(bound, nullptr);
    // GetTexture adds a reference for the caller, which has to be given back.
    bound->Release();

    // Capture takes the device's current values of the block's own states only.
    device_->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFFFF0000);
    // The block never recorded ALPHAREF. Capture must therefore pass over the 77, and the later
    // apply must leave the 5 in place, while the texture factor goes from 0 back to the captured
    // 0xFFFF0000.
    device_->SetRenderState(D3DRS_ALPHAREF, 77);
    ASSERT_EQ(device_->CaptureStateBlock(block), D3D_OK);
    device_->SetRenderState(D3DRS_TEXTUREFACTOR, 0);
    device_->SetRenderState(D3DRS_ALPHAREF, 5);
    ASSERT_EQ(device_->ApplyStateBlock(block), D3D_OK);
    EXPECT_EQ(State(device_, D3DRS_TEXTUREFACTOR), 0xFFFF0000u);
    EXPECT_EQ(State(device_, D3DRS_ALPHAREF), 5u);
    DrawQuad();
    EXPECT_EQ(Pixel(10, 10) & 0xFFFFFF, 0xFF0000u);
    // Blocks stay alive until deleted or until the device goes (the teardown counts objects).
    device_->SetTexture(1, nullptr);
}

TEST_F(StateBlockTest, SaveAndRestoreAroundADraw) {
    // Two identical recordings: one saves the caller's state, the other sets the drawing state.
    DWORD saved = 0, draw = 0;
    // Recording fixes which states a block holds as well as their values. Since both blocks hold
    // the same three states, whatever applying one changes, applying the other can put back.
    for (DWORD* token : {&saved, &draw}) {
        ASSERT_EQ(device_->BeginStateBlock(), D3D_OK);
        device_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        device_->SetRenderState(D3DRS_ZENABLE, FALSE);
        device_->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        ASSERT_EQ(device_->EndStateBlock(token), D3D_OK);
    }
    EXPECT_NE(saved, draw);
    // Together with the blending left off by default, these are the caller's values. They differ
    // from the recorded ones in all three states, so each restore can be observed.
    device_->SetRenderState(D3DRS_ZENABLE, TRUE);
    device_->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADD);
    // Replaces the recorded values in this block (blend on, depth off, stage 1 disabled) with the
    // caller's (off, on, ADD). It has to come before the apply of the drawing block, or it would
    // save the drawing state instead.
    ASSERT_EQ(device_->CaptureStateBlock(saved), D3D_OK);
    ASSERT_EQ(device_->ApplyStateBlock(draw), D3D_OK);
    EXPECT_EQ(State(device_, D3DRS_ALPHABLENDENABLE), 1u);
    EXPECT_EQ(State(device_, D3DRS_ZENABLE), 0u);
    ASSERT_EQ(device_->ApplyStateBlock(saved), D3D_OK);
    EXPECT_EQ(State(device_, D3DRS_ALPHABLENDENABLE), 0u);
    EXPECT_EQ(State(device_, D3DRS_ZENABLE), 1u);
    DWORD op = 0;
    device_->GetTextureStageState(1, D3DTSS_COLOROP, &op);
    EXPECT_EQ(op, (DWORD)D3DTOP_ADD);
    EXPECT_EQ(device_->DeleteStateBlock(saved), D3D_OK);
    // Once deleted, a token is refused by delete, apply and capture alike.
    EXPECT_EQ(device_->DeleteStateBlock(saved), D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->ApplyStateBlock(saved), D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->CaptureStateBlock(saved), D3DERR_INVALIDCALL);
    // Nothing but recording while a block is recorded.
    ASSERT_EQ(device_->BeginStateBlock(), D3D_OK);
    EXPECT_EQ(device_->ApplyStateBlock(draw), D3DERR_INVALIDCALL);
    DWORD token = 0;
    EXPECT_EQ(device_->CreateStateBlock(D3DSBT_ALL, &token), D3DERR_INVALIDCALL);
    // The refused calls above did not end the recording, and a recording without a single set
    // still closes as a valid block.
    ASSERT_EQ(device_->EndStateBlock(&token), D3D_OK);
    // The block types run from 1 (D3DSBT_ALL) to 3 (D3DSBT_VERTEXSTATE), so 4 is the first value
    // past them.
    EXPECT_EQ(device_->CreateStateBlock((D3DSTATEBLOCKTYPE)4, &token), D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->CreateStateBlock(D3DSBT_ALL, nullptr), D3DERR_INVALIDCALL);
}

TEST_F(StateBlockTest, CreatedBlocksHoldTheirTypesStates) {
    // Each flag tells whether a block of that type brings the state back when applied. Where it is
    // false, the value set after the block was made must survive.
    struct Case {
        D3DSTATEBLOCKTYPE type;
        bool alphaRef, lighting, texCoordIndex, colorOp, viewport, vertexConstant;
    } cases[] = {
        {D3DSBT_ALL, true, true, true, true, true, true},
        {D3DSBT_PIXELSTATE, true, false, false, true, false, false},
        {D3DSBT_VERTEXSTATE, false, true, true, false, false, true},
    };
    // The two viewports differ in width, which is enough to tell which one is current after the
    // apply.
    D3DVIEWPORT8 small = {0, 0, 8, 8, 0.f, 1.f}, full;
    device_->GetViewport(&full);
    const float one[4] = {1, 1, 1, 1}, zero[4] = {};
    // Every round sets a first group of values, creates the block, sets a second group and
    // applies. With D3DSBT_PIXELSTATE, for example, the alpha reference returns from 20 to 10
    // while lighting stays at 0.
    for (const Case& c : cases) {
        device_->SetRenderState(D3DRS_ALPHAREF, 10);
        device_->SetRenderState(D3DRS_LIGHTING, TRUE);
        device_->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 1);
        device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_ADD);
        device_->SetViewport(&small);
        device_->SetVertexShaderConstant(3, one, 1);
        DWORD block = 0;
        // Creation itself takes the current values, so no capture call is needed before the second
        // group is set.
        ASSERT_EQ(device_->CreateStateBlock(c.type, &block), D3D_OK);
        device_->SetRenderState(D3DRS_ALPHAREF, 20);
        device_->SetRenderState(D3DRS_LIGHTING, FALSE);
        device_->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
        device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        device_->SetViewport(&full);
        device_->SetVertexShaderConstant(3, zero, 1);
        ASSERT_EQ(device_->ApplyStateBlock(block), D3D_OK);
        EXPECT_EQ(State(device_, D3DRS_ALPHAREF), c.alphaRef ? 10u : 20u) << c.type;
        EXPECT_EQ(State(device_, D3DRS_LIGHTING), c.lighting ? 1u : 0u) << c.type;
        DWORD v = 0;
        device_->GetTextureStageState(0, D3DTSS_TEXCOORDINDEX, &v);
        EXPECT_EQ(v, c.texCoordIndex ? 1u : 0u) << c.type;
        device_->GetTextureStageState(0, D3DTSS_COLOROP, &v);
        EXPECT_EQ(v, DWORD(c.colorOp ? D3DTOP_ADD : D3DTOP_MODULATE)) << c.type;
        D3DVIEWPORT8 vp;
        device_->GetViewport(&vp);
        EXPECT_EQ(vp.Width, c.viewport ? 8u : full.Width) << c.type;
        float k[4];
        device_->GetVertexShaderConstant(3, k, 1);
        EXPECT_EQ(k[0], c.vertexConstant ? 1.f : 0.f) << c.type;
        // Applying the D3DSBT_ALL block left the 8 by 8 viewport on the device.
        device_->SetViewport(&full);
        EXPECT_EQ(device_->DeleteStateBlock(block), D3D_OK);
    }
}

}  // namespace

// The program constant registers the device holds show in the snapshot (constants a state block
// records only once it is applied, a program's own def constants never), and every set is traced.
TEST_F(StateBlockTest, ProgramConstantsShowInTheSnapshotAndTheTrace) {
    // Eight floats fill two registers, so the set at 10 below writes c10 and c11.
    const float v[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const float p[4] = {0.5f, -0.25f, 1, 0};
    const float r[4] = {9, 9, 9, 9};
    t::EnableCallTrace(true);
    // The result is dropped: the lines looked up at the end come from the second call.
    t::TakeCallTrace();
    ASSERT_EQ(device_->SetVertexShaderConstant(10, v, 2), D3D_OK);
    ASSERT_EQ(device_->SetPixelShaderConstant(7, p, 1), D3D_OK);
    ASSERT_EQ(device_->BeginStateBlock(), D3D_OK);
    // Made while recording, this set must appear in the trace although the device's register 95
    // stays 0 until the block is applied.
    ASSERT_EQ(device_->SetVertexShaderConstant(95, r, 1), D3D_OK);
    DWORD block = 0;
    ASSERT_EQ(device_->EndStateBlock(&block), D3D_OK);
    // The program defines c2 as all ones, yet the snapshot must still show 0 there after the
    // program is set.
    std::vector<DWORD> code = Assemble("ps.1.1\ndef c2, 1, 1, 1, 1\nmov r0, c2\n");
    DWORD program = 0;
    ASSERT_EQ(device_->CreatePixelShader(code.data(), &program), D3D_OK);
    ASSERT_EQ(device_->SetPixelShader(program), D3D_OK);

    t::StateSnapshot snap;
    ASSERT_TRUE(t::GetStateSnapshot(device_, &snap));
    // Compares 32 bytes starting at register 10 and so runs on into register 11, relying on the
    // registers lying next to each other.
    EXPECT_EQ(std::memcmp(snap.vertexShaderConstants[10], v, sizeof v), 0);
    EXPECT_EQ(std::memcmp(snap.pixelShaderConstants[7], p, sizeof p), 0);
    EXPECT_EQ(snap.vertexShaderConstants[95][0], 0.f);
    EXPECT_EQ(snap.pixelShaderConstants[2][0], 0.f);
    ASSERT_EQ(device_->ApplyStateBlock(block), D3D_OK);
    ASSERT_TRUE(t::GetStateSnapshot(device_, &snap));
    EXPECT_EQ(std::memcmp(snap.vertexShaderConstants[95], r, sizeof r), 0);

    std::vector<std::string> trace = t::TakeCallTrace();
    // Matches whole lines only, so both the register number and the count must be right.
    auto traced = [&](const std::string& line) {
        return std::find(trace.begin(), trace.end(), line) != trace.end();
    };
    EXPECT_TRUE(traced("SetVertexShaderConstant(10, 2)"));
    EXPECT_TRUE(traced("SetPixelShaderConstant(7, 1)"));
    EXPECT_TRUE(traced("SetVertexShaderConstant(95, 1)"));
    // The program is taken off the device before it is deleted.
    device_->SetPixelShader(0);
    device_->DeletePixelShader(program);
    device_->DeleteStateBlock(block);
}
