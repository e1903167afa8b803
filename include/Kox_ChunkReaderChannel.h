// Interface of the outside chunk-reader channel (type 7C0A1E01-5A00-4C00-8000-000000000291,
// plug-in file "chunkreader", slots 12-35). ZorChunkReader forwards to these operations; the
// plug-in owns the byte framing.
// Chancore defines every operation below with the result a missing channel gives (false, 0,
// NULL, nothing) and holds the class's virtual table and type record; the plug-in derives its
// channel class from this one and overrides the operations. The declaration order is the slot
// order and does not change.
//
// Contract the engine relies on:
// - LoadFile / SetBuffer replace the content; GetBuffer and GetBufferSize then give the bytes
//   unchanged (GetBuffer: the raw cursor, which starts at the first byte).
// - GetInfoIfTag(tag) answers whether the chunk with that tag is the one found next and makes it
//   the current chunk; CopyTagDataToPointer copies the current chunk's block whole.
// - GetSizeDataBlock(false) is the current block's size; GetSizeDataBlock(true) also puts the raw
//   cursor at the first byte of the current block, so GetBuffer() then points at it and the block
//   lies entirely inside the buffer. AddBufferPos moves the raw cursor, never past the buffer.
// - A chunk may hold several blocks: CopyTagDataToPointer copies the current block and moves to
//   the next block of the chunk; with a NULL destination it only moves.
// - CheckHeader(tag, false) answers whether the data open with that tag; with true it also makes
//   that chunk current.
// - GetAttributes bit 0: the loaded file is read-only. GetCRC: CRC-32 of the loaded bytes.
// - TakeBlockIfTag(tag, &data, &size) is GetInfoIfTag(tag) followed by GetSizeDataBlock(true)
//   and GetBuffer() in one call: false on a miss; on a hit `data` is what GetBuffer() then gives
//   and `size` the block's size (0 when data is NULL). Chancore's version makes those three
//   calls; a reader overrides it to take each chunk in one step.
// - GetChunkCursor(): NULL, or the cursor over the reader's own content, framed as ChunkFraming.h
//   says (a reader of ours gives it from its construction on, for its whole life). ZorChunkReader
//   then takes, finds and places on chunks there directly, exactly as TakeBlockIfTag,
//   GetInfoIfTag, GotoTag and GetSizeDataBlock(true) would; with NULL it calls them.
#pragma once

#include "ChancoreExport.h"
#include "Zor_Channel.h"

namespace tessark::chunkio {
struct ChunkCursor;
}

class CHANCORE_API Kox_ChunkReaderChannel : public Zor_Channel {
public:
    Kox_ChunkReaderChannel();
    ~Kox_ChunkReaderChannel() override;

    virtual bool LoadFile(const char* path);                          // 12
    virtual void SetBlockSize(unsigned long size);                    // 13
    virtual void SetBuffer(char* data, int size, bool copy);          // 14
    virtual const char* GetTagData();                                 // 15
    virtual void CopyTagDataToPointer(void* destination);             // 16
    virtual bool CheckHeader(const char* tag, bool makeCurrent);      // 17
    virtual bool GotoTag(const char* tag, int mode);                  // 18
    virtual bool GetInfoIfTag(const char* tag);                       // 19
    virtual unsigned long GetSizeDataBlock(bool rawCursor);           // 20
    virtual void ResetPosition();                                     // 21
    virtual const char* GetBuffer();                                  // 22
    virtual int GetBufferSize();                                      // 23
    virtual void AddBufferPos(int bytes);                             // 24
    virtual bool GetIfEndOfFile();                                    // 25
    virtual bool SkipCurrentTag();                                    // 26
    virtual void SetURL(const char* url);                             // 27
    virtual bool CheckULRCache(const char* url);                      // 28
    virtual const char* GetChacheFileNameFromURL(const char* url);    // 29
    virtual void SaveURLToCache(const char* url);                     // 30
    virtual void SetBufferChar(int position, char value);             // 31
    virtual void StopLoading();                                       // 32
    virtual int GetCRC();                                             // 33
    virtual unsigned long GetAttributes();                            // 34
    virtual bool TakeBlockIfTag(const char* tag, const char** data, unsigned long* size);  // 35

    tessark::chunkio::ChunkCursor* GetChunkCursor() const { return chunkCursor; }

protected:
    tessark::chunkio::ChunkCursor* chunkCursor = nullptr;
};
