// State blocks: recorded with BeginStateBlock/EndStateBlock or created over a documented set of
// states, captured from and applied to the device.
#include "src/device.h"

namespace tessark::d3d8 {

namespace {

// Render states of the pixel and of the vertex side, as the documented state block types group
// them.
const D3DRENDERSTATETYPE kPixelStates[] = {
    D3DRS_ZENABLE, D3DRS_FILLMODE, D3DRS_SHADEMODE, D3DRS_LINEPATTERN, D3DRS_ZWRITEENABLE,
    D3DRS_ALPHATESTENABLE, D3DRS_LASTPIXEL, D3DRS_SRCBLEND, D3DRS_DESTBLEND, D3DRS_ZFUNC,
    D3DRS_ALPHAREF, D3DRS_ALPHAFUNC, D3DRS_DITHERENABLE, D3DRS_ALPHABLENDENABLE, D3DRS_FOGSTART,
    D3DRS_FOGEND, D3DRS_FOGDENSITY, D3DRS_FOGCOLOR, D3DRS_FOGTABLEMODE, D3DRS_EDGEANTIALIAS,
    D3DRS_ZBIAS, D3DRS_STENCILENABLE, D3DRS_STENCILFAIL, D3DRS_STENCILZFAIL, D3DRS_STENCILPASS,
    D3DRS_STENCILFUNC, D3DRS_STENCILREF, D3DRS_STENCILMASK, D3DRS_STENCILWRITEMASK,
    D3DRS_TEXTUREFACTOR, D3DRS_WRAP0, D3DRS_WRAP1, D3DRS_WRAP2, D3DRS_WRAP3, D3DRS_WRAP4,
    D3DRS_WRAP5, D3DRS_WRAP6, D3DRS_WRAP7, D3DRS_COLORWRITEENABLE, D3DRS_BLENDOP,
};
// Some states, such as the shade mode and the fog range, density and colour, are in both lists, so
// either kind of block carries them.
const D3DRENDERSTATETYPE kVertexStates[] = {
    D3DRS_SHADEMODE, D3DRS_SPECULARENABLE, D3DRS_CULLMODE, D3DRS_FOGENABLE, D3DRS_FOGVERTEXMODE,
    D3DRS_FOGSTART, D3DRS_FOGEND, D3DRS_FOGDENSITY, D3DRS_FOGCOLOR, D3DRS_RANGEFOGENABLE,
    D3DRS_AMBIENT, D3DRS_COLORVERTEX, D3DRS_LIGHTING, D3DRS_CLIPPING, D3DRS_LOCALVIEWER,
    D3DRS_NORMALIZENORMALS, D3DRS_DIFFUSEMATERIALSOURCE, D3DRS_SPECULARMATERIALSOURCE,
    D3DRS_AMBIENTMATERIALSOURCE, D3DRS_EMISSIVEMATERIALSOURCE, D3DRS_VERTEXBLEND,
    D3DRS_CLIPPLANEENABLE, D3DRS_SOFTWAREVERTEXPROCESSING, D3DRS_POINTSIZE, D3DRS_POINTSIZE_MIN,
    D3DRS_POINTSPRITEENABLE, D3DRS_POINTSCALEENABLE, D3DRS_POINTSCALE_A, D3DRS_POINTSCALE_B,
    D3DRS_POINTSCALE_C, D3DRS_MULTISAMPLEANTIALIAS, D3DRS_MULTISAMPLEMASK, D3DRS_PATCHEDGESTYLE,
    D3DRS_PATCHSEGMENTS, D3DRS_POINTSIZE_MAX, D3DRS_INDEXEDVERTEXBLENDENABLE, D3DRS_TWEENFACTOR,
};

// These two stage states go with the vertex side; the remaining stage states go with the pixel
// side.
bool VertexStageState(int type) {
    return type == D3DTSS_TEXCOORDINDEX || type == D3DTSS_TEXTURETRANSFORMFLAGS;
}

// The transforms a D3DSBT_ALL block covers. Of the world matrices only the first is listed, so the
// further ones used for vertex blending are not part of such a block.
const D3DTRANSFORMSTATETYPE kTransforms[] = {
    D3DTS_WORLD,    D3DTS_VIEW,     D3DTS_PROJECTION, D3DTS_TEXTURE0, D3DTS_TEXTURE1,
    D3DTS_TEXTURE2, D3DTS_TEXTURE3, D3DTS_TEXTURE4,   D3DTS_TEXTURE5, D3DTS_TEXTURE6,
    D3DTS_TEXTURE7,
};

// A block holds its textures and buffers the way bindings do: out of the public count.
template <typename T>
void HoldRef(T** slot, T* value) {
    // The new value is held before the old one is let go. If both are the same object and this
    // slot has its last hold, the other order would delete it while it is being stored.
    HoldChild(value ? dynamic_cast<DeviceChild*>(value) : nullptr);
    UnholdChild(*slot ? dynamic_cast<DeviceChild*>(*slot) : nullptr);
    *slot = value;
}

}  // namespace

// Putting null in each slot drops the block's holds, which may delete objects the application has
// already released.
StateBlock::~StateBlock() {
    for (IDirect3DBaseTexture8*& t : textureValue) HoldRef(&t, (IDirect3DBaseTexture8*)nullptr);
    for (IDirect3DVertexBuffer8*& b : streamValue) HoldRef(&b, (IDirect3DVertexBuffer8*)nullptr);
    HoldRef(&indexValue, (IDirect3DIndexBuffer8*)nullptr);
}

void StateBlock::Hold(IDirect3DBaseTexture8** slot, IDirect3DBaseTexture8* t) { HoldRef(slot, t); }
void StateBlock::Hold(IDirect3DVertexBuffer8** slot, IDirect3DVertexBuffer8* b) { HoldRef(slot, b); }
void StateBlock::Hold(IDirect3DIndexBuffer8** slot, IDirect3DIndexBuffer8* b) { HoldRef(slot, b); }

HRESULT Device::BeginStateBlock() {
    D3D_TRACE("BeginStateBlock()");
    // A non-null recording_ means that recording is under way; until EndStateBlock, blocks cannot
    // be begun, created, captured, applied or deleted.
    if (recording_) return D3DERR_INVALIDCALL;
    recording_ = std::make_unique<StateBlock>();
    return D3D_OK;
}

HRESULT Device::EndStateBlock(DWORD* token) {
    D3D_TRACE("EndStateBlock()");
    if (!token || !recording_) return D3DERR_INVALIDCALL;
    *token = nextStateBlock_++;
    // Moving the block into the map leaves recording_ empty, which is what ends the recording.
    stateBlocks_[*token] = std::move(recording_);
    return D3D_OK;
}

HRESULT Device::CreateStateBlock(D3DSTATEBLOCKTYPE type, DWORD* token) {
    D3D_TRACE("CreateStateBlock(%u)", (unsigned)type);
    if (!token || recording_ ||
        (type != D3DSBT_ALL && type != D3DSBT_PIXELSTATE && type != D3DSBT_VERTEXSTATE))
        return D3DERR_INVALIDCALL;
    HRESULT hr;
    if (InjectedFailure(d3d8test::Call::CreateStateBlock, &hr)) return hr;
    auto b = std::make_unique<StateBlock>();
    bool all = type == D3DSBT_ALL, pixel = all || type == D3DSBT_PIXELSTATE,
         vertex = all || type == D3DSBT_VERTEXSTATE;
    DWORD value;
    if (all) {
        // GetRenderState serves only as a probe: each number it accepts becomes part of the block,
        // and the value read is thrown away because Capture fetches it later.
        for (DWORD s = 0; s < 256; ++s)
            b->rs[s] = GetRenderState((D3DRENDERSTATETYPE)s, &value) == D3D_OK;
    } else {
        // D3DSBT_ALL was dealt with above, so a block that is not a pixel block must be a vertex
        // block here.
        const D3DRENDERSTATETYPE* list = pixel ? kPixelStates : kVertexStates;
        size_t n = pixel ? std::size(kPixelStates) : std::size(kVertexStates);
        for (size_t i = 0; i < n; ++i) b->rs[list[i]] = true;
    }
    // Stage states are probed the same way, then kept only if their side belongs to this type of
    // block. D3DSBT_ALL sets both sides and keeps them all.
    for (int stage = 0; stage < 8; ++stage)
        for (int t = 0; t < 32; ++t)
            b->ts[stage][t] =
                GetTextureStageState(stage, (D3DTEXTURESTAGESTATETYPE)t, &value) == D3D_OK &&
                (VertexStageState(t) ? vertex : pixel);
    if (vertex) {
        // Only lights known to the device at this moment enter the block; a later capture
        // refreshes them but adds no new ones.
        for (const auto& [index, slot] : state_.lights) {
            StateBlock::Light& l = b->lights[index];
            l.set = l.enable = true;
        }
        b->vs = true;
        for (bool& c : b->vsConst) c = true;
    }
    if (pixel) {
        b->ps = true;
        for (bool& c : b->psConst) c = true;
    }
    if (all) {
        // Textures, streams, indices, transforms, viewport, material and clip planes belong to
        // D3DSBT_ALL alone.
        for (bool& t : b->texture) t = true;
        for (bool& s : b->stream) s = true;
        b->indices = true;
        // The empty matrix only enters the transform in the map; Capture fills it in.
        for (D3DTRANSFORMSTATETYPE t : kTransforms) b->transforms[t] = {};
        b->viewport = b->material = true;
        for (bool& c : b->clip) c = true;
    }
    Capture(b.get());
    *token = nextStateBlock_++;
    stateBlocks_[*token] = std::move(b);
    return D3D_OK;
}

// The flags decide what is copied and are left unchanged, so a block can be captured again and
// again over the same set of states.
void Device::Capture(StateBlock* b) {
    for (int s = 0; s < 256; ++s)
        if (b->rs[s]) b->rsValue[s] = state_.renderState[s];
    for (int stage = 0; stage < 8; ++stage) {
        for (int t = 0; t < 32; ++t)
            if (b->ts[stage][t]) b->tsValue[stage][t] = state_.stageState[stage][t];
        // Hold also lets go of the texture from an earlier capture.
        if (b->texture[stage]) b->Hold(&b->textureValue[stage], textures_[stage]);
    }
    for (int s = 0; s < 16; ++s)
        if (b->stream[s]) {
            b->Hold(&b->streamValue[s], stream_[s]);
            b->strideValue[s] = streamStride_[s];
        }
    if (b->indices) {
        b->Hold(&b->indexValue, indices_);
        b->baseValue = baseVertexIndex_;
    }
    for (auto& [state, m] : b->transforms) {
        const D3DMATRIX* slot = TransformSlot((D3DTRANSFORMSTATETYPE)state);
        // A transform without a slot keeps the matrix it already had.
        if (slot) m = *slot;
    }
    if (b->viewport) b->viewportValue = state_.viewport;
    if (b->material) b->materialValue = state_.material;
    for (auto& [index, l] : b->lights) {
        auto it = state_.lights.find(index);
        // A light the device does not know keeps the values stored in the block.
        if (it == state_.lights.end()) continue;
        if (l.set) l.light = it->second.light;
        if (l.enable) l.enabled = it->second.enabled;
    }
    for (int i = 0; i < 32; ++i)
        if (b->clip[i]) std::memcpy(b->clipValue[i], clipPlanes_[i], sizeof(clipPlanes_[i]));
    if (b->vs) b->vsValue = vertexShader_;
    if (b->ps) b->psValue = pixelShader_;
    // A constant register is four floats, hence 16 bytes.
    for (int i = 0; i < 96; ++i)
        if (b->vsConst[i]) std::memcpy(b->vsConstValue[i], state_.vsConstants[i], 16);
    for (int i = 0; i < 8; ++i)
        if (b->psConst[i]) std::memcpy(b->psConstValue[i], psConstants_[i], 16);
}

HRESULT Device::CaptureStateBlock(DWORD token) {
    D3D_TRACE("CaptureStateBlock(%u)", token);
    auto it = stateBlocks_.find(token);
    if (recording_ || it == stateBlocks_.end()) return D3DERR_INVALIDCALL;
    Capture(it->second.get());
    return D3D_OK;
}

HRESULT Device::ApplyStateBlock(DWORD token) {
    D3D_TRACE("ApplyStateBlock(%u)", token);
    // Token 0 counts as an empty block and succeeds, except during recording, when it falls
    // through to the refusal below.
    if (token == 0 && !recording_) return D3D_OK;
    auto it = stateBlocks_.find(token);
    if (recording_ || it == stateBlocks_.end()) return D3DERR_INVALIDCALL;
    const StateBlock& b = *it->second;
    // Through the setters, so that every rule of theirs holds; a value that no longer applies
    // (a deleted program, a viewport larger than the new target) is skipped.
    for (int s = 0; s < 256; ++s)
        if (b.rs[s]) state_.renderState[s] = b.rsValue[s];
    // Stage states, like the render states above, are copied straight into state_. From SetTexture
    // on, values go through the setters, whose results are not looked at, so one refused value
    // does not stop the rest.
    for (int stage = 0; stage < 8; ++stage) {
        for (int t = 0; t < 32; ++t)
            if (b.ts[stage][t]) state_.stageState[stage][t] = b.tsValue[stage][t];
        if (b.texture[stage]) SetTexture(stage, b.textureValue[stage]);
    }
    for (UINT s = 0; s < 16; ++s)
        if (b.stream[s]) SetStreamSource(s, b.streamValue[s], b.strideValue[s]);
    if (b.indices) SetIndices(b.indexValue, b.baseValue);
    for (const auto& [state, m] : b.transforms) SetTransform((D3DTRANSFORMSTATETYPE)state, &m);
    if (b.viewport) SetViewport(&b.viewportValue);
    if (b.material) SetMaterial(&b.materialValue);
    // The two flags are separate, so a block can switch a light on or off without carrying its
    // properties.
    for (const auto& [index, l] : b.lights) {
        if (l.set) SetLight(index, &l.light);
        if (l.enable) LightEnable(index, l.enabled);
    }
    for (DWORD i = 0; i < 32; ++i)
        if (b.clip[i]) SetClipPlane(i, b.clipValue[i]);
    // Constants before the program, whose declaration may load its own.
    for (DWORD i = 0; i < 96; ++i)
        if (b.vsConst[i]) SetVertexShaderConstant(i, b.vsConstValue[i], 1);
    for (DWORD i = 0; i < 8; ++i)
        if (b.psConst[i]) SetPixelShaderConstant(i, b.psConstValue[i], 1);
    if (b.vs) SetVertexShader(b.vsValue);
    if (b.ps) SetPixelShader(b.psValue);
    return D3D_OK;
}

HRESULT Device::DeleteStateBlock(DWORD token) {
    D3D_TRACE("DeleteStateBlock(%u)", token);
    // Erasing destroys the block and with it drops its holds. The recording test comes first, so
    // nothing is erased while a block is being recorded.
    if (recording_ || !stateBlocks_.erase(token)) return D3DERR_INVALIDCALL;
    return D3D_OK;
}

}  // namespace tessark::d3d8
