// The shader effect base: program creation and its messages, the vertex layouts, the tangent
// basis, drawing by polygon type, large meshes, rebuilding and device loss, and the program
// texts the plug-in carries.
#include "ShaderFixture.h"
#include "EffectProgramFixture.h"

#include <d3dx8.h>

#include <cmath>
#include <filesystem>
#include <regex>

using namespace shadertest;

namespace {

// One stream with three floats for v0, 12 bytes a vertex. That is the layout a probe with
// components {0} writes, so tests that draw with this declaration set `components = {0}` as well;
// a different set would leave the stride and the declaration out of step.
const DWORD kPositionDecl[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_END()};

// Clip-space position as given, one colour from c1.
const char kFlatProgram[] = "vs.1.1\r\nmov oPos, v0\r\nmov oD0, c1\r\n";

// Shared ground for the effect tests. A test gets a probe effect through ProbeOn, sets its fields,
// then either calls the effect's methods directly or draws through `surface_`. Messages gather in
// the session until a test clears them, so a test that checks the whole list clears it between
// steps.
class EffectTest : public ShaderTest {
protected:
    // A surface with a probe effect drawing `mesh`.
    ProbeEffect* ProbeOn(Kox_DX8_ObjectDataChannel* mesh) {
        // Each call makes a new surface and overwrites `surface_`, so after a second call the
        // member no longer refers to the first one. Loops rely on this to start every row without
        // buffers or programs from the row before.
        surface_ = NewProbeSurface();
        ProbeEffect* effect = UseProbe(surface_);
        // Null is allowed and leaves the surface without a child, which is enough for tests that
        // create programs and never build buffers.
        if (mesh) {
            EXPECT_EQ(surface_->SetChild(mesh, 0, 0), 0);
        }
        return effect;
    }
    // n vertices with distinct positions, normals and coordinates; triangle indices.
    Kox_DX8_ObjectDataChannel* NumberedMesh(int n, const std::vector<DWORD>& indices) {
        Kox_DX8_ObjectDataChannel* mesh = NewMesh();
        mesh->SetVertexCount(n);
        for (int i = 0; i < n; ++i) {
            // Each value names its vertex and its place: 2.4 can come only from the first u of
            // vertex 2. All positions lie on one straight line, so every triangle has zero area,
            // which the layout test relies on for its zero tangents.
            const float f = (float)i;
            mesh->SetVertexPosition(D3DXVECTOR3(f + 0.1f, f + 0.2f, f + 0.3f), i);
            mesh->SetVertexNormal(D3DXVECTOR3(0.0f, 0.0f, -1.0f), i);
            mesh->SetVertexTUCoord(0, D3DXVECTOR2(f + 0.4f, f + 0.5f), i);
            mesh->SetVertexTUCoord(1, D3DXVECTOR2(f + 0.6f, f + 0.7f), i);
        }
        mesh->SetIndexCount((int)indices.size());
        for (size_t i = 0; i < indices.size(); ++i) mesh->SetIndex(indices[i], (int)i);
        return mesh;
    }
    // n vertices on a small circle inside the view, for drawing.
    Kox_DX8_ObjectDataChannel* SmallMesh(int n, const std::vector<DWORD>& indices) {
        Kox_DX8_ObjectDataChannel* mesh = NewMesh();
        mesh->SetVertexCount(n);
        for (int i = 0; i < n; ++i) {
            // For n = 4 the angles are 0, 90, 180 and 270 degrees. With radius 0.5 and z = 0.5 the
            // points are inside the clip volume, and for three or more of them the polygon
            // contains the middle of the view, where a test can sample the colour.
            const float a = 6.2831853f * (float)i / (float)n;
            mesh->SetVertexPosition(D3DXVECTOR3(0.5f * std::cos(a), 0.5f * std::sin(a), 0.5f), i);
        }
        mesh->SetIndexCount((int)indices.size());
        for (size_t i = 0; i < indices.size(); ++i) mesh->SetIndex(indices[i], (int)i);
        // The positions are meant as clip coordinates, so the transforms are set to identity as a
        // side effect. A test that wants other transforms has to set them after this call.
        SetTransforms(Identity(), Identity(), Identity());
        return mesh;
    }
    // Reads the built vertex buffer back as one flat run of floats, without vertex boundaries;
    // callers divide by the vertex size themselves. DWORD fields come out as floats too, which
    // works for the zero ones because their bits equal those of 0.0f.
    std::vector<float> VertexFloats(ProbeEffect* effect) {
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(d3dt::ReadVertexBuffer(effect->VertexBuffer(), &bytes));
        std::vector<float> floats(bytes.size() / 4);
        std::memcpy(floats.data(), bytes.data(), floats.size() * 4);
        return floats;
    }
    int Count(const std::string& prefix) { return session_->CountMessages(prefix); }

    ProbeSurface* surface_ = nullptr;
};

// ---------------------------------------------------------------- programs

TEST_F(EffectTest, CreateVSReportsEachFailure) {
    // The first two lines are the same as in kFlatProgram, so the unknown instruction in the third
    // is what makes the assembler refuse it.
    const char* bad = "vs.1.1\r\nmov oPos, v0\r\nfrobnicate r0, v0\r\n";
    ID3DXBuffer* code = nullptr;
    ID3DXBuffer* errors = nullptr;
    // The program is assembled here directly first, to get the assembler's own words. The expected
    // message is built from them, so the test doesn't depend on how the assembler phrases its
    // errors.
    ASSERT_TRUE(FAILED(D3DXAssembleShader(bad, (UINT)std::strlen(bad), 0, nullptr, &code, &errors)));
    ASSERT_NE(errors, nullptr);
    // Copied into a string before the Release below, since the buffer owns the characters.
    const std::string assemblerText = static_cast<const char*>(errors->GetBufferPointer());
    errors->Release();

    // One row per reason for refusal. `declaration` says whether the effect has a vertex
    // declaration, and `messages` is the complete list expected, so an extra message fails the row
    // just as a missing one does.
    struct Case {
        const char* name;
        int index;
        const char* code;
        bool declaration;
        std::vector<std::string> messages;
    } cases[] = {
        {"index 10", 10, kFlatProgram, true, {"Error invalid shadernr"}},
        {"index -1", -1, kFlatProgram, true, {"Error invalid shadernr"}},
        {"no declaration", 0, kFlatProgram, false, {"Error in shader description"}},
        {"no code", 0, nullptr, true, {"shaderCode==NULL"}},
        {"assembler error", 0, bad, true, {"Error asseble :  " + assemblerText}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        session_->Messages().clear();
        ProbeEffect* effect = ProbeOn(nullptr);
        effect->declaration = c.declaration ? kPositionDecl : nullptr;
        // With null as the third argument the declaration comes from the effect's own
        // `declaration`: the row without one fails here, while the same call succeeds further down
        // once the field is set.
        EXPECT_FALSE(effect->CreateVS(c.index, c.code, nullptr));
        EXPECT_EQ(session_->Texts(), c.messages);
        // Slot 0 is checked for the out-of-range rows too, so an index of 10 or -1 must not end up
        // in a valid slot.
        EXPECT_EQ(effect->GetVS(0), 0u);
    }
    // The assembler's text stays readable until the next assembly.
    ProbeEffect* effect = ProbeOn(nullptr);
    effect->declaration = kPositionDecl;
    EXPECT_FALSE(effect->CreateVS(0, bad, nullptr));
    EXPECT_EQ(effect->GetErrorText(), assemblerText);
    EXPECT_TRUE(effect->CreateVS(0, kFlatProgram, nullptr));
    EXPECT_STREQ(effect->GetErrorText(), "Succes");
    // The handle is kept so that it can be tried after slot 0 has been filled again. The device
    // must then refuse it, which also means the replacement has to have a different handle.
    const DWORD first = effect->GetVS(0);
    EXPECT_NE(first, 0u);
    // The second success in the same slot, this time with the declaration passed as an argument
    // instead of taken from the effect.
    EXPECT_TRUE(effect->CreateVS(0, kFlatProgram, kPositionDecl));
    EXPECT_NE(effect->GetVS(0), 0u);
    EXPECT_EQ(device_->SetVertexShader(first), D3DERR_INVALIDCALL) << "the old program is deleted";
}

TEST_F(EffectTest, CreateVSReportsARefusedProgram) {
    ProbeEffect* effect = ProbeOn(nullptr);
    effect->declaration = kPositionDecl;
    // The text is good and assembles, so the failure comes from the device. The injected code must
    // appear in the first message as a signed decimal number.
    d3dt::InjectFailure(d3dt::Call::CreateVertexShader, E_OUTOFMEMORY);
    EXPECT_FALSE(effect->CreateVS(2, kFlatProgram, nullptr));
    EXPECT_EQ(session_->Texts(),
              (std::vector<std::string>{"hr :  " + std::to_string((int)E_OUTOFMEMORY), "hr :  -2005530516",
                                        "Failed to create vertex shader"}));
    EXPECT_EQ(effect->GetVS(2), 0u);

    // An assembler that fails without a text still says so.
    session_->Messages().clear();
    d3dt::InjectFailure(d3dt::Call::AssembleShader, E_OUTOFMEMORY);
    EXPECT_FALSE(effect->CreateVS(2, kFlatProgram, nullptr));
    ASSERT_EQ(session_->Texts().size(), 1u);
    // A prefix check, true only when the text starts with these words. What follows is left open
    // because there is no assembler text to compare with.
    EXPECT_EQ(session_->Texts()[0].rfind("Error asseble : ", 0), 0u);
    // The same call now succeeds without any reset in between: an injected failure is used up by
    // the call it hits, and the earlier refusals leave slot 2 usable.
    EXPECT_TRUE(effect->CreateVS(2, kFlatProgram, nullptr));
}

TEST_F(EffectTest, CreatePSReportsEachFailure) {
    const char* good = "ps.1.1\r\ntex t0\r\nmov r0, t0\r\n";
    const char* bad = "ps.1.1\r\nmov r0, t9\r\n";
    ProbeEffect* effect = ProbeOn(nullptr);
    // Drawing once fills in the vertex shader support flag. CreatePS depends on it, as
    // NoVertexProgramsTest shows, so without this draw the checks below could fail for the wrong
    // reason.
    surface_->DrawSurface();  // the capability check
    ASSERT_TRUE(surface_->GetVertexShaderSupport());

    EXPECT_FALSE(effect->CreatePS(10, good));
    EXPECT_FALSE(effect->CreatePS(-1, good));
    // Unlike CreateVS, which logs a message for a bad index, CreatePS refuses one silently. Both
    // calls above must leave the list empty.
    EXPECT_TRUE(session_->Texts().empty());

    // Slot 3 rather than 0, so that the number in the first message shows the index that was
    // passed.
    EXPECT_FALSE(effect->CreatePS(3, nullptr));
    EXPECT_EQ(session_->Texts(), (std::vector<std::string>{"shadeNr :  3", "No pixel shader code found"}));
    session_->Messages().clear();

    EXPECT_FALSE(effect->CreatePS(0, bad));
    ASSERT_EQ(session_->Texts().size(), 2u);
    EXPECT_EQ(session_->Texts()[0].rfind("D3DXAssembleShader :  ", 0), 0u);
    // The prefix alone is not enough: some assembler text has to follow it. The size comparison
    // checks that without fixing the wording.
    EXPECT_GT(session_->Texts()[0].size(), std::string("D3DXAssembleShader :  ").size());
    EXPECT_EQ(session_->Texts()[1], "Error compiling pixel shader code");
    session_->Messages().clear();

    // `good` gets through the assembler, so this reaches the last step, where the device refuses
    // the program. The same text succeeds right after, once the injected failure is used up.
    d3dt::InjectFailure(d3dt::Call::CreatePixelShader, E_FAIL);
    EXPECT_FALSE(effect->CreatePS(0, good));
    EXPECT_EQ(session_->Texts(), (std::vector<std::string>{"Error creating pixel shader"}));
    EXPECT_EQ(effect->GetPS(0), 0u);

    EXPECT_TRUE(effect->CreatePS(0, good));
    EXPECT_NE(effect->GetPS(0), 0u);
    // Reading an index outside the slots answers 0, the same as an empty slot.
    EXPECT_EQ(effect->GetPS(10), 0u);
}

// The same tests' ground on a device whose caps report no vertex shader version. The profile is
// set in BeforeDevice because the caps have to be in place before the device exists.
class NoVertexProgramsTest : public EffectTest {
protected:
    void BeforeDevice() override {
        d3dt::CapabilityProfile profile;
        profile.vertexShaderVersion = 0;
        d3dt::SetCapabilityProfile(profile);
    }
};

TEST_F(NoVertexProgramsTest, CreatePSAssemblesButMakesNoProgram) {
    ProbeEffect* effect = ProbeOn(nullptr);
    surface_->DrawSurface();
    ASSERT_FALSE(surface_->GetVertexShaderSupport());
    session_->Messages().clear();
    // The refusal here is silent: the false result and the empty slot are the only signs of it, so
    // callers can't count on a message.
    EXPECT_FALSE(effect->CreatePS(0, "ps.1.1\r\ntex t0\r\nmov r0, t0\r\n"));
    EXPECT_TRUE(session_->Texts().empty());
    EXPECT_EQ(effect->GetPS(0), 0u);
}

// Without vertex programs in the caps, an effect without a pixel program still draws: its vertex
// program is made for software processing and runs with software processing switched on.
TEST_F(NoVertexProgramsTest, VertexProgramsRunInSoftwareProcessing) {
    ProbeEffect* effect = ProbeOn(SmallMesh(3, {0, 1, 2}));
    effect->components = {0};
    effect->declaration = kPositionDecl;
    effect->program = kFlatProgram;
    const float green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    // kFlatProgram copies c1 to the vertex colour, so this constant decides the colour of the
    // pixel checked below.
    device_->SetVertexShaderConstant(1, green, 1);
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    surface_->SetCheckDepthBuffer(false);
    d3dt::EnableCallTrace(true);
    // Taking the trace empties it, so `calls` holds nothing from the setup above.
    d3dt::TakeCallTrace();
    const auto frame = Draw(surface_);
    std::vector<std::string> calls;
    // Keeps two kinds of call: render state 153, which is D3DRS_SOFTWAREVERTEXPROCESSING, and the
    // indexed draw. The comparison below then checks their order: switched on, one triangle drawn
    // from three vertices, switched off.
    for (const std::string& line : d3dt::TakeCallTrace())
        if (line.rfind("SetRenderState(153,", 0) == 0 || line.rfind("DrawIndexedPrimitive(", 0) == 0)
            calls.push_back(line);
    d3dt::EnableCallTrace(false);
    EXPECT_FALSE(surface_->GetVertexShaderSupport());
    EXPECT_NE(effect->GetVS(0), 0u);
    EXPECT_EQ(effect->renders, 1);
    EXPECT_EQ(calls, (std::vector<std::string>{"SetRenderState(153, 1)", "DrawIndexedPrimitive(4, 0, 3, 0, 1)",
                                               "SetRenderState(153, 0)"}));
    EXPECT_EQ(Pixel(frame, 32, 24), 0x00FF00u);

    // An effect with a pixel program is not run at all.
    effect->pixel = true;
    Draw(surface_);
    EXPECT_EQ(effect->renders, 1);
}

// ---------------------------------------------------------------- layouts

TEST_F(EffectTest, VertexLayoutFollowsTheComponentsInWriteOrder) {
    // Fields: P position, N normal, D zero DWORD, Z three zeros, u, UV set 0, W set 1, F float.
    struct Row {
        // The component numbers are not the write order. In the last row 9 and 10 (the second V
        // and the W) come before 6 and 7 (S and T), and 11 (F) comes last. The order inside the
        // braces doesn't matter, because std::set sorts it.
        std::set<int> components;
        // Bytes per vertex, the sum of the fields. For "PNZVSTX" that is 12 + 12 + 12 + 8 + 12 +
        // 12 + 12 = 80; u, D and F take 4 each.
        uint32_t size;
        const char* fields;
    } rows[] = {
        {{0}, 12, "P"},
        {{0, 1}, 24, "PN"},
        {{2, 3}, 16, "DZ"},
        {{4, 5}, 12, "uV"},  // u stored twice
        {{5, 9}, 16, "VV"},
        {{10, 11, 9}, 20, "VWF"},
        {{0, 1, 3, 5, 6, 7, 8}, 80, "PNZVSTX"},
        {{0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11}, 96, "PNDZuVVWSTF"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fields);
        const int n = 3;
        ProbeEffect* effect = ProbeOn(NumberedMesh(n, {0, 1, 2}));
        effect->components = row.components;
        ASSERT_TRUE(effect->CreateBuffers());
        EXPECT_EQ(effect->VertexSize(), row.size);
        const std::vector<float> floats = VertexFloats(effect);
        // Three vertices of 80 bytes make 3 * 80 / 4 = 60 floats. Checked first, so that a wrong
        // stride is reported as a size and not as a long list of differing values.
        ASSERT_EQ(floats.size(), (size_t)n * row.size / 4);
        // The expected buffer is spelled out field by field from the row's letters. It uses the
        // same float expressions as NumberedMesh, so the values can be compared exactly, without a
        // tolerance.
        std::vector<float> expected;
        for (int i = 0; i < n; ++i) {
            const float f = (float)i;
            for (const char* c = row.fields; *c; ++c) {
                switch (*c) {
                case 'P': expected.insert(expected.end(), {f + 0.1f, f + 0.2f, f + 0.3f}); break;
                case 'N': expected.insert(expected.end(), {0.0f, 0.0f, -1.0f}); break;
                case 'D': expected.push_back(0.0f); break;
                case 'Z': expected.insert(expected.end(), {0.0f, 0.0f, 0.0f}); break;
                case 'u': expected.push_back(f + 0.4f); break;
                case 'V': expected.insert(expected.end(), {f + 0.4f, f + 0.5f}); break;
                case 'W': expected.insert(expected.end(), {f + 0.6f, f + 0.7f}); break;
                case 'F': expected.push_back(0.5f * f); break;
                default:  // tangents: positions on a line make no basis, so they stay zero
                    expected.insert(expected.end(), {0.0f, 0.0f, 0.0f});
                }
            }
        }
        EXPECT_EQ(floats, expected);
    }
}

TEST_F(EffectTest, EmptyMeshBuildsNothingAndSaysNothing) {
    // A new mesh with neither vertices nor indices set. Having nothing to build gives false but is
    // not reported as an error, in contrast to a vertex buffer that can't be created.
    ProbeEffect* effect = ProbeOn(NewMesh());
    effect->components = {0};
    EXPECT_FALSE(effect->CreateBuffers());
    EXPECT_FALSE(effect->GetBuffersValid());
    EXPECT_TRUE(session_->Texts().empty());
}

// ---------------------------------------------------------------- tangent basis

class TangentTest : public EffectTest {
protected:
    // A unit square in z = 0 with u = x, v = y and normals toward -z, plus `extra` vertices.
    Kox_DX8_ObjectDataChannel* Square(const std::vector<DWORD>& indices, int extra = 0) {
        Kox_DX8_ObjectDataChannel* mesh = NewMesh();
        const int n = 4 + extra;
        mesh->SetVertexCount(n);
        const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (int i = 0; i < n; ++i) {
            // Extra vertices all sit in the middle of the square, with matching coordinates. They
            // affect nothing unless an index names them.
            const float x = i < 4 ? corners[i][0] : 0.5f, y = i < 4 ? corners[i][1] : 0.5f;
            mesh->SetVertexPosition(D3DXVECTOR3(x, y, 0.0f), i);
            // The length is 2, yet the flat square test expects (0, 0, -1) in the buffer, so the
            // written normal has to be brought to unit length.
            mesh->SetVertexNormal(D3DXVECTOR3(0.0f, 0.0f, -2.0f), i);
            mesh->SetVertexTUCoord(0, D3DXVECTOR2(x, y), i);
        }
        mesh->SetIndexCount((int)indices.size());
        for (size_t i = 0; i < indices.size(); ++i) mesh->SetIndex(indices[i], (int)i);
        return mesh;
    }
    struct Basis {
        D3DXVECTOR3 normal, s, t, sxt;
    };
    // Cuts the floats into vertices of 20, which fits only the component set used by Build:
    // position 0-2, normal 3-5, zeros 6-8, coordinates 9-10, s 11-13, t 14-16, sxt 17-19. Changing
    // that set means changing these offsets.
    std::vector<Basis> Bases(ProbeEffect* effect) {
        const std::vector<float> f = VertexFloats(effect);
        std::vector<Basis> out;
        for (size_t v = 0; v + 20 <= f.size(); v += 20)
            out.push_back({D3DXVECTOR3(&f[v + 3]), D3DXVECTOR3(&f[v + 11]), D3DXVECTOR3(&f[v + 14]),
                           D3DXVECTOR3(&f[v + 17])});
        return out;
    }
    ProbeEffect* Build(Kox_DX8_ObjectDataChannel* mesh) {
        ProbeEffect* effect = ProbeOn(mesh);
        effect->components = {0, 1, 3, 5, 6, 7, 8};
        EXPECT_TRUE(effect->CreateBuffers());
        return effect;
    }
    static void ExpectVector(const D3DXVECTOR3& v, float x, float y, float z) {
        EXPECT_NEAR(v.x, x, 1e-6f);
        EXPECT_NEAR(v.y, y, 1e-6f);
        EXPECT_NEAR(v.z, z, 1e-6f);
    }
};

TEST_F(TangentTest, FlatSquareGetsItsAxesAndTheNormalSide) {
    // Vertices 0 and 2 belong to both triangles and 1 and 3 to one each, yet all four must end
    // with the same unit vectors, so shared vertices may not come out longer.
    const auto bases = Bases(Build(Square({0, 1, 2, 0, 2, 3})));
    ASSERT_EQ(bases.size(), 4u);
    // s x t is (1, 0, 0) x (0, 1, 0) = (0, 0, 1), which points away from the normal (0, 0, -1).
    // The stored vector is therefore expected with its sign turned.
    for (const Basis& b : bases) {
        ExpectVector(b.s, 1, 0, 0);
        ExpectVector(b.t, 0, 1, 0);
        ExpectVector(b.sxt, 0, 0, -1);  // turned to the normal's side
        ExpectVector(b.normal, 0, 0, -1);
    }
}

TEST_F(TangentTest, DegenerateTriangleAndUnusedVertexKeepZero) {
    // Triangle 2 repeats one vertex; vertex 4 belongs to no triangle.
    const auto bases = Bases(Build(Square({0, 1, 2, 3, 3, 3}, 1)));
    ASSERT_EQ(bases.size(), 5u);
    ExpectVector(bases[0].s, 1, 0, 0);
    // Vertex 3 appears only in the degenerate triangle. Its vectors must be exactly usable zeros:
    // a division by the zero area would give NaN, and EXPECT_NEAR fails on that.
    ExpectVector(bases[3].s, 0, 0, 0);
    ExpectVector(bases[3].t, 0, 0, 0);
    ExpectVector(bases[4].s, 0, 0, 0);
    ExpectVector(bases[4].sxt, 0, 0, 0);
}

TEST_F(TangentTest, IndexBeyondTheVerticesSkipsItsTriangle) {
    // A damaged file: the second triangle names vertices far past the four there are.
    ProbeEffect* effect = ProbeOn(Square({0, 1, 2, 0, 3, 60000, 70000, 1, 2}));
    effect->components = {0, 1, 3, 5, 6, 7, 8};
    // The result is not checked; what counts is that the buffer holds the four vertices
    // afterwards.
    effect->CreateBuffers();
    const auto bases = Bases(effect);
    ASSERT_EQ(bases.size(), 4u);
    ExpectVector(bases[1].s, 1, 0, 0);
    // Vertex 3 is valid itself but is named only together with 60000. It stays zero, so the whole
    // triangle is left out and not just its bad corner. Vertex 1 still gets its basis from the
    // first triangle.
    ExpectVector(bases[3].s, 0, 0, 0);
}

// ---------------------------------------------------------------- drawing

TEST_F(EffectTest, PolygonTypeChoosesTheDrawCall) {
    struct Row {
        int type;
        const char* call;  // NULL: nothing drawn
    } rows[] = {
        {1, "DrawPrimitive(1, 0, 4)"},
        {2, "DrawIndexedPrimitive(2, 0, 4, 0, 3)"},
        {3, "DrawIndexedPrimitive(3, 0, 4, 0, 6)"},
        {4, "DrawIndexedPrimitive(4, 0, 4, 0, 2)"},
        {5, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.type);
        // Seven indices divide evenly by neither 2 nor 3, so the counts show the rounding: 7 / 2 =
        // 3 lines, 7 - 1 = 6 strip segments, 7 / 3 = 2 triangles. Type 1 ignores the indices and
        // draws the 4 vertices as points.
        Kox_DX8_ObjectDataChannel* mesh = SmallMesh(4, {0, 1, 2, 3, 0, 1, 2});
        mesh->SetPolygonType(row.type);
        ProbeEffect* effect = ProbeOn(mesh);
        effect->components = {0};
        effect->declaration = kPositionDecl;
        effect->program = kFlatProgram;
        surface_->SetUseUpdateMatrix(false);
        d3dt::EnableCallTrace(true);
        d3dt::TakeCallTrace();
        // DoDrawSurface is called directly here, so the test opens and closes the scene itself;
        // Direct3D expects draw calls between the two.
        device_->BeginScene();
        surface_->DoDrawSurface(true);
        device_->EndScene();
        std::vector<std::string> draws;
        for (const std::string& line : d3dt::TakeCallTrace())
            if (line.rfind("Draw", 0) == 0) draws.push_back(line);
        d3dt::EnableCallTrace(false);
        // Holds for type 5 as well: the effect is still run, and just the draw call is missing.
        EXPECT_EQ(effect->renders, 1);
        EXPECT_EQ(draws, row.call ? std::vector<std::string>{row.call} : std::vector<std::string>{});
    }
}

// More vertices than 16-bit indices reach: the far rows must still be drawn in place.
TEST_F(EffectTest, MeshBeyond65535VerticesDrawsWithWideIndices) {
    const int columns = 350, rows = 200;  // 70000 vertices
    Kox_DX8_ObjectDataChannel* mesh = NewMesh();
    mesh->SetVertexCount(columns * rows);
    // The grid runs from -0.9 to 0.9 both ways, row 0 at the bottom, which leaves a black border
    // around it. Index 65536 is column 86 of row 187 (187 * 350 + 86), at about y = 0.79, so the
    // rows near the top need the wide indices.
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            mesh->SetVertexPosition(D3DXVECTOR3(-0.9f + 1.8f * c / (columns - 1), -0.9f + 1.8f * r / (rows - 1), 0.5f),
                                    r * columns + c);
    mesh->SetIndexCount((columns - 1) * (rows - 1) * 6);
    int n = 0;
    for (int r = 0; r + 1 < rows; ++r)
        for (int c = 0; c + 1 < columns; ++c) {
            // a and b are neighbours in one row, d and e the vertices above them; the two
            // triangles share the edge b-d. In all there are 349 * 199 * 6 = 416706 indices.
            const DWORD a = (DWORD)(r * columns + c), b = a + 1, d = a + columns, e = d + 1;
            for (DWORD index : {a, d, b, b, d, e}) mesh->SetIndex(index, n++);
        }
    ProbeEffect* effect = ProbeOn(mesh);
    effect->components = {0};
    effect->declaration = kPositionDecl;
    effect->program = kFlatProgram;
    surface_->SetUseUpdateMatrix(false);
    // With culling and the depth test off, a black pixel can only mean that no triangle was drawn
    // there.
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device_->SetRenderState(D3DRS_ZENABLE, FALSE);
    const float green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    device_->SetVertexShaderConstant(1, green, 1);
    surface_->SetCheckDepthBuffer(false);
    SetTransforms(Identity(), Identity(), Identity());
    const auto frame = Draw(surface_);
    ASSERT_TRUE(effect->GetBuffersValid());
    D3DINDEXBUFFER_DESC desc;
    ASSERT_EQ(effect->IndexBuffer()->GetDesc(&desc), D3D_OK);
    EXPECT_EQ(desc.Format, D3DFMT_INDEX32);
    // Four bytes for each index, 1666824 in all.
    EXPECT_EQ(desc.Size, (UINT)n * 4);
    // The top band holds the triangles whose indices pass 65535.
    for (int x : {8, 32, 56}) {
        // Indices cut to 16 bits would wrap, 65536 to 0, and send these triangles to the bottom
        // rows, leaving this band black. The pixel in row 0 lies above the grid and must stay
        // black.
        EXPECT_EQ(Pixel(frame, x, 4), 0x00FF00u) << x;
        EXPECT_EQ(Pixel(frame, x, 24), 0x00FF00u) << x;
        EXPECT_EQ(Pixel(frame, x, 0), 0x000000u) << x;
    }
}

TEST_F(EffectTest, BuffersRebuildWhenTheMeshChangesAndAFailedRebuildDrawsNothing) {
    Kox_DX8_ObjectDataChannel* mesh = SmallMesh(3, {0, 1, 2});
    ProbeEffect* effect = ProbeOn(mesh);
    effect->components = {0};
    effect->declaration = kPositionDecl;
    effect->program = kFlatProgram;
    Draw(surface_);
    Draw(surface_);
    // Two draws but one build: an unchanged mesh keeps its buffers.
    EXPECT_EQ(effect->inits, 1);
    EXPECT_EQ(effect->renders, 2);

    mesh->SetTimeStamp();
    Draw(surface_);
    EXPECT_EQ(effect->inits, 2);
    EXPECT_EQ(effect->renders, 3);

    mesh->SetTimeStamp();
    // The mesh has to be stamped as changed first; otherwise the valid buffers would be used again
    // and no vertex buffer would be created for the failure to hit.
    d3dt::InjectFailure(d3dt::Call::CreateVertexBuffer, E_OUTOFMEMORY);
    Draw(surface_);
    // The failed build counts as an init, but `renders` stays at 3.
    EXPECT_EQ(effect->inits, 3);
    EXPECT_FALSE(effect->GetBuffersValid());
    EXPECT_EQ(effect->renders, 3) << "nothing drawn from released buffers";
    EXPECT_TRUE(session_->HasMessage("Error creating vertex buffer"));

    // The mesh has not changed since the failure, so it is the invalid buffers that bring on this
    // rebuild.
    Draw(surface_);  // tried again
    EXPECT_EQ(effect->inits, 4);
    EXPECT_EQ(effect->renders, 4);
}

TEST_F(EffectTest, DeviceResetReleasesEverythingAndTheNextDrawRebuilds) {
    Kox_DX8_ObjectDataChannel* mesh = SmallMesh(3, {0, 1, 2});
    ProbeEffect* effect = ProbeOn(mesh);
    effect->components = {0};
    effect->declaration = kPositionDecl;
    effect->program = kFlatProgram;
    // Called before the first count and again before the last one, so that both counts are taken
    // with the mesh itself up to date and differ only by what the effect holds.
    mesh->UpdateData();
    const int baseline = d3dt::LiveObjectCount();
    Draw(surface_);
    ASSERT_TRUE(effect->GetBuffersValid());
    EXPECT_GT(d3dt::LiveObjectCount(), baseline);
    // The device is reset in place: nothing of the effect's is left alive, bound or not.
    d3dt::SetStrictMode(true);
    ASSERT_TRUE(dg_->ResetDevice());
    EXPECT_EQ(d3dt::TakeStrictReports(), std::vector<std::string>{});
    EXPECT_FALSE(effect->GetBuffersValid());
    EXPECT_EQ(effect->GetVS(0), 0u);
    // The capability check is forgotten along with the buffers and programs, so the next draw has
    // to make it again.
    EXPECT_FALSE(surface_->CapsChecked());
    mesh->UpdateData();
    EXPECT_EQ(d3dt::LiveObjectCount(), baseline);
    Draw(surface_);
    EXPECT_TRUE(effect->GetBuffersValid());
    EXPECT_NE(effect->GetVS(0), 0u);
    EXPECT_EQ(effect->inits, 2);
    EXPECT_EQ(effect->renders, 2);
}

// ---------------------------------------------------------------- program texts

// The names of the texts in the effects folder, sorted.
std::vector<std::string> EffectFiles() {
    std::vector<std::string> files;
    // Looks at the top folder only. The iterator gives no fixed order, hence the sort below; dot
    // files and subfolders are passed over.
    for (const auto& entry : std::filesystem::directory_iterator(TESSARK_EFFECTS_DIR)) {
        std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && name[0] != '.') files.push_back(std::move(name));
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::string Lower(std::string s) {
    // The cast to unsigned char matters: tolower is undefined for negative values, which a plain
    // char above 127 can have.
    for (char& c : s) c = (char)std::tolower((unsigned char)c);
    return s;
}

TEST_F(EffectTest, EveryCarriedTextIsExactAndFoundInAnyCase) {
    // This surface is made only for its `dllInstance`, the module whose resources are searched
    // below.
    Kox_DX8_PixelShaderSurface* engineMade = NewSurface();
    const HMODULE module = (HMODULE)engineMade->dllInstance;
    ASSERT_NE(module, nullptr);
    ProbeEffect* effect = ProbeOn(nullptr);
    const auto files = EffectFiles();
    ASSERT_FALSE(files.empty());
    for (const std::string& name : files) {
        SCOPED_TRACE(name);
        const std::string bytes = effecttests::ReadEffectText(name);
        HRSRC resource = FindResourceA(module, Lower(name).c_str(), "effects");
        ASSERT_NE(resource, nullptr);
        // The resource must have exactly the size of the file, with no terminator added.
        ASSERT_EQ(SizeofResource(module, resource), (DWORD)bytes.size());
        EXPECT_EQ(std::memcmp(LockResource(LoadResource(module, resource)), bytes.data(), bytes.size()), 0);
        const char* text = effect->LoadText(Lower(name).c_str());
        ASSERT_NE(text, nullptr);
        // Building a string stops at the first zero, so this also proves that LoadText's result
        // ends with one right after the file's last byte.
        EXPECT_EQ(std::string(text), bytes);
        EXPECT_NE(bytes.find("\r\n"), std::string::npos);
        for (size_t i = 0; i < bytes.size(); ++i)
            if (bytes[i] == '\n') {
                ASSERT_TRUE(i > 0 && bytes[i - 1] == '\r') << "lines end CR LF";
            }
    }
    // An unknown name gives null and not an empty text.
    EXPECT_EQ(effect->LoadText("NOSUCH.TXT"), nullptr);
}

// Every text assembles and the device takes it, on the default profile.
TEST_F(EffectTest, EveryCarriedTextAssemblesAndCreates) {
    for (const std::string& name : EffectFiles()) {
        SCOPED_TRACE(name);
        const std::string text = effecttests::ReadEffectText(name);
        const std::vector<DWORD> code = effecttests::AssembleText(text, D3DXASM_DEBUG);
        ASSERT_FALSE(code.empty());
        const DWORD* tokens = code.data();
        // The high word of the first token tells the two kinds apart: 0xFFFE for a vertex program,
        // as in 0xFFFE0101 for vs.1.1, and 0xFFFF for a pixel program.
        const bool vertex = (tokens[0] & 0xFFFF0000u) == 0xFFFE0000u;
        if (vertex) {
            // Every input register the text reads, as four floats in one stream.
            std::set<int> inputs;
            // The word boundaries keep register names whole, so v10 gives 10 and not 1, and
            // "vs.1.1" doesn't match.
            const std::regex input("\\bv([0-9]+)\\b");
            for (auto it = std::sregex_iterator(text.begin(), text.end(), input); it != std::sregex_iterator(); ++it)
                inputs.insert(std::stoi((*it)[1]));
            // A text that reads v0 and v3 gets stream 0, register 0, register 3 and the end mark.
            // The set drops repeated uses and keeps the registers in rising order.
            std::vector<DWORD> declaration{D3DVSD_STREAM(0)};
            for (int reg : inputs) declaration.push_back(D3DVSD_REG(reg, D3DVSDT_FLOAT4));
            declaration.push_back(D3DVSD_END());
            DWORD handle = 0;
            // Expected and not asserted, so that one refused text doesn't hide the results of
            // those after it.
            EXPECT_EQ(device_->CreateVertexShader(declaration.data(), tokens, &handle, 0), D3D_OK);
            if (handle) device_->DeleteVertexShader(handle);
        } else {
            DWORD handle = 0;
            EXPECT_EQ(device_->CreatePixelShader(tokens, &handle), D3D_OK);
            if (handle) device_->DeletePixelShader(handle);
        }
    }
}

}  // namespace
