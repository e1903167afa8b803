/*
 * Keeps skin vertex records and an influence count in skin_ and gives access to the bone matrices
 * linked at position 1. The vertex accessors pass straight through to that store, while bone calls
 * hand over this channel and the link position, so no bone matrix is held in a member here. The
 * polygon type comes from an object data child when there is one. Saving and loading run the base
 * channel first and the skin store second.
 */
#include "values/Kox_DX8_IndexedMatrixChannel.h"

Kox_DX8_IndexedMatrixChannel::Kox_DX8_IndexedMatrixChannel() {
    SetChannelName("DX8 IndexedMatrix");
    kox::DeclareLinks<kSkinLinks>(*this);
}

Kox_DX8_IndexedMatrixChannel::~Kox_DX8_IndexedMatrixChannel() = default;

bool Kox_DX8_IndexedMatrixChannel::SaveChannel(ZorFileSaver& saver) {
    if (!Zor_Channel::SaveChannel(saver)) return false;
    skin_.Save(saver);
    return true;
}

// Must read in the order SaveChannel writes: base data, then skin data. If the base part fails,
// skin_ is left as it was.
bool Kox_DX8_IndexedMatrixChannel::LoadChannel(ZorChunkReader& reader, Zor_ChannelGroup* group) {
    if (!Zor_Channel::LoadChannel(reader, group)) return false;
    skin_.Load(reader);
    return true;
}

// Position 1 holds bones, not texture matrices.
void Kox_DX8_IndexedMatrixChannel::StreamTextureMatrices() {}

// The first child decides when it is object data. With no such child the cast gives null and this
// channel's own polygonType is the answer.
int Kox_DX8_IndexedMatrixChannel::GetPolygonType() {
    Kox_DX8_ObjectDataChannel* data = kox::ChannelCast<Kox_DX8_ObjectDataChannel>(GetChild(0));
    return data ? data->GetPolygonType() : polygonType;
}

bool Kox_DX8_IndexedMatrixChannel::GetIfObjectIsVisible() { return true; }

SkinVertexRecord Kox_DX8_IndexedMatrixChannel::GetSkinVertex(int index) { return skin_.Get(index); }
int Kox_DX8_IndexedMatrixChannel::GetInfluenceCount() { return skin_.GetInfluenceCount(); }
int Kox_DX8_IndexedMatrixChannel::GetBoneCount() { return Kox_SkinStore::BoneCount(this, 1); }
D3DXMATRIX Kox_DX8_IndexedMatrixChannel::GetBoneMatrix(int index) { return Kox_SkinStore::Bone(this, 1, index); }
void Kox_DX8_IndexedMatrixChannel::SetSkinVertexCount(int count) { skin_.SetCount(count); }
int Kox_DX8_IndexedMatrixChannel::GetSkinVertexCount() { return skin_.GetCount(); }
// The store takes the index first, the reverse of this method's parameter order.
bool Kox_DX8_IndexedMatrixChannel::SetSkinVertex(SkinVertexRecord record, int index) { return skin_.Set(index, record); }
void Kox_DX8_IndexedMatrixChannel::SetInfluenceCount(int count) { skin_.SetInfluenceCount(count); }

// Unnamed slots: nothing relies on them.
void Kox_DX8_IndexedMatrixChannel::IndexedMatrixSlot66() {}
void Kox_DX8_IndexedMatrixChannel::IndexedMatrixSlot67() {}
void Kox_DX8_IndexedMatrixChannel::IndexedMatrixSlot68() {}
void Kox_DX8_IndexedMatrixChannel::IndexedMatrixSlot69() {}
void Kox_DX8_IndexedMatrixChannel::IndexedMatrixSlot70() {}
void Kox_DX8_IndexedMatrixChannel::IndexedMatrixSlot71() {}
void Kox_DX8_IndexedMatrixChannel::IndexedMatrixSlot72() {}
void Kox_DX8_IndexedMatrixChannel::IndexedMatrixSlot74() {}
void Kox_DX8_IndexedMatrixChannel::IndexedMatrixSlot75() {}
void Kox_DX8_IndexedMatrixChannel::IndexedMatrixSlot76() {}
void Kox_DX8_IndexedMatrixChannel::IndexedMatrixSlot77() {}
void Kox_DX8_IndexedMatrixChannel::IndexedMatrixSlot78() {}
void Kox_DX8_IndexedMatrixChannel::IndexedMatrixSlot80() {}
void Kox_DX8_IndexedMatrixChannel::IndexedMatrixSlot81() {}
void Kox_DX8_IndexedMatrixChannel::IndexedMatrixSlot82() {}
void Kox_DX8_IndexedMatrixChannel::IndexedMatrixSlot83() {}

// The second GUID differs from the channel's own: it lets this channel stand where object data is
// expected.
KOX_PLUGIN(Kox_DX8_IndexedMatrixChannel, "DX8 IndexedMatrix", KOX_INDEXEDMATRIX_CHANNEL_GUID, KOX_OBJECTDATA_CHANNEL_GUID);
