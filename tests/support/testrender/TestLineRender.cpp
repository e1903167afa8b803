// A render channel that clears the back buffer to a colour and draws one white line, for
// frame tests of the device and render channels.
#include "TestLineRender.h"

#include <rendering/Kox_DX8_DirectGraphicsChannel.h>
#include <rendering/Kox_DX8_RenderChannel.h>


namespace {

// Clears the render target and draws a single untextured line on each RenderObjects call, and does
// nothing without a graphics channel or device. Render and stage states go through
// directGraphics_, while the clear, texture and view matrix go straight to the device. KOX_PLUGIN
// registers the class under the type GUID from the header.
class TestLineRender : public Kox_DX8_RenderChannel {
public:
    TestLineRender() { SetChannelName("Test Line Render"); }

    void RenderObjects() override {
        if (!directGraphics_) return;
        IDirect3DDevice8* device = directGraphics_->GetDirect3dDevice();
        if (!device) return;
        device->Clear(0, nullptr, D3DCLEAR_TARGET, testline::kBackground, 1.0f, 0);
        directGraphics_->SetRenderState(D3DRS_LIGHTING, FALSE);
        directGraphics_->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        // Stage 0 passes the diffuse colour and alpha through, so no texture affects the line.
        directGraphics_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        directGraphics_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        directGraphics_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        directGraphics_->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
        device->SetTexture(0, nullptr);
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        // With an identity view, world and camera coordinates agree, so z = 2 lies two units
        // ahead.
        device->SetTransform(D3DTS_VIEW, &identity);
        directGraphics_->DrawLine(D3DXVECTOR3(testline::kFrom[0], testline::kFrom[1], testline::kFrom[2]),
                                  D3DXVECTOR3(testline::kTo[0], testline::kTo[1], testline::kTo[2]));
        ++frames_;
    }

private:
    int frames_ = 0;
};

}  // namespace

KOX_PLUGIN(TestLineRender, "Test Line Render", testline::kTypeGuid, KOX_DX8_RENDER_GUID);
