// The chunk-reader channel: ZorChunkReader's private channel, over the chunk parser.
//
// How the operations read (the search rule itself is documented in chunk_codec.h):
// - LoadFile(path) reads the whole file (Windows-form path) and SetBuffer(data, size, flag)
//   takes a copy of the bytes, whatever the flag; either replaces the content and puts both
//   cursors at the start. SetBlockSize(n) caps the size LoadFile accepts (0: no cap of ours).
// - GetInfoIfTag(tag): the next unread chunk, consumed on a match. GotoTag(tag, mode): scans
//   forward from the cursor, or from the start for a non-zero mode. CheckHeader(tag, current):
//   the data open with that chunk. SkipCurrentTag(): steps over the next unread chunk.
// - CopyTagDataToPointer(destination) copies the current chunk's next block whole and moves to
//   the block after it (several blocks under one tag are copied in the order written); a NULL
//   destination steps over the block. GetSizeDataBlock(raw) is that block's size, GetTagData()
//   its data; with raw the raw cursor is put on its first byte.
// - GetBuffer() is the raw cursor (the first byte after loading), GetBufferSize() the size of
//   the whole content, AddBufferPos(n) moves the raw cursor within the content.
// - TakeBlockIfTag(tag, data, size): GetInfoIfTag, GetSizeDataBlock(true) and GetBuffer in one.
//   The parser's cursor is handed out as the chunk cursor: ZorChunkReader takes on it directly.
// - GetCRC(): CRC-32 of the content. GetAttributes(): bit 0 for a read-only file.
// - No URL cache on this platform: CheckULRCache answers false, GetChacheFileNameFromURL NULL.
#include "Kox_ChunkReaderChannel.h"
#include "ZorChunkReader.h"
#include "channel_common.h"
#include "chunk_codec.h"

#include <string>

using tessark::chunkio::ChunkParser;

namespace {

const ChannelType& ReaderType() {
    static const ChannelType record = tessark::chunkio::MakeChannelType("Chunk Reader", chunkReaderTypeGuid);
    return record;
}

class ChunkReaderChannel final : public Kox_ChunkReaderChannel {
public:
    ChunkReaderChannel() { chunkCursor = parser_.Cursor(); }

    // Known without the engine: the channel list makes this object before any type is listed.
    ChannelType GetChannelType() override { return ReaderType(); }

    bool LoadFile(const char* path) override {
        if (!path) {
            parser_.Clear();
            return false;
        }
        if (!parser_.LoadFile(tessark::chunkio::PosixPath(path), sizeLimit_)) {
            tessark::chunkio::ReportFailure("chunk reader", parser_.LastError());
            return false;
        }
        return true;
    }
    void SetBlockSize(unsigned long size) override { sizeLimit_ = size; }
    void SetBuffer(char* data, int size, bool) override {
        if (size < 0 || (!data && size > 0)) {
            parser_.Clear();
            return;
        }
        parser_.Assign(data, static_cast<size_t>(size));
    }
    const char* GetTagData() override { return parser_.BlockData(); }
    void CopyTagDataToPointer(void* destination) override { parser_.CopyBlock(destination); }
    bool CheckHeader(const char* tag, bool makeCurrent) override { return parser_.Header(tag, makeCurrent); }
    bool GotoTag(const char* tag, int mode) override { return parser_.Seek(tag, mode != 0); }
    bool GetInfoIfTag(const char* tag) override { return parser_.Next(tag); }
    unsigned long GetSizeDataBlock(bool rawCursor) override {
        if (rawCursor) parser_.PlaceRawAtBlock();
        return parser_.BlockSize();
    }
    void ResetPosition() override { parser_.Rewind(); }
    const char* GetBuffer() override { return parser_.RawPointer(); }
    int GetBufferSize() override { return static_cast<int>(parser_.Size()); }
    void AddBufferPos(int bytes) override { parser_.AddRaw(bytes); }
    bool GetIfEndOfFile() override { return parser_.AtEnd(); }
    bool SkipCurrentTag() override { return parser_.SkipNext(); }
    void SetURL(const char* url) override { url_ = url ? url : ""; }
    bool CheckULRCache(const char*) override { return false; }
    const char* GetChacheFileNameFromURL(const char*) override { return nullptr; }
    void SaveURLToCache(const char*) override {}
    void SetBufferChar(int position, char value) override { parser_.SetByte(position, value); }
    void StopLoading() override {}
    int GetCRC() override { return parser_.Loaded() ? static_cast<int>(parser_.Crc()) : 0; }
    unsigned long GetAttributes() override { return parser_.ReadOnly() ? 1ul : 0ul; }
    bool TakeBlockIfTag(const char* tag, const char** data, unsigned long* size) override {
        uint32_t n = 0;
        *data = nullptr;
        *size = 0;
        if (!parser_.NextBlock(tag, data, &n)) return false;
        if (*data) *size = n;
        return true;
    }

private:
    ChunkParser parser_;
    unsigned long sizeLimit_ = 0;
    std::string url_;
};

}  // namespace

PLUGIN_EXPORT Zor_Channel* InitDLL() { return new ChunkReaderChannel; }
PLUGIN_EXPORT ChannelType* GetType() { return const_cast<ChannelType*>(&ReaderType()); }
