// D3DX result codes shared by the D3DX headers.
#pragma once

#include <d3d8.h>

#define _FACDD 0x876
#define MAKE_DDHRESULT(code) MAKE_HRESULT(1, _FACDD, code)

enum _D3DXERR : HRESULT {
    D3DXERR_CANNOTMODIFYINDEXBUFFER = MAKE_DDHRESULT(2900),
    D3DXERR_INVALIDMESH = MAKE_DDHRESULT(2901),
    D3DXERR_CANNOTATTRSORT = MAKE_DDHRESULT(2902),
    D3DXERR_SKINNINGNOTSUPPORTED = MAKE_DDHRESULT(2903),
    D3DXERR_TOOMANYINFLUENCES = MAKE_DDHRESULT(2904),
    D3DXERR_INVALIDDATA = MAKE_DDHRESULT(2905),
    D3DXERR_LOADEDMESHASNODATA = MAKE_DDHRESULT(2906),
};
static_assert(D3DXERR_INVALIDDATA == HRESULT(0x88760B59u));

#define D3DX_DEFAULT ((UINT)-1)

// ---------------------------------------------------------------- buffers
inline constexpr GUID IID_ID3DXBuffer = {0x932e6a7e, 0xc68e, 0x45dd,
                                         {0xa7, 0xbf, 0x53, 0xd1, 0x9c, 0x86, 0xdb, 0x1f}};

// A block of bytes handed out by D3DX (assembled programs, error texts, adjacency).
struct ID3DXBuffer : IUnknown {
    virtual LPVOID GetBufferPointer() = 0;
    virtual DWORD GetBufferSize() = 0;

protected:
    ~ID3DXBuffer() = default;
};
typedef ID3DXBuffer* LPD3DXBUFFER;

// A zeroed buffer of numBytes.
PLATFORM_API HRESULT D3DXCreateBuffer(DWORD numBytes, LPD3DXBUFFER* buffer);

// ---------------------------------------------------------------- shader assembler
#define D3DXASM_DEBUG (1 << 0)
#define D3DXASM_SKIPVALIDATION (1 << 1)

// Assembles a vs.1.0/vs.1.1 or ps.1.0 to ps.1.3 program text into its token stream (version
// token, instructions, end token). Comments: ';', '//' and '/* */'. Names given by object-like
// #define (with #undef, #ifdef, #ifndef, #else, #endif) are replaced; #include is refused.
// A constant index may be a sum: c[CV_BASE + 2 + a0.x]. On failure *compiledShader stays NULL and *compilationErrors (when
// asked for) holds a NUL-terminated text with one line per error: "(line): error: ...".
// def instructions stay in the token stream of both program kinds (D3DSIO_DEF, the register,
// four floats); for a vertex program *constants, when asked for, also receives them as
// declaration tokens (D3DVSD_CONST(register, 1) and the four floats), NULL when there are none.
// The flags are accepted; programs are checked the same way with any of them.
PLATFORM_API HRESULT D3DXAssembleShader(LPCVOID srcData, UINT srcDataLen, DWORD flags,
                                        LPD3DXBUFFER* constants, LPD3DXBUFFER* compiledShader,
                                        LPD3DXBUFFER* compilationErrors);
