// The matrix value channel (type "Matrix") and base of the matrix-producing channels.
#pragma once

#include "values/KoxValueTypes.h"

#include <Zor_Channel.h>
#include <d3dx8math.h>
#include <rendering/DrawFetch.h>

class KOX_PLUGIN_API Kox_MatrixChannel : public Zor_Channel {
public:
    Kox_MatrixChannel();
    ~Kox_MatrixChannel() override;

    bool SaveChannel(ZorFileSaver& saver) override;
    bool LoadChannel(ZorChunkReader& reader, Zor_ChannelGroup* group) override;

    // Slots 12-14.
    virtual D3DXMATRIX GetOldMatrix();  // the matrix before the last SetMatrix
    virtual D3DXMATRIX GetMatrix();     // the current matrix
    virtual void SetMatrix(D3DXMATRIX matrix);

    // Fetches ahead the lines of the channel at `channel` that GetMatrix reads: its front and the
    // current matrix (nothing is read).
    static void FetchMatrixLines(const void* channel);

protected:
    // Never NULL and never moved: derived classes store every matrix they compute through it.
    // It points at outputStorage, so reading the matrix touches the channel alone.
    D3DXMATRIX* const outputMatrix;

private:
    // Room up to the next cache line: channels' blocks start on one, so the current matrix,
    // all GetMatrix reads, fills a line of its own instead of straddling two.
    static constexpr size_t lineBytes = 64;
    [[maybe_unused]] char lineRoom_[lineBytes - (sizeof(Zor_Channel) + sizeof(D3DXMATRIX*)) % lineBytes];

protected:
    D3DXMATRIX outputStorage;
    D3DXMATRIX oldMatrix;
};
inline void Kox_MatrixChannel::FetchMatrixLines(const void* channel) {
    using C = Kox_MatrixChannel;
    kox::FetchSpan(channel, 0, KOX_CHANNEL_FRONT_END(C));
    kox::FetchSpan(channel, KOX_MEMBER_OFFSET(C, outputStorage), KOX_MEMBER_OFFSET(C, outputStorage) + sizeof(D3DXMATRIX));
}
KOX_CHANNEL_TYPE(Kox_MatrixChannel, KOX_MATRIX_CHANNEL_GUID);
