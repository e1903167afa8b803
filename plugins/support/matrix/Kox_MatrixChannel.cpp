/*
 * Holds a current matrix together with the one it replaced. SetMatrix moves the current matrix to
 * oldMatrix before writing the new one, while loading makes both equal. Writes go through
 * outputMatrix, which the constructor points at outputStorage, the member GetMatrix returns.
 */
#include "values/Kox_MatrixChannel.h"

#include "values/ValueChunks.h"

#include <rendering/DrawFetch.h>

namespace {

void Identity(D3DXMATRIX& m) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) m.m[r][c] = r == c ? 1.0f : 0.0f;
}

}  // namespace

Kox_MatrixChannel::Kox_MatrixChannel() : outputMatrix(&outputStorage), lineRoom_(), outputStorage() {
    // Stops the build if a change to the members moves the matrix off a multiple of lineBytes
    // within the object.
    static_assert(KOX_MEMBER_OFFSET(Kox_MatrixChannel, outputStorage) % lineBytes == 0, "the matrix fills one line");
    Identity(*outputMatrix);
    Identity(oldMatrix);
    SetChannelName("Matrix");
    // A channel just made declares no links and holds no children: no count to set.
}

Kox_MatrixChannel::~Kox_MatrixChannel() = default;

D3DXMATRIX Kox_MatrixChannel::GetOldMatrix() { return oldMatrix; }

D3DXMATRIX Kox_MatrixChannel::GetMatrix() { return outputStorage; }

void Kox_MatrixChannel::SetMatrix(D3DXMATRIX matrix) {
    // Must come before the overwrite: after setting A and then B, oldMatrix holds A.
    oldMatrix = *outputMatrix;
    *outputMatrix = matrix;
    SetTimeStamp();
}

bool Kox_MatrixChannel::SaveChannel(ZorFileSaver& saver) {
    if (!Zor_Channel::SaveChannel(saver)) return false;
    return kox_values::SaveFloatChunk(saver, "MXVA", &outputMatrix->m[0][0], 16);
}

bool Kox_MatrixChannel::LoadChannel(ZorChunkReader& reader, Zor_ChannelGroup* group) {
    if (!Zor_Channel::LoadChannel(reader, group)) return false;
    float values[16];
    switch (kox_values::LoadFloatChunk(reader, "MXVA", values, 16)) {
    case kox_values::ChunkRead::ok:
        // Rows come one after another, as SaveChannel writes them: value 6 goes to row 1, column
        // 2.
        for (int i = 0; i < 16; ++i) outputMatrix->m[i / 4][i % 4] = values[i];
        oldMatrix = *outputMatrix;
        break;
    case kox_values::ChunkRead::badSize:
        ReportError("Matrix channel: stored matrix has the wrong size, kept the identity");
        break;
    case kox_values::ChunkRead::absent:
        break;
    }
    return true;
}

KOX_PLUGIN(Kox_MatrixChannel, "Matrix", KOX_MATRIX_CHANNEL_GUID, KOX_MATRIX_CHANNEL_GUID);

