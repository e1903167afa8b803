// Vertex programs: declarations, the interpreter observed through the draw hook, drawn frames
// and malformed input.
#include <cmath>
#include <cstring>

#include "program_fixture.h"
#include "src/test_hooks.h"

using namespace programtests;
namespace t = tessark::d3d8test;
namespace sw = tessark::sw;

namespace {

// What the draw hook saw: the vertices of the latest draw only, and the number of draws so far.
struct Captured {
    std::vector<sw::RasterVertex> vertices;
    int draws = 0;
};

// Copies the vertices, so a test can still read them after the draw call has returned. The copy
// replaces that of the previous draw, so results to be compared must be moved elsewhere first.
void Capture(void* user, sw::Primitive, const sw::RasterVertex* v, size_t n, const uint32_t*,
             size_t) {
    Captured* c = static_cast<Captured*>(user);
    c->vertices.assign(v, v + n);
    ++c->draws;
}

// Stream 0 feeds three floats to v0. The program reads the missing w as 1, as the "mov oT0, v0"
// case below shows.
const DWORD kPositionOnly[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_END()};

struct Vertex {
    float x, y, z;
};

class VertexProgramTest : public ProgramTest {
protected:
    // The base set-up runs first because the hook and the scene need its device. The scene stays
    // open through the test body, so tests on this device can draw at once.
    void SetUp() override {
        ProgramTest::SetUp();
        t::SetDrawHook(device_, &Capture, &cap_);
        device_->BeginScene();
    }
    // Ends the scene opened in SetUp. A test that ends it earlier to read pixels has to begin a
    // new one before it returns.
    void TearDown() override {
        device_->EndScene();
        DeviceTest::TearDown();
    }
    // Runs `body` over one point at the centre and returns its oT0.
    std::vector<float> RunOnPoint(const std::string& body) {
        // The position comes from c0, not from the vertex, so the caller must have set c0 to a
        // visible point. The body is appended after a complete line and is free to use v0, the
        // constants and oT0.
        DWORD h = CreateVertexProgram(kPositionOnly, "vs.1.1\nmov oPos, c0\n" + body);
        EXPECT_EQ(device_->SetVertexShader(h), D3D_OK);
        Vertex v = {0.25f, 0.5f, 0.75f};
        // Emptied first, so a draw that yields nothing cannot pass off the previous program's
        // vertex as its own.
        cap_.vertices.clear();
        EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &v, sizeof(v)), D3D_OK);
        EXPECT_EQ(device_->DeleteVertexShader(h), D3D_OK);
        // An empty result stands for failure; the caller checks for four components before it
        // compares any.
        if (cap_.vertices.size() != 1) return {};
        const float* tc = cap_.vertices[0].tex[0];
        return {tc[0], tc[1], tc[2], tc[3]};
    }
    Captured cap_;
};

TEST_F(VertexProgramTest, InstructionsComputeTheirDocumentedResults) {
    // Places every point at the centre of the frame, at depth 0.5 with w 1, so none is clipped.
    SetConstant(0, 0, 0, 0.5f, 1);
    // The main operands, c1 and c2, mix signs and sizes so that min, max, slt and sge do not give
    // the same answer in every component. For slt against c1.x, which is 1, the components 0.5,
    // -1, 2, -3 give 1, 1, 0, 1.
    SetConstant(1, 1, 2, 3, 4);
    SetConstant(2, 0.5f, -1, 2, -3);
    // A fraction above zero and one below it, for the instructions that round down: frc gives 0.5
    // for 2.5 but 0.75 for -0.25, and expp of 2.5 splits into 2^2 = 4 and the fraction 0.5.
    SetConstant(3, 2.5f, -0.25f, 0, 1);
    // Input for lit: x is the diffuse term, y the specular base and w the power, so z comes out as
    // 0.25 squared, 0.0625. In c5 the negative x turns both the diffuse and the specular result to
    // 0.
    SetConstant(4, 0.5f, 0.25f, 0, 2);
    SetConstant(5, -0.5f, 0.25f, 0, 2);
    // The target of the relative reads. With a0.x = floor(2.5) = 2, c[a0.x + 5] is c7; its own x
    // of 7 also serves as an index, and 7 + 90 = 97 lies beyond the last register, c95.
    SetConstant(7, 7, 8, 9, 10);
    // Rows of a matrix for the m-family.
    SetConstant(10, 1, 0, 0, 1);
    // Each result component is the dot product of c1 with one row. For m4x4 that gives 1 + 4 = 5,
    // 2 * 2 = 4, 3 * 3 = 9 and 1 + 2 + 3 + 4 = 10. The three-column forms leave out w, so their
    // first component is 1 instead of 5.
    SetConstant(11, 0, 2, 0, 0);
    SetConstant(12, 0, 0, 3, 0);
    SetConstant(13, 1, 1, 1, 1);
    // Bodies whose instruction writes fewer than four components of oT0 add a mov for the rest, so
    // that all four can be compared.
    struct Case {
        const char* body;
        float expect[4];
    } cases[] = {
        {"add oT0, c1, c2", {1.5f, 1, 5, 1}},
        {"sub oT0, c1, c2", {0.5f, 3, 1, 7}},
        {"mul oT0, c1, c2", {0.5f, -2, 6, -12}},
        {"mad oT0, c1, c2, c1", {1.5f, 0, 9, -8}},
        {"min oT0, c1, c2", {0.5f, -1, 2, -3}},
        {"max oT0, c1, c2", {1, 2, 3, 4}},
        {"slt oT0, c2, c1.x", {1, 1, 0, 1}},
        {"sge oT0, c2, c1.x", {0, 0, 1, 0}},
        {"dp3 oT0, c1, c2", {4.5f, 4.5f, 4.5f, 4.5f}},
        {"dp4 oT0, c1, c2", {-7.5f, -7.5f, -7.5f, -7.5f}},
        {"rcp oT0, c1.y", {0.5f, 0.5f, 0.5f, 0.5f}},
        {"rsq oT0, c1.w", {0.5f, 0.5f, 0.5f, 0.5f}},
        {"exp oT0, c1.z", {8, 8, 8, 8}},
        {"log oT0, c1.w", {2, 2, 2, 2}},
        {"expp oT0, c3.x", {4, 0.5f, std::exp2(2.5f), 1}},
        {"logp oT0, c1.z", {1, 1.5f, std::log2(3.f), 1}},
        {"lit oT0, c4", {1, 0.5f, 0.0625f, 1}},
        {"lit oT0, c5", {1, 0, 0, 1}},
        {"dst oT0, c1, c2", {1, -2, 3, -3}},
        {"frc oT0, c3", {0.5f, 0.75f, 0, 0}},
        {"m4x4 oT0, c1, c10", {5, 4, 9, 10}},
        {"m4x3 oT0, c1, c10\nmov oT0.w, c2.x", {5, 4, 9, 0.5f}},
        {"m3x4 oT0, c1, c10", {1, 4, 9, 6}},
        {"m3x3 oT0, c1, c10\nmov oT0.w, c2.x", {1, 4, 9, 0.5f}},
        {"m3x2 oT0, c1, c10\nmov oT0.zw, c2", {1, 4, 2, -3}},
        {"mov oT0, -c1.wzyx", {-4, -3, -2, -1}},
        {"mov oT0, c1\nmov oT0.yw, c2", {1, -1, 3, -3}},
        {"mov a0.x, c3.x\nmov oT0, c[a0.x + 5]", {7, 8, 9, 10}},
        {"mov a0.x, c3.y\nmov oT0, c[a0.x + 8]", {7, 8, 9, 10}},  // floor(-0.25) = -1
        {"mov a0.x, c7.x\nmov oT0, c[a0.x + 90]", {0, 0, 0, 0}},  // past the file reads 0
        {"mov r3, c1\nadd r3, r3, r3\nmov oT0, r3", {2, 4, 6, 8}},
        {"mov oT0, v0", {0.25f, 0.5f, 0.75f, 1}},
        {"def c20, 1.5, 2.5, -1, 0\nmov oT0, c20", {1.5f, 2.5f, -1, 0}},
    };
    for (const Case& c : cases) {
        std::vector<float> got = RunOnPoint(std::string(c.body) + "\n");
        ASSERT_EQ(got.size(), 4u) << c.body;
        // The small tolerance leaves room for rounding in the exponent, logarithm and power
        // results.
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(got[j], c.expect[j], 1e-4f) << c.body << " [" << j << "]";
    }
    // def constants belong to the program: the device's register is unchanged.
    float c20[4] = {9, 9, 9, 9};
    // The buffer starts at 9, so reading 0 shows both that the call wrote it and that the
    // program's def did not reach the device.
    ASSERT_EQ(device_->GetVertexShaderConstant(20, c20, 1), D3D_OK);
    EXPECT_EQ(c20[0], 0.f);
}

TEST_F(VertexProgramTest, OutputsReachTheRasteriser) {
    SetConstant(0, 0, 0, 0.5f, 1);
    // Holds values above 1 and below 0 on purpose, so that a clamp anywhere on the way to the hook
    // would change them.
    SetConstant(1, 0.25f, 0.5f, 2.f, -1.f);
    // Only x and y are used: 0.4 as the fog factor and 6 as the point size.
    SetConstant(2, 0.4f, 6.f, 0, 0);
    DWORD h = CreateVertexProgram(kPositionOnly,
                                  "vs.1.1\nmov oPos, c0\nmov oD0, c1\nmov oD1, c1.yxzw\n"
                                  "mov oT7, c1\nmov oFog, c2.x\nmov oPts, c2.y\n");
    ASSERT_EQ(device_->SetVertexShader(h), D3D_OK);
    // Sets the upper limit well above the 6 written to oPts, so that it cannot cut the size down.
    device_->SetRenderState(D3DRS_POINTSIZE_MAX, d3d8tests::F2DW(64.f));
    Vertex v = {0, 0, 0};
    ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &v, sizeof(v)), D3D_OK);
    ASSERT_EQ(cap_.vertices.size(), 1u);
    const sw::RasterVertex& r = cap_.vertices[0];
    // Clip position 0 lands in the middle of the 64-pixel frame: (0 + 1) * 32 = 32.
    EXPECT_FLOAT_EQ(r.x, 32.f);
    EXPECT_FLOAT_EQ(r.y, 32.f);
    EXPECT_FLOAT_EQ(r.z, 0.5f);
    // Colours reach the rasteriser unclamped; the fog factor rides beside them.
    EXPECT_FLOAT_EQ(r.diffuse[0], 0.25f);
    EXPECT_FLOAT_EQ(r.diffuse[2], 2.f);
    EXPECT_FLOAT_EQ(r.diffuse[3], -1.f);
    // The program copies c1.yxzw here, so the first component is c1.y, 0.5. A lost swizzle would
    // give 0.25.
    EXPECT_FLOAT_EQ(r.specular[0], 0.5f);
    EXPECT_FLOAT_EQ(r.specular[3], -1.f);
    EXPECT_FLOAT_EQ(r.fog, 0.4f);
    EXPECT_FLOAT_EQ(r.tex[7][2], 2.f);
    EXPECT_FLOAT_EQ(r.pointSize, 6.f);
    EXPECT_EQ(device_->DeleteVertexShader(h), D3D_OK);
}

TEST_F(VertexProgramTest, DeclarationTypesAndStreams) {
    // Stream 0: position and a colour; stream 1: a skipped DWORD, then short and byte data.
    const DWORD decl[] = {D3DVSD_STREAM(0),
                          D3DVSD_REG(0, D3DVSDT_FLOAT2),
                          D3DVSD_REG(5, D3DVSDT_D3DCOLOR),
                          D3DVSD_STREAM(1),
                          D3DVSD_SKIP(1),
                          D3DVSD_REG(2, D3DVSDT_SHORT2),
                          D3DVSD_REG(3, D3DVSDT_UBYTE4),
                          D3DVSD_CONST(9, 1),
                          d3d8tests::F2DW(0.5f),
                          d3d8tests::F2DW(1.f),
                          0,
                          0,
                          D3DVSD_END()};
    // The registers are taken from the declaration, not from the order of the data: v5 comes from
    // stream 0 and v2 and v3 from stream 1. The declaration also carries four floats for c9, (0.5,
    // 1, 0, 0).
    DWORD h = CreateVertexProgram(decl,
                                  "vs.1.1\nmov oPos, v0\nmov oD0, v5\nmov oT0, v2\nmov oT1, v3\n"
                                  "mov oT2, c9\n");
    // A program reading a register its declaration lacks is refused.
    std::vector<DWORD> undeclared = Assemble("vs.1.1\nmov oPos, v0\nmov oT3, v4\n");
    // Receives the handle of the two programs that must not be created, so that h keeps the valid
    // one.
    DWORD refused = 0;
    EXPECT_EQ(device_->CreateVertexShader(decl, undeclared.data(), &refused, 0), D3DERR_INVALIDCALL);
    std::vector<DWORD> matrixRows = Assemble("vs.1.1\nm4x4 oPos, v0, v2\n");  // reads v2 to v5
    // Again v4 is the missing register, but here the program text does not name it: the check has
    // to count the rows the matrix instruction reads.
    EXPECT_EQ(device_->CreateVertexShader(decl, matrixRows.data(), &refused, 0), D3DERR_INVALIDCALL);
    // Matches stream 0 byte for byte: FLOAT2, then D3DCOLOR, 12 bytes in all.
    struct S0 {
        float x, y;
        D3DCOLOR c;
    } s0[2] = {{0, 0, 0x80FF4000}, {0.5f, 0.5f, 0}};
    // Matches stream 1: the DWORD that D3DVSD_SKIP(1) passes over, then SHORT2 and UBYTE4. Only
    // the third element holds data, which the draw starting at vertex 2 reads.
    struct S1 {
        DWORD skipped;
        int16_t s[2];
        uint8_t b[4];
    } s1[3] = {{}, {}, {0xDEAD, {-3, 7}, {1, 2, 3, 255}}};
    IDirect3DVertexBuffer8 *vb0 = nullptr, *vb1 = nullptr;
    ASSERT_EQ(device_->CreateVertexBuffer(sizeof(s0), 0, 0, D3DPOOL_MANAGED, &vb0), D3D_OK);
    ASSERT_EQ(device_->CreateVertexBuffer(sizeof(s1), 0, 0, D3DPOOL_MANAGED, &vb1), D3D_OK);
    BYTE* p = nullptr;
    vb0->Lock(0, 0, &p, 0);
    std::memcpy(p, s0, sizeof(s0));
    vb0->Unlock();
    vb1->Lock(0, 0, &p, 0);
    std::memcpy(p, s1, sizeof(s1));
    vb1->Unlock();
    ASSERT_EQ(device_->SetVertexShader(h), D3D_OK);
    // Setting the program loads its declared constants.
    float c9[4];
    device_->GetVertexShaderConstant(9, c9, 1);
    // The value can only have come from the declaration, since the test never sets c9 itself.
    EXPECT_EQ(c9[0], 0.5f);
    device_->SetStreamSource(0, vb0, sizeof(S0));
    // A stream the declaration reads must be bound.
    EXPECT_EQ(device_->DrawPrimitive(D3DPT_POINTLIST, 1, 1), D3DERR_INVALIDCALL);
    // Both streams are bound from here on, so a refusal now depends on how many vertices each one
    // holds: two in stream 0, three in stream 1.
    device_->SetStreamSource(1, vb1, sizeof(S1));
    // Vertex 2 of stream 1 is past stream 0's data: too short.
    EXPECT_EQ(device_->DrawPrimitive(D3DPT_POINTLIST, 2, 1), D3DERR_INVALIDCALL);
    ASSERT_EQ(device_->DrawPrimitive(D3DPT_POINTLIST, 0, 1), D3D_OK);
    // With the longer buffer on both streams, vertex 2 exists in each. Position and colour are
    // then read from the bytes of S1 and mean nothing, so only the texture outputs are checked
    // after this draw.
    device_->SetStreamSource(0, vb1, sizeof(S1));
    device_->SetStreamSource(1, vb1, sizeof(S1));
    ASSERT_EQ(device_->DrawPrimitive(D3DPT_POINTLIST, 2, 1), D3D_OK);
    ASSERT_EQ(cap_.vertices.size(), 1u);
    const sw::RasterVertex& r = cap_.vertices[0];
    // Shorts arrive as plain numbers, not scaled to the range -1 to 1. The two that SHORT2 lacks
    // are filled in, with w as 1.
    EXPECT_FLOAT_EQ(r.tex[0][0], -3.f);
    EXPECT_FLOAT_EQ(r.tex[0][1], 7.f);
    EXPECT_FLOAT_EQ(r.tex[0][3], 1.f);
    // The fourth byte is data and stays 255: UBYTE4 neither scales its values nor puts 1 in w.
    EXPECT_FLOAT_EQ(r.tex[1][3], 255.f);
    // The second float of the declared c9, now seen through the running program.
    EXPECT_FLOAT_EQ(r.tex[2][1], 1.f);
    // D3DCOLOR reads r, g, b, a from the first vertex of the first draw.
    device_->SetStreamSource(0, vb0, sizeof(S0));
    // Vertex 0 has the colour 0x80FF4000: alpha 0x80, red 0xFF, green 0x40, blue 0. The program
    // should see it as (1, 64/255, 0, 128/255).
    ASSERT_EQ(device_->DrawPrimitive(D3DPT_POINTLIST, 0, 1), D3D_OK);
    EXPECT_FLOAT_EQ(cap_.vertices[0].diffuse[0], 1.f);
    EXPECT_NEAR(cap_.vertices[0].diffuse[1], 64 / 255.f, 1e-6f);
    EXPECT_NEAR(cap_.vertices[0].diffuse[3], 128 / 255.f, 1e-6f);
    // Both streams are unset before the buffers are released, so the device no longer refers to
    // them.
    device_->SetStreamSource(0, nullptr, 0);
    device_->SetStreamSource(1, nullptr, 0);
    vb0->Release();
    vb1->Release();
    EXPECT_EQ(device_->DeleteVertexShader(h), D3D_OK);
}

// A declaration without a function feeds the fixed function from any streams: the same points
// come out as through the FVF, whatever streams and order hold the elements.
TEST_F(VertexProgramTest, FixedFunctionThroughADeclarationOfTwoStreams) {
    device_->SetRenderState(D3DRS_LIGHTING, FALSE);
    // Stream 1 holds the texture coordinates before the colour, the reverse of the FVF order, so
    // the elements must be found by register and not by position.
    const DWORD twoStreams[] = {D3DVSD_STREAM(0), D3DVSD_REG(D3DVSDE_POSITION, D3DVSDT_FLOAT3),
                                D3DVSD_STREAM(1), D3DVSD_REG(D3DVSDE_TEXCOORD0, D3DVSDT_FLOAT2),
                                D3DVSD_REG(D3DVSDE_DIFFUSE, D3DVSDT_D3DCOLOR), D3DVSD_END()};
    DWORD h = 0;
    // A null function makes this a fixed-function declaration. It still gets a handle of its own,
    // which is set and deleted like that of a program.
    ASSERT_EQ(device_->CreateVertexShader(twoStreams, nullptr, &h, 0), D3D_OK);
    const Vertex positions[2] = {{0.25f, 0.5f, 0.5f}, {-0.5f, 0, 0.25f}};
    struct Extra {
        float u, v;
        D3DCOLOR colour;
    } extra[2] = {{0.1f, 0.2f, 0xFF00FF00}, {0.3f, 0.4f, 0x80FF0000}};
    IDirect3DVertexBuffer8 *vb0 = nullptr, *vb1 = nullptr;
    ASSERT_EQ(device_->CreateVertexBuffer(sizeof positions, 0, 0, D3DPOOL_MANAGED, &vb0), D3D_OK);
    ASSERT_EQ(device_->CreateVertexBuffer(sizeof extra, 0, 0, D3DPOOL_MANAGED, &vb1), D3D_OK);
    BYTE* p = nullptr;
    vb0->Lock(0, 0, &p, 0);
    std::memcpy(p, positions, sizeof positions);
    vb0->Unlock();
    vb1->Lock(0, 0, &p, 0);
    std::memcpy(p, extra, sizeof extra);
    vb1->Unlock();
    ASSERT_EQ(device_->SetVertexShader(h), D3D_OK);
    device_->SetStreamSource(0, vb0, sizeof(Vertex));
    EXPECT_EQ(device_->DrawPrimitive(D3DPT_POINTLIST, 0, 2), D3DERR_INVALIDCALL);  // stream 1 unset
    device_->SetStreamSource(1, vb1, sizeof(Extra));
    ASSERT_EQ(device_->DrawPrimitive(D3DPT_POINTLIST, 0, 2), D3D_OK);
    // Copied now because the FVF draw below overwrites the captured vertices.
    const std::vector<sw::RasterVertex> fromDeclaration = cap_.vertices;

    // The same data in the one order an FVF allows: position, diffuse, then texture coordinates.
    struct Packed {
        float x, y, z;
        D3DCOLOR colour;
        float u, v;
    } packed[2];
    for (int i = 0; i < 2; ++i)
        packed[i] = {positions[i].x, positions[i].y, positions[i].z, extra[i].colour, extra[i].u, extra[i].v};
    // An FVF code takes the place of the declaration's handle, so the next draw goes through the
    // ordinary vertex format.
    device_->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_POINTLIST, 2, packed, sizeof(Packed)), D3D_OK);
    ASSERT_EQ(fromDeclaration.size(), 2u);
    ASSERT_EQ(cap_.vertices.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        const sw::RasterVertex &a = fromDeclaration[size_t(i)], &b = cap_.vertices[size_t(i)];
        // Compared exactly, with no tolerance: equal input must give the same floats by either
        // route.
        EXPECT_EQ(a.x, b.x);
        EXPECT_EQ(a.y, b.y);
        EXPECT_EQ(a.z, b.z);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(a.diffuse[k], b.diffuse[k]) << i << " " << k;
        EXPECT_EQ(a.tex[0][0], b.tex[0][0]);
        EXPECT_EQ(a.tex[0][1], b.tex[0][1]);
    }
    device_->SetStreamSource(0, nullptr, 0);
    device_->SetStreamSource(1, nullptr, 0);
    vb0->Release();
    vb1->Release();
    EXPECT_EQ(device_->DeleteVertexShader(h), D3D_OK);
}

TEST_F(VertexProgramTest, MalformedProgramsAreRefused) {
    std::vector<DWORD> good = Assemble("vs.1.1\nmov oPos, v0\n");
    // The declaration cases below pair this program with broken declarations. If it did not
    // assemble, their refusals would prove nothing about the declarations.
    ASSERT_FALSE(good.empty());
    DWORD mov = D3DSIO_MOV;
    // Parameter tokens built by hand: bit 31 marks a parameter, the register type starts at bit 28
    // and the low bits hold the register number. Number 0 of D3DSPR_RASTOUT is oPos.
    DWORD oPos = 0x80000000u | (D3DSPR_RASTOUT << 28) | D3DSP_WRITEMASK_ALL;
    DWORD v0 = 0x80000000u | (D3DSPR_INPUT << 28) | D3DSP_NOSWIZZLE;
    // Builds source tokens for registers the assembler would not let through, such as r12 or c96.
    auto reg = [](DWORD type, DWORD num) { return 0x80000000u | (type << 28) | D3DSP_NOSWIZZLE | num; };
    // The mov entries each spoil one part of a valid "mov oPos, v0". Numbers sit just past the
    // limit: r12 after r11, c96 after c95, and m4x4 from c93, which would need c93 to c96.
    // D3DSIO_TEX belongs to pixel programs.
    std::vector<std::vector<DWORD>> bad = {
        {D3DVS_VERSION(2, 0), mov, oPos, v0, D3DVS_END()},       // version
        {D3DPS_VERSION(1, 1), mov, oPos, v0, D3DVS_END()},       // pixel program
        {D3DVS_VERSION(1, 1), 0x77, oPos, v0, D3DVS_END()},      // unknown opcode
        {D3DVS_VERSION(1, 1), mov, oPos, v0 & 0x7FFFFFFF, D3DVS_END()},  // not a parameter
        {D3DVS_VERSION(1, 1), mov, oPos, reg(D3DSPR_TEMP, 12), D3DVS_END()},
        {D3DVS_VERSION(1, 1), mov, oPos, reg(D3DSPR_CONST, 96), D3DVS_END()},
        {D3DVS_VERSION(1, 1), mov, oPos, reg(D3DSPR_RASTOUT, 0), D3DVS_END()},  // output read
        {D3DVS_VERSION(1, 1), mov, oPos | 0x00100000, v0, D3DVS_END()},  // _sat
        {D3DVS_VERSION(1, 1), D3DSIO_M4x4, oPos, v0, reg(D3DSPR_CONST, 93), D3DVS_END()},
        {D3DVS_VERSION(1, 1), D3DSIO_TEX, reg(D3DSPR_TEXTURE, 0), D3DVS_END()},
    };
    // Every instruction here is valid in itself; only the count is wrong, one above the 128 that
    // vs.1.1 allows.
    std::vector<DWORD> tooLong = {D3DVS_VERSION(1, 1)};
    for (int i = 0; i < 129; ++i) tooLong.insert(tooLong.end(), {mov, oPos, v0});
    tooLong.push_back(D3DVS_END());
    bad.push_back(tooLong);
    // Not zero at first, so the check in the loop shows that a refused creation clears the handle.
    DWORD h = 123;
    for (size_t i = 0; i < bad.size(); ++i) {
        EXPECT_EQ(device_->CreateVertexShader(kPositionOnly, bad[i].data(), &h, 0),
                  D3DERR_INVALIDCALL) << i;
        EXPECT_EQ(h, 0u);
    }
    // After the missing stream come a data type past the last defined one, a register past v15,
    // the same register declared twice, tessellator data, and constants from c95 that would run on
    // to c96.
    std::vector<std::vector<DWORD>> badDecl = {
        {D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_END()},  // data before a stream
        {D3DVSD_STREAM(0), D3DVSD_REG(0, 9), D3DVSD_END()},
        {D3DVSD_STREAM(0), D3DVSD_REG(16, D3DVSDT_FLOAT3), D3DVSD_END()},
        {D3DVSD_STREAM(0), D3DVSD_REG(0, 2), D3DVSD_REG(0, 2), D3DVSD_END()},
        {D3DVSD_STREAM_TESS(), D3DVSD_TESSUV(1), D3DVSD_END()},
        {D3DVSD_STREAM(0), D3DVSD_CONST(95, 2), 0, 0, 0, 0, 0, 0, 0, 0, D3DVSD_END()},
    };
    for (size_t i = 0; i < badDecl.size(); ++i)
        EXPECT_EQ(device_->CreateVertexShader(badDecl[i].data(), good.data(), &h, 0),
                  D3DERR_INVALIDCALL) << i;
    // A program cannot do without a declaration, even a valid one.
    EXPECT_EQ(device_->CreateVertexShader(nullptr, good.data(), &h, 0), D3DERR_INVALIDCALL);
    // Without a function the declaration must name what the fixed function reads.
    const DWORD fvfLike[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3),
                             D3DVSD_REG(5, D3DVSDT_D3DCOLOR), D3DVSD_END()};
    // The last two pass the position test: one adds a blend weight in register 1, the other has
    // the second texture coordinate set, register 8, without the first.
    const std::vector<std::vector<DWORD>> notFvf = {
        {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT2), D3DVSD_END()},  // position of two
        {D3DVSD_STREAM(0), D3DVSD_REG(5, D3DVSDT_D3DCOLOR), D3DVSD_END()},  // no position
        {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_REG(1, D3DVSDT_FLOAT1), D3DVSD_END()},
        {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_REG(8, D3DVSDT_FLOAT2), D3DVSD_END()},
    };
    for (const auto& decl : notFvf) EXPECT_EQ(device_->CreateVertexShader(decl.data(), nullptr, &h, 0), D3DERR_INVALIDCALL);
    ASSERT_EQ(device_->CreateVertexShader(fvfLike, nullptr, &h, 0), D3D_OK);
    // The low bit is set in handles and clear in FVF codes, which is how SetVertexShader can tell
    // them apart. The unknown handle tried next is h + 2, so it keeps the bit and cannot pass as
    // an FVF.
    EXPECT_EQ(h & 1, 1u);
    // Handles: unknown ones are refused, deleting the current one unsets it.
    EXPECT_EQ(device_->SetVertexShader(h + 2), D3DERR_INVALIDCALL);
    ASSERT_EQ(device_->SetVertexShader(h), D3D_OK);
    DWORD size = 0;
    // With a null buffer the call only reports the size, in bytes: four tokens make 16.
    EXPECT_EQ(device_->GetVertexShaderDeclaration(h, nullptr, &size), D3D_OK);
    EXPECT_EQ(size, sizeof(fvfLike));
    EXPECT_EQ(device_->DeleteVertexShader(h), D3D_OK);
    EXPECT_EQ(device_->DeleteVertexShader(h), D3DERR_INVALIDCALL);
    // Starts at 1, so the 0 must have been written by the call; the deleted handle is no longer
    // current.
    DWORD current = 1;
    device_->GetVertexShader(&current);
    EXPECT_EQ(current, 0u);
}

// Software vertex processing runs vs.1.x programs whatever the caps report: always on a software
// device, on a mixed device for programs created with D3DUSAGE_SOFTWAREPROCESSING. Hardware
// processing runs what the caps report; the caps themselves stay as the profile says.
TEST_F(VertexProgramTest, SoftwareProcessingRunsProgramsTheCapsLack) {
    // Copies c4 to oT0, which later proves that an accepted program really runs.
    const std::vector<DWORD> v11 = Assemble("vs.1.1\nmov oPos, v0\nmov oT0, c4\n");
    // One device to create and what creating the vs.1.1 program on it with the given usage must
    // return.
    struct Case {
        DWORD behaviour;
        DWORD capsVersion;
        DWORD usage;
        HRESULT created;
    };
    const DWORD sw = D3DCREATE_SOFTWARE_VERTEXPROCESSING, mixed = D3DCREATE_MIXED_VERTEXPROCESSING,
                hw = D3DCREATE_HARDWARE_VERTEXPROCESSING, swUsage = D3DUSAGE_SOFTWAREPROCESSING;
    // The usage flag matters on a mixed device only: there it stands in for missing caps, while a
    // hardware device refuses the same request. Without the flag, a mixed device goes by the caps
    // like a hardware one.
    const Case cases[] = {
        {sw, 0, 0, D3D_OK},
        {sw, 0, swUsage, D3D_OK},
        {sw, D3DVS_VERSION(1, 0), 0, D3D_OK},
        {mixed, 0, swUsage, D3D_OK},
        {mixed, 0, 0, D3DERR_INVALIDCALL},
        {mixed, D3DVS_VERSION(1, 0), 0, D3DERR_INVALIDCALL},  // the program is vs.1.1
        {mixed, D3DVS_VERSION(1, 1), 0, D3D_OK},
        {hw, 0, swUsage, D3DERR_INVALIDCALL},
        {hw, D3DVS_VERSION(1, 1), 0, D3D_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "behaviour 0x" << std::hex << c.behaviour << " caps 0x"
                                        << c.capsVersion << " usage 0x" << c.usage);
        t::CapabilityProfile profile;
        profile.vertexShaderVersion = c.capsVersion;
        // Set before the device is created, as dev is the one that has to report this version.
        t::SetCapabilityProfile(profile);
        D3DPRESENT_PARAMETERS pp = Params();
        IDirect3DDevice8* dev = nullptr;
        ASSERT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, Window(), c.behaviour, &pp, &dev), D3D_OK);
        D3DCAPS8 caps;
        dev->GetDeviceCaps(&caps);
        // Holds in the software cases too: a device may run vs.1.1 and still report version 0.
        EXPECT_EQ(caps.VertexShaderVersion, c.capsVersion);
        // A marker, so that the 0 expected after a refusal must come from the call.
        DWORD h = 0xDEAD;
        EXPECT_EQ(dev->CreateVertexShader(kPositionOnly, v11.data(), &h, c.usage), c.created);
        if (c.created == D3D_OK) {
            // The program runs: its output is the constant it copies.
            Captured cap;
            // The hook set by the fixture is tied to device_, so this device gets one of its own,
            // writing to a local capture.
            t::SetDrawHook(dev, &Capture, &cap);
            const float c4[4] = {0.25f, 0.5f, 0.75f, 1.f};
            dev->SetVertexShaderConstant(4, c4, 1);
            ASSERT_EQ(dev->SetVertexShader(h), D3D_OK);
            Vertex v = {0.f, 0.f, 0.5f};
            // The scene opened in SetUp belongs to device_; this device needs its own pair around
            // the draw.
            dev->BeginScene();
            EXPECT_EQ(dev->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &v, sizeof(v)), D3D_OK);
            dev->EndScene();
            ASSERT_EQ(cap.vertices.size(), 1u);
            // A mov does no arithmetic, so the values must match exactly.
            for (int k = 0; k < 4; ++k) EXPECT_EQ(cap.vertices[0].tex[0][k], c4[k]);
        } else {
            EXPECT_EQ(h, 0u);
        }
        // The count must reach 0 although the program is still set and was not deleted: it may not
        // hold a reference to its device.
        EXPECT_EQ(dev->Release(), 0u);
    }
}

// Drawn frames: a quad placed by constant rows, then lit by a dp3 against a light direction.
TEST_F(VertexProgramTest, TransformAndLightingByConstants) {
    // Position and normal in one stream, in the order of the declaration, which sends the normal
    // to v3.
    struct PN {
        float x, y, z, nx, ny, nz;
    };
    const DWORD decl[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3),
                          D3DVSD_REG(3, D3DVSDT_FLOAT3), D3DVSD_END()};
    // The dot product of normal and light direction goes to r0.x, is kept from going below the 0
    // in c5.x, and then scales the colour in c6.
    DWORD h = CreateVertexProgram(decl,
                                  "vs.1.1\n"
                                  "m4x4 oPos, v0, c0\n"
                                  "dp3 r0.x, v3, c4\n"
                                  "max r0.x, r0.x, c5.x\n"
                                  "mul oD0, r0.x, c6\n");
    // Rows of the transposed matrix: x scaled by 0.5, y moved up by 0.5.
    SetConstant(0, 0.5f, 0, 0, 0);
    // Gives y' = 0.5 * y + 0.5, so y from -1 to 1 becomes 0 to 1, the upper half of the frame. The
    // row before it halves x to -0.5 to 0.5, which is pixels 16 to 48.
    SetConstant(1, 0, 0.5f, 0, 0.5f);
    SetConstant(2, 0, 0, 1, 0);
    SetConstant(3, 0, 0, 0, 1);
    SetConstant(4, 0, 0, -1, 0);  // towards the light
    SetConstant(5, 0, 0, 0, 0);
    // At full light this colour is written as it stands: 1, 0.5 and 0.25 become 0xFF, 0x80 and
    // 0x40.
    SetConstant(6, 1, 0.5f, 0.25f, 1);
    // All normals point along -z, the same way as the first light direction, so the dot product is
    // 1 over the whole quad.
    PN quad[4] = {{-1, -1, 0.5f, 0, 0, -1}, {-1, 1, 0.5f, 0, 0, -1},
                  {1, -1, 0.5f, 0, 0, -1},  {1, 1, 0.5f, 0, 0, -1}};
    ASSERT_EQ(device_->SetVertexShader(h), D3D_OK);
    ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(PN)), D3D_OK);
    // Ends the scene from SetUp before any pixel is read; each later draw in this test has its own
    // begin and end.
    device_->EndScene();
    // The quad covers x in [16, 48), y in [0, 32).
    EXPECT_EQ(Pixel(32, 16) & 0xFFFFFF, 0xFF8040u);
    // Left of the quad, and the next check is below it. Both points keep the black of the clear in
    // SetUp.
    EXPECT_EQ(Pixel(8, 16) & 0xFFFFFF, 0u);
    EXPECT_EQ(Pixel(32, 48) & 0xFFFFFF, 0u);
    // Turned half away: cos 60 halves the colour; turned away fully: black.
    device_->BeginScene();
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.f, 0);
    // Still a unit vector, 0.75 + 0.25 = 1, so its dot product with the normal is exactly the
    // cosine, 0.5. The colour becomes 0x80, 0x40, 0x20 after rounding.
    SetConstant(4, 0, std::sqrt(0.75f), -0.5f, 0);
    ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(PN)), D3D_OK);
    device_->EndScene();
    EXPECT_EQ(Pixel(32, 16) & 0xFFFFFF, 0x804020u);
    device_->BeginScene();
    // The dot product is now -1, which max raises to 0. There is no clear before this draw, so the
    // black pixel must come from the quad painting over the earlier 0x804020.
    SetConstant(4, 0, 0, 1, 0);
    ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(PN)), D3D_OK);
    device_->EndScene();
    EXPECT_EQ(Pixel(32, 16) & 0xFFFFFF, 0u);
    // Opens a scene again for TearDown to end.
    device_->BeginScene();
    EXPECT_EQ(device_->DeleteVertexShader(h), D3D_OK);
}

}  // namespace
