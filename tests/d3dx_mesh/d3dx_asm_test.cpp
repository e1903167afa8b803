// Program texts to token streams, and the errors of bad texts.
#include <d3dx8.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Tokens = std::vector<DWORD>;

// Parameter tokens built from the documented fields.
DWORD Dst(DWORD type, DWORD n, DWORD mask = 0xF, DWORD mod = 0, DWORD shift = 0) {
    // Bit 31 marks a parameter token, the register type sits at bit 28, the write mask at bit 16,
    // the result modifier at bit 20 and the shift at bit 24. Dst(R, 1, 0x3) gives 0x80030001,
    // which is r1.xy. The shift is a four-bit signed number, so 0xF means -1, the _d2 suffix.
    return 0x80000000u | (type << 28) | n | (mask << 16) | (mod << 20) | (shift << 24);
}
// Two bits per component, x lowest. The identity Swz(0, 1, 2, 3) is 0xE4, the default in Src, and
// a replicated component gives 0x00, 0x55, 0xAA or 0xFF for x, y, z or w.
DWORD Swz(int x, int y, int z, int w) { return DWORD(x | y << 2 | z << 4 | w << 6); }
DWORD Src(DWORD type, DWORD n, DWORD swizzle = 0xE4, DWORD mod = 0, bool relative = false) {
    // The swizzle takes the bits that hold mask and result modifier in Dst, and bit 13 marks an
    // index through a0.x. Src(C, 12, 0xE4, 0, true) gives 0xA0E4200C, that is c[a0.x + 12].
    return 0x80000000u | (type << 28) | n | (swizzle << 16) | (mod << 24) | (relative ? 1u << 13 : 0);
}
DWORD Float(float f) {
    DWORD d;
    // Copies the bit pattern, since a cast would convert the value: 1.0f must become 0x3F800000,
    // not 1.
    std::memcpy(&d, &f, 4);
    return d;
}

// A and T share the number 3: the type means the address register in a vertex shader and a texture
// register in a pixel shader, so only the version token tells them apart.
constexpr DWORD R = 0, V = 1, C = 2, A = 3, T = 3, RAST = 4, ATTR = 5, TEXOUT = 6;

// Owned copies of what the assembler returned. A buffer it did not return leaves its member empty,
// so tests check for emptiness and have nothing to release.
struct Result {
    HRESULT hr;
    Tokens tokens;
    std::string errors;
    Tokens constants;
};

// Runs the assembler once, copies each buffer it gives back and releases it. The constants buffer
// is only asked for on demand; otherwise a null pointer is passed in its place.
Result Assemble(const std::string& text, bool wantConstants = false) {
    ID3DXBuffer *code = nullptr, *errors = nullptr, *constants = nullptr;
    Result r;
    r.hr = D3DXAssembleShader(text.data(), UINT(text.size()), D3DXASM_DEBUG, wantConstants ? &constants : nullptr,
                              &code, &errors);
    if (code) {
        const DWORD* p = static_cast<const DWORD*>(code->GetBufferPointer());
        // The buffer size is in bytes, so dividing by 4 gives the number of tokens.
        r.tokens.assign(p, p + code->GetBufferSize() / 4);
        // A count of 0 shows that the caller held the only reference to the code.
        EXPECT_EQ(code->Release(), 0u);
    }
    if (errors) {
        // The error buffer is read as a string, so it has to end in a NUL.
        r.errors = static_cast<const char*>(errors->GetBufferPointer());
        errors->Release();
    }
    if (constants) {
        const DWORD* p = static_cast<const DWORD*>(constants->GetBufferPointer());
        r.constants.assign(p, p + constants->GetBufferSize() / 4);
        constants->Release();
    }
    return r;
}

struct Case {
    const char* text;
    Tokens body;  // the tokens between the version and end tokens
};

void Check(DWORD version, const char* header, const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        Result r = Assemble(std::string(header) + "\n" + c.text + "\n");
        // A failed assertion leaves Check only: the remaining cases of that call are skipped, but
        // the calling test goes on.
        ASSERT_EQ(r.hr, D3D_OK) << c.text << "\n" << r.errors;
        Tokens expected{version};
        expected.insert(expected.end(), c.body.begin(), c.body.end());
        expected.push_back(0x0000FFFF);
        EXPECT_EQ(r.tokens, expected) << c.text;
    }
}

TEST(Assembler, VertexInstructionsRegistersAndMasks) {
    // Mask bits are x = 1, y = 2, z = 4 and w = 8. A short swizzle repeats its last component, so
    // .xy becomes Swz(0, 1, 1, 1). Matrix instructions such as m4x4 stay a single instruction with
    // the first constant register as source. Upper case and all three comment styles must give the
    // same tokens as plain text.
    Check(0xFFFE0101, "vs.1.1",
          {
              {"mov oPos, v0", {1, Dst(RAST, 0), Src(V, 0)}},
              {"add r1.xy, r2, -c3", {2, Dst(R, 1, 0x3), Src(R, 2), Src(C, 3, 0xE4, 1)}},
              {"mad oD0, v5.zyxw, c[2], r11.x", {4, Dst(ATTR, 0), Src(V, 5, Swz(2, 1, 0, 3)), Src(C, 2), Src(R, 11, 0)}},
              {"rcp r0.w, r1.w", {6, Dst(R, 0, 0x8), Src(R, 1, 0xFF)}},
              {"dp4 oT7.x, v1, c95", {9, Dst(TEXOUT, 7, 0x1), Src(V, 1), Src(C, 95)}},
              {"mov a0.x, r0.y", {1, Dst(A, 0, 0x1), Src(R, 0, 0x55)}},
              {"mov r0, c[a0.x + 12]", {1, Dst(R, 0), Src(C, 12, 0xE4, 0, true)}},
              {"mov r0, c[ 3+a0.x ].xy", {1, Dst(R, 0), Src(C, 3, Swz(0, 1, 1, 1), 0, true)}},
              {"m4x4 oPos, v0, c2", {20, Dst(RAST, 0), Src(V, 0), Src(C, 2)}},
              {"m3x2 r0.xy, v3, c8", {24, Dst(R, 0, 0x3), Src(V, 3), Src(C, 8)}},
              {"mov oFog.x, r0.z", {1, Dst(RAST, 1, 0x1), Src(R, 0, 0xAA)}},
              {"mov oPts.x, c0", {1, Dst(RAST, 2, 0x1), Src(C, 0)}},
              {"lit oD1, r3 ; comment", {16, Dst(ATTR, 1), Src(R, 3)}},
              {"expp r0, r1.w // comment", {78, Dst(R, 0), Src(R, 1, 0xFF)}},
              {"logp r0.x, r1.w\nfrc r2, r3", {79, Dst(R, 0, 1), Src(R, 1, 0xFF), 19, Dst(R, 2), Src(R, 3)}},
              {"sge r0, r1, r2\nslt r0, r1, r2\nmin r0, r1, r2\nmax r0, r1, r2\ndst r0, r1, r2",
               {13, Dst(R, 0), Src(R, 1), Src(R, 2), 12, Dst(R, 0), Src(R, 1), Src(R, 2), 10, Dst(R, 0), Src(R, 1),
                Src(R, 2), 11, Dst(R, 0), Src(R, 1), Src(R, 2), 17, Dst(R, 0), Src(R, 1), Src(R, 2)}},
              {"NOP\n/* a block\n comment */ MUL R0, V0, C1", {0, 5, Dst(R, 0), Src(V, 0), Src(C, 1)}},
          });
    // The version token follows the header text, so vs.1.0 differs from vs.1.1 in its lowest byte.
    Result r = Assemble("vs.1.0\nmov oPos, v0\n");
    EXPECT_EQ(r.tokens.front(), 0xFFFE0100u);
}

TEST(Assembler, PixelInstructionsModifiersAndCoissue) {
    // A leading + sets bit 30 (0x40000000) in the opcode token. Source modifiers are 1 for negate,
    // 2 for _bias, 4 for _bx2 and 6 for 1-x; a minus in front of _bias or _bx2 gives 3 or 5. For
    // the result, _x2 and _x4 are shifts 1 and 2, and _sat is modifier 1, so r0.rgb with _x2
    // becomes 0x81070000.
    Check(0xFFFF0101, "ps.1.1",
          {
              {"tex t0", {66, Dst(T, 0)}},
              {"texcoord t1\ntexkill t2", {64, Dst(T, 1), 65, Dst(T, 2)}},
              {"texbem t1, t0", {67, Dst(T, 1), Src(T, 0)}},
              {"texm3x3pad t1, t0_bx2\ntexm3x3pad t2, t0_bx2\ntexm3x3spec t3, t0_bx2, c0",
               {73, Dst(T, 1), Src(T, 0, 0xE4, 4), 73, Dst(T, 2), Src(T, 0, 0xE4, 4), 76, Dst(T, 3), Src(T, 0, 0xE4, 4),
                Src(C, 0)}},
              {"texm3x2pad t1, t0\ntexm3x2tex t2, t0", {71, Dst(T, 1), Src(T, 0), 72, Dst(T, 2), Src(T, 0)}},
              {"texreg2ar t1, t0\ntexreg2gb t2, t0", {69, Dst(T, 1), Src(T, 0), 70, Dst(T, 2), Src(T, 0)}},
              {"mul r0, t0, v0", {5, Dst(R, 0), Src(T, 0), Src(V, 0)}},
              {"mul_x2 r0.rgb, t0, 1-v1", {5, Dst(R, 0, 0x7, 0, 1), Src(T, 0), Src(V, 1, 0xE4, 6)}},
              {"+add_sat r0.a, -t1_bias.a, c7.a",
               {2 | 0x40000000u, Dst(R, 0, 0x8, 1), Src(T, 1, 0xFF, 3), Src(C, 7, 0xFF)}},
              {"sub_d2 r1, -t0_bx2, r0_bias", {3, Dst(R, 1, 0xF, 0, 0xF), Src(T, 0, 0xE4, 5), Src(R, 0, 0xE4, 2)}},
              {"mad_x4 r0, t0, t1, t2", {4, Dst(R, 0, 0xF, 0, 2), Src(T, 0), Src(T, 1), Src(T, 2)}},
              {"lrp r0, c0, t0, t1\ncnd r0, r0.a, t0, t1",
               {18, Dst(R, 0), Src(C, 0), Src(T, 0), Src(T, 1), 80, Dst(R, 0), Src(R, 0, 0xFF), Src(T, 0), Src(T, 1)}},
              {"dp3_sat r0, t0_bx2, v0_bx2", {8, Dst(R, 0, 0xF, 1), Src(T, 0, 0xE4, 4), Src(V, 0, 0xE4, 4)}},
              {"def c2, 1.0, -0.5f, .25, 2e1",
               {81, Dst(C, 2), Float(1.0f), Float(-0.5f), Float(0.25f), Float(20.0f)}},
          });
    // ps.1.2 and later opcodes need their version.
    Check(0xFFFF0102, "ps.1.2", {{"cmp r0, r1, t0, t1", {88, Dst(R, 0), Src(R, 1), Src(T, 0), Src(T, 1)}}});
    // The same instruction assembled under ps.1.2 just above, so this failure comes from the
    // version alone.
    EXPECT_EQ(Assemble("ps.1.1\ncmp r0, r1, t0, t1\n").hr, D3DXERR_INVALIDDATA);
}

TEST(Assembler, DefinedNamesAndConstantIndexSums) {
    // CV_ONE resolves through a second name: CV_WORLDVIEWPROJ is 2, so the index is 2 + 3 = 5 plus
    // a0.x. The version line sits in the #else branch, so it is only found if the skipped branch
    // is really left out. The last mov needs #undef to take effect, or #ifndef would drop it.
    const char* text =
        "#define CV_WORLDVIEWPROJ 2\n"
        "#define CV_BONES (CV_WORLDVIEWPROJ)\n"
        "#define CV_ONE CV_WORLDVIEWPROJ\n"
        "#ifdef NOT_DEFINED\n"
        "this line is skipped\n"
        "#else\n"
        "vs.1.1\n"
        "#endif\n"
        "m4x4 oPos, v0, c[CV_WORLDVIEWPROJ]\n"
        "mov r0, c[ CV_ONE + 3 + a0.x ]\n"
        "#undef CV_ONE\n"
        "#ifndef CV_ONE\n"
        "mov r1, c[10 - 4]\n"
        "#endif\n";
    Result r = Assemble(text);
    ASSERT_EQ(r.hr, D3D_OK) << r.errors;
    const Tokens expected{0xFFFE0101, 20, Dst(RAST, 0), Src(V, 0), Src(C, 2), 1, Dst(R, 0), Src(C, 5, 0xE4, 0, true),
                          1, Dst(R, 1), Src(C, 6), 0x0000FFFF};
    EXPECT_EQ(r.tokens, expected);
    // These are refused: includes, macros with parameters, an #ifdef left open, an #endif without
    // a start, a0.x used twice, an index of -1 and an unknown directive. The last text defines A
    // as nine copies of itself, so expansion has to stop with an error instead of growing ninefold
    // on each pass.
    for (const char* bad : {"vs.1.1\n#include \"constants.h\"\n", "vs.1.1\n#define F(x) x\n",
                            "vs.1.1\n#ifdef A\n", "vs.1.1\n#endif\n", "vs.1.1\nmov r0, c[a0.x + a0.x]\n",
                            "vs.1.1\nmov r0, c[2 - 3]\n", "vs.1.1\n#pragma x\n",
                            "vs.1.1\n#define A A A A A A A A A\nmov r0, A\n"}) {
        EXPECT_EQ(Assemble(bad).hr, D3DXERR_INVALIDDATA) << bad;
    }
}

// Constant indexing in every written form: c[...], c<n>[...] counting from register n, with or
// without a0.x and blanks.
TEST(Assembler, ConstantIndexingInEveryForm) {
    // The number before the bracket is added to the one inside: c1[a0.x + 2] is register 3 with
    // the relative bit, and c4[ 2 ] is plain c6.
    Check(0xFFFE0101, "vs.1.1",
          {
              {"mov r0, c0[a0.x]", {1, Dst(R, 0), Src(C, 0, 0xE4, 0, true)}},
              {"mov r0, c1[a0.x + 2]", {1, Dst(R, 0), Src(C, 3, 0xE4, 0, true)}},
              {"mov r0, c4[ 2 ]", {1, Dst(R, 0), Src(C, 6)}},
              {"mov r0, c[a0.x + 7].w", {1, Dst(R, 0), Src(C, 7, 0xFF, 0, true)}},
              {"m4x4 r0, v0, c10[a0.x]", {20, Dst(R, 0), Src(V, 0), Src(C, 10, 0xE4, 0, true)}},
          });
    // Only a0.x may index, the sum 250 + 10 = 260 is out of range, and a bracket left open at the
    // end of the line is an error.
    for (const char* bad : {"vs.1.1\nmov r0, c2[a0.y]\n", "vs.1.1\nmov r0, c250[10]\n", "vs.1.1\nmov r0, c1[\n"})
        EXPECT_EQ(Assemble(bad).hr, D3DXERR_INVALIDDATA) << bad;
}

// A backslash ending a line continues it; errors after it still name their own line.
TEST(Assembler, ContinuedDefineLines) {
    Result r = Assemble("vs.1.1\n#define ROW \\\n  c4\nmov oPos, ROW\n");
    ASSERT_EQ(r.hr, D3D_OK) << r.errors;
    EXPECT_EQ(r.tokens, (Tokens{0xFFFE0101, 1, Dst(RAST, 0), Src(C, 4), 0x0000FFFF}));
    // With CRLF line ends a carriage return stands between the backslash and the newline, and the
    // line must still be continued.
    Result crlf = Assemble("vs.1.1\r\n#define ROW \\\r\nc5\r\nmov oPos, ROW\r\n");
    ASSERT_EQ(crlf.hr, D3D_OK) << crlf.errors;
    // Index 3 is the source, after the version, the opcode and the destination.
    EXPECT_EQ(crlf.tokens[3], Src(C, 5));
    Result late = Assemble("vs.1.1\n#define ROW \\\nc4\nfoo r0\n");
    EXPECT_NE(late.errors.find("(4)"), std::string::npos) << late.errors;
}

// Result modifiers once each; the ps.1.4 modifiers are refused in ps.1.1 to ps.1.3.
TEST(Assembler, ModifiersOnceAndOfTheirVersion) {
    // Two shifts clash even when they differ, as in _x2_x4. The texts with _x8, _d4, _d8 and the
    // source suffixes _x2, _dz and _dw use each modifier once, so there the version is the reason
    // for the error.
    for (const char* bad : {"ps.1.1\nmov_x2_x2 r0, v0\n", "ps.1.1\nmul_x2_x4 r0, v0, v1\n",
                            "ps.1.1\nmov_sat_sat r0, v0\n", "ps.1.3\nmov_x8 r0, v0\n",
                            "ps.1.2\nmov_d4 r0, v0\n", "ps.1.1\nmov_d8 r0, v0\n",
                            "ps.1.1\nmov r0, v0_x2\n", "ps.1.3\nmov r0, t0_dz\n",
                            "ps.1.1\nmov r0, t0_dw\n"}) {
        Result r = Assemble(bad);
        EXPECT_EQ(r.hr, D3DXERR_INVALIDDATA) << bad;
        EXPECT_NE(r.errors.find("(2)"), std::string::npos) << bad << r.errors;
    }
    // A shift and a saturate are separate fields, so one of each may be combined.
    Check(0xFFFF0101, "ps.1.1", {{"mul_x2_sat r0, v0, v1", {5, Dst(R, 0, 0xF, 1, 1), Src(V, 0), Src(V, 1)}}});
}

// Up to ps.1.3 arithmetic may write t registers too, with masks, modifiers and co-issue.
TEST(Assembler, ArithmeticWritesTextureRegistersUpToPs13) {
    // The cases cover a t register as source and destination of one instruction, a co-issued pair
    // that splits colour and alpha of t1, and a t register that is read without any tex
    // instruction having loaded it.
    const std::vector<Case> cases = {
        {"tex t0\nmul t0, t0, v0", {66, Dst(T, 0), 5, Dst(T, 0), Src(T, 0), Src(V, 0)}},
        {"add_sat t1.rgb, v0, c0\n+mov_x2 t1.a, v1",
         {2, Dst(T, 1, 0x7, 1), Src(V, 0), Src(C, 0), 1 | 0x40000000u, Dst(T, 1, 0x8, 0, 1), Src(V, 1)}},
        {"mov t3, c1\nmov r0, t3", {1, Dst(T, 3), Src(C, 1), 1, Dst(R, 0), Src(T, 3)}},
    };
    // Setting the minor number in the low byte gives the version tokens 0xFFFF0100 to 0xFFFF0103.
    // The temporary header string lives until Check returns, so its c_str() stays valid
    // throughout.
    for (DWORD minor = 0; minor <= 3; ++minor)
        Check(0xFFFF0100 | minor, ("ps.1." + std::to_string(minor)).c_str(), cases);
}

TEST(Assembler, VertexDefinitionsAlsoFillTheConstantDeclaration) {
    Result r = Assemble("vs.1.1\ndef c5, 1, 2, 3, 4\nmov oPos, c5\n", true);
    ASSERT_EQ(r.hr, D3D_OK) << r.errors;
    // The declaration token holds type 4 in the top three bits, the count of registers at bit 25
    // and the first register below: one constant at c5 gives 0x82000005. The four values follow
    // it.
    const Tokens decl{(4u << 29) | (1u << 25) | 5u, Float(1), Float(2), Float(3), Float(4)};
    EXPECT_EQ(r.constants, decl);
    // The version, the def opcode, its destination and four floats make seven tokens. The
    // assertion also guards the indexing below.
    ASSERT_GE(r.tokens.size(), 7u);
    // The definition stays in the code as well: opcode 81 directly follows the version.
    EXPECT_EQ(r.tokens[1], 81u);
    EXPECT_EQ(r.tokens[2], Dst(C, 5));
    // No definitions: no constants buffer.
    EXPECT_TRUE(Assemble("vs.1.1\nmov oPos, v0\n", true).constants.empty());
}

TEST(Assembler, BadTextsReportTheirLine) {
    struct Bad {
        const char* text;
        const char* line;
    } cases[] = {
        {"", "(1)"},
        {"vs.2.0\nmov oPos, v0", "(1)"},
        {"vs.1.1\n\nfoo r0, r1", "(3)"},
        {"vs.1.1\nmov r0", "(2)"},
        {"vs.1.1\nmov r12, v0", "(2)"},
        {"vs.1.1\nmov v0, r0", "(2)"},
        {"vs.1.1\nmov r0, oPos", "(2)"},
        {"vs.1.1\nmov r0.yx, v0", "(2)"},
        {"vs.1.1\nmov r0, v0.q", "(2)"},
        {"vs.1.1\nmov r0, c[a0.y]", "(2)"},
        {"vs.1.1\n+mov r0, v0", "(2)"},
        {"vs.1.1\nmov_sat r0, v0", "(2)"},
        {"vs.1.1\nmov r0, v0_bx2", "(2)"},
        {"ps.1.1\nmov r2, t0", "(2)"},
        {"ps.1.1\ntex r0", "(2)"},
        {"ps.1.1\nmov t4, r0", "(2)"},
        {"ps.1.1\nmov r0, c[a0.x]", "(2)"},
        {"ps.1.1\nmov r0, r1_foo", "(2)"},
        {"ps.1.1\nrcp r0, r1", "(2)"},
        {"ps.1.1\ndef c0, 1, 2, x, 4", "(2)"},
        {"ps.1.1\ndef r0, 1, 2, 3, 4", "(2)"},
        {"ps.1.1\nmov r0, c[", "(2)"},
    };
    for (const Bad& b : cases) {
        Result r = Assemble(b.text);
        EXPECT_EQ(r.hr, D3DXERR_INVALIDDATA) << b.text;
        // A failed run returns no code at all, not even the instructions before the error.
        EXPECT_TRUE(r.tokens.empty()) << b.text;
        EXPECT_NE(r.errors.find(b.line), std::string::npos) << b.text << " -> " << r.errors;
        EXPECT_NE(r.errors.find("error"), std::string::npos) << b.text;
    }
    // Every bad line is reported, not only the first.
    Result many = Assemble("ps.1.1\nfoo\nbar\nmov r0, t0\n");
    // Two bad lines are followed by a good one, so the assembler has to carry on after an error to
    // find the second.
    EXPECT_NE(many.errors.find("(2)"), std::string::npos);
    EXPECT_NE(many.errors.find("(3)"), std::string::npos);
    ID3DXBuffer* code = nullptr;
    // A null text counts as bad data, while a missing code pointer with a valid text is a bad
    // call; the two give different error codes.
    EXPECT_EQ(D3DXAssembleShader(nullptr, 4, 0, nullptr, &code, nullptr), D3DXERR_INVALIDDATA);
    EXPECT_EQ(D3DXAssembleShader("vs.1.1", 6, 0, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL);
}

TEST(Assembler, LengthBoundsTheText) {
    // Only the given length is read: the second line lies beyond it.
    const char text[] = "vs.1.1\nmov oPos, v0\nbogus";
    ID3DXBuffer* code = nullptr;
    // The text has 25 characters. Taking off the 5 of "bogus" leaves 20, which end right after the
    // newline of the second line.
    ASSERT_EQ(D3DXAssembleShader(text, UINT(std::strlen(text) - 5), 0, nullptr, &code, nullptr), D3D_OK);
    // Version, opcode, destination, source and end token.
    EXPECT_EQ(code->GetBufferSize(), 5u * 4);
    code->Release();
}

}  // namespace

namespace {

// Damaged texts either assemble or give an error text; nothing is read beyond the length.
TEST(Assembler, DamagedTextsNeverCrash) {
    const std::string good =
        "vs.1.1\n#define K 4\ndef c9, 1, 0.5, 0, -1\nm4x4 oPos, v0, c[K]\nmov r0, c[a0.x + 2]\n"
        "dp3 r1.w, r0.xyz, -v1\nmov oT0.xy, v2\n";
    const std::string pixel = "ps.1.1\ntex t0\ntexbem t1, t0\nmul_x2 r0.rgb, t0_bx2, 1-v0\n+mov_sat r0.a, -t1_bias.a\n";
    // These are characters with a meaning in the syntax, plus a NUL, so an edit tends to hit the
    // parser's special cases. The elements are single bytes, so sizeof gives their number.
    const char replacements[] = {'\0', '[', ']', '.', ',', '_', '-', '+', '#', ';', '\n', '9', 'x', '/', '*'};
    // The fixed seed makes each run produce the same texts, so a failing round can be repeated.
    uint32_t seed = 12345;
    // The multiplication wraps modulo 2^32, which is defined for unsigned numbers. The low 8 bits
    // are dropped because they repeat after short periods in such a generator.
    auto next = [&] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
    int assembled = 0, rejected = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string text = round % 2 ? good : pixel;
        const int edits = 1 + int(next() % 4);
        // Erasing can use up the text; stopping then keeps the remainder by text.size() from
        // dividing by zero.
        for (int e = 0; e < edits && !text.empty(); ++e) {
            const size_t at = next() % text.size();
            switch (next() % 3) {
                // erase stops at the end of the string, so a count that reaches past it does no
                // harm.
                case 0: text.erase(at, 1 + next() % 3); break;
                case 1: text[at] = replacements[next() % sizeof replacements]; break;
                default: text.insert(at, 1, replacements[next() % sizeof replacements]); break;
            }
        }
        // A copy of exactly the text's length, so reading past it is caught by the sanitizer.
        std::vector<char> exact(text.begin(), text.end());
        ID3DXBuffer *code = nullptr, *errors = nullptr, *constants = nullptr;
        const HRESULT hr = D3DXAssembleShader(exact.data(), UINT(exact.size()), 0, &constants, &code, &errors);
        // The outcomes exclude each other: success gives code that ends in the end token and no
        // error buffer, failure gives an error text that is not empty and no code.
        if (SUCCEEDED(hr)) {
            ++assembled;
            ASSERT_NE(code, nullptr);
            const DWORD* t = static_cast<const DWORD*>(code->GetBufferPointer());
            EXPECT_EQ(t[code->GetBufferSize() / 4 - 1], 0x0000FFFFu);
            EXPECT_EQ(errors, nullptr);
        } else {
            ++rejected;
            EXPECT_EQ(code, nullptr);
            ASSERT_NE(errors, nullptr);
            EXPECT_GT(std::strlen(static_cast<const char*>(errors->GetBufferPointer())), 0u);
        }
        // The constants buffer may be missing even on success, for instance when the text has no
        // def, so null pointers are skipped.
        for (ID3DXBuffer* b : {code, errors, constants})
            if (b) b->Release();
    }
    // If the edits broke every text or none, one of the two branches would go untested without
    // notice.
    EXPECT_GT(assembled, 0);
    EXPECT_GT(rejected, 0);
}

}  // namespace
