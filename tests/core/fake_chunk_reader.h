// A reader channel over a trivial framing (4-byte tag, uint32 size, data), standing in for the
// chunk-reader plug-in so the facade and its callers can be tested alone.
#pragma once

#include "ChannelType.h"
#include "Kox_ChunkReaderChannel.h"
#include "Kox_FileSaverChannel.h"
#include "ZorChunkReader.h"

#include <cstring>
#include <string>

namespace coretest {

// Frames data as one chunk; the tag must have at least 4 characters. Chunk("SMAL", "ab") gives 4 +
// 4 + 2 = 10 bytes.
inline std::string Chunk(const char* tag, const std::string& data) {
    std::string out(tag, 4);
    unsigned char size[4];
    records::PutU32(size, (uint32_t)data.size());
    out.append((const char*)size, 4);
    return out + data;
}

// Works with offsets into content: next is where the following look-up starts, current is the
// header of the chunk last visited, and its data begins 8 bytes later.
class FakeChunkReader : public Kox_ChunkReaderChannel {
public:
    explicit FakeChunkReader(std::string content = "") : content(std::move(content)) {}
    ChannelType GetChannelType() override {
        ChannelType t;
        t.type = t.baseType = chunkReaderTypeGuid;
        return t;
    }
    bool LoadFile(const char*) override { return true; }
    void SetBuffer(char* data, int size, bool) override {
        // Copies the bytes, so the caller's buffer need not outlive the call; a size of zero or
        // less gives empty content.
        content.assign(data, size > 0 ? (size_t)size : 0);
        ResetPosition();
    }
    // Looks at the very first chunk wherever the reader stands, and moves there only when
    // makeCurrent is set.
    bool CheckHeader(const char* tag, bool makeCurrent) override {
        if (content.size() < 8 || content.compare(0, 4, tag, 4) != 0) return false;
        if (makeCurrent) {
            SetCurrent(0);
            next = current + 8 + currentSize;
        }
        return true;
    }
    bool GetInfoIfTag(const char* tag) override {
        // A mismatch moves nothing, so a caller can try one optional tag after another.
        if (next + 8 > content.size() || content.compare(next, 4, tag, 4) != 0) return false;
        SetCurrent(next);
        next = current + 8 + currentSize;
        return true;
    }
    bool GotoTag(const char* tag, int) override {
        for (size_t at = next; at + 8 <= content.size();) {
            // Chunks passed over become current even if the search fails, but next moves only on a
            // hit, so reading can go on from the old place.
            SetCurrent(at);
            at = current + 8 + currentSize;
            if (content.compare(current, 4, tag, 4) == 0) {
                next = at;
                return true;
            }
        }
        return false;
    }
    unsigned long GetSizeDataBlock(bool raw) override {
        // Only a raw query moves the position that GetBuffer returns.
        if (raw) rawCursor = current + 8;
        return currentSize;
    }
    // Copies the whole block without a limit; the caller has to ask for the size first.
    void CopyTagDataToPointer(void* destination) override {
        std::memcpy(destination, content.data() + current + 8, currentSize);
    }
    const char* GetBuffer() override { return content.data() + rawCursor; }
    int GetBufferSize() override { return (int)content.size(); }
    void ResetPosition() override { next = current = rawCursor = currentSize = 0; }

    std::string content;

private:
    // Callers make sure that at + 8 lies within content; the subtraction below relies on it.
    void SetCurrent(size_t at) {
        current = at;
        currentSize = records::GetU32((const unsigned char*)content.data() + at + 4);
        // A size reaching past the end is cut: 50 declared at offset 0 of 20 bytes becomes 12.
        if (current + 8 + currentSize > content.size()) currentSize = content.size() - current - 8;
    }
    size_t next = 0, current = 0, rawCursor = 0, currentSize = 0;
};

// Writes the same framing; several blocks under one tag add up in its size.
class FakeFileSaver : public Kox_FileSaverChannel {
public:
    ChannelType GetChannelType() override {
        ChannelType t;
        t.type = t.baseType = fileSaverTypeGuid;
        return t;
    }
    bool OpenSaveFile(const char*, bool) override { return true; }
    const char* GetSaveingFileName() override { return "memory"; }
    int SaveTag(const char* tag) override {
        // Kept as an offset because appending may move the string's memory.
        sizeAt = out.size() + 4;
        out.append(tag, 4);
        out.append(4, '\0');
        return 1;
    }
    int SaveBlockSize(unsigned long size) override {
        unsigned char* p = (unsigned char*)out.data() + sizeAt;
        // Blocks of 16, 12 and 4 bytes leave 32 in the size field of the last SaveTag.
        records::PutU32(p, records::GetU32(p) + (uint32_t)size);
        return 1;
    }
    int SaveDataToFile(const void* data, unsigned long size) override {
        out.append((const char*)data, size);
        return 1;
    }
    std::string out;

private:
    size_t sizeAt = 0;
};

}  // namespace coretest
