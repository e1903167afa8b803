// Assembling programs and drawing them on a small frame.
#pragma once

#include <d3dx8.h>

#include <string>
#include <vector>

#include "fixture.h"

namespace programtests {

// The token stream of an assembled program text (empty when it does not assemble).
inline std::vector<DWORD> Assemble(const std::string& text) {
    LPD3DXBUFFER code = nullptr, errors = nullptr;
    HRESULT hr = D3DXAssembleShader(text.data(), UINT(text.size()), 0, nullptr, &code, &errors);
    std::vector<DWORD> out;
    if (SUCCEEDED(hr) && code) {
        const DWORD* p = static_cast<const DWORD*>(code->GetBufferPointer());
        // The buffer size is in bytes and a token takes four, so a 20-byte program gives five
        // tokens.
        out.assign(p, p + code->GetBufferSize() / 4);
    } else if (errors) {
        // Marks the test as failed without stopping it; the caller goes on with an empty vector.
        ADD_FAILURE() << static_cast<const char*>(errors->GetBufferPointer());
    }
    if (code) code->Release();
    if (errors) errors->Release();
    return out;
}

class ProgramTest : public d3d8tests::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        // With culling and the depth test off, a quad is drawn whatever its winding or depth, and
        // the clear to 0 makes untouched pixels read black.
        device_->SetRenderState(D3DRS_LIGHTING, FALSE);
        device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device_->SetRenderState(D3DRS_ZENABLE, FALSE);
        device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.f, 0);
    }
    void SetConstant(DWORD reg, float x, float y, float z, float w) {
        const float c[4] = {x, y, z, w};
        ASSERT_EQ(device_->SetVertexShaderConstant(reg, c, 1), D3D_OK);
    }
    DWORD CreateVertexProgram(const DWORD* declaration, const std::string& text) {
        std::vector<DWORD> code = Assemble(text);
        DWORD handle = 0;
        // An EXPECT, because an ASSERT cannot leave a function that returns a value. On failure it
        // prints the program text.
        EXPECT_EQ(device_->CreateVertexShader(declaration, code.data(), &handle, 0), D3D_OK)
            << text;
        return handle;
    }
};

}  // namespace programtests
