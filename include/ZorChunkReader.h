// Reading and writing facades over the outside chunk-reader and file-saver channels, plus the
// bounded read helpers every LoadChannel uses.
#pragma once

#include "ChancoreExport.h"
#include "ChannelType.h"
#include "ChunkFraming.h"

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

class EngineInterface;
class Zor_Channel;
class Kox_ChunkReaderChannel;
class Kox_FileSaverChannel;
class Zor_String;

inline constexpr GUID chunkReaderTypeGuid = {
    0x7C0A1E01, 0x5A00, 0x4C00, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x91}};
inline constexpr GUID fileSaverTypeGuid = {
    0x7C0A1E01, 0x5A00, 0x4C00, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x92}};

class CHANCORE_API ZorChunkReader {
public:
    ZorChunkReader();
    explicit ZorChunkReader(EngineInterface* engine);
    // Takes ownership of a reader channel made elsewhere (the channel list loads the reader
    // library by its file name); a channel of another type is deleted and not used.
    ZorChunkReader(EngineInterface* engine, Zor_Channel* reader);
    ZorChunkReader(const ZorChunkReader&) = delete;
    ZorChunkReader& operator=(const ZorChunkReader&) = delete;
    virtual ~ZorChunkReader();

    bool LoadFile(const char* path);
    void SetBlockSize(unsigned long size);
    void SetBuffer(char* data, int size, bool copy);
    const char* GetTagData();
    void CopyTagDataToPointer(void* destination);
    bool CheckHeader(const char* tag, bool makeCurrent);
    bool GotoTag(const char* tag, int mode);
    bool GetInfoIfTag(const char* tag);
    unsigned long GetSizeDataBlock(bool rawCursor);
    void ResetPosition();
    const char* GetBuffer();
    int GetBufferSize();
    void AddBufferPos(int bytes);
    bool GetIfEndOfFile();
    bool SkipCurrentTag();
    void SetURL(const char* url);
    bool CheckULRCache(const char* url);
    const char* GetChacheFileNameFromURL(const char* url);
    void SaveURLToCache(const char* url);
    void SetBufferChar(int position, char value);
    void StopLoading();
    int GetCRC();
    unsigned long GetAttributes();

    // Bounded reads of the chunk with `tag`, when it is the one found next. Each answers false
    // (and leaves the destination as it was) when the chunk is absent.
    // A block longer than `capacity` is cut; a shorter one leaves the rest of `destination` zeroed.
    TESSARK_CHUNK_INLINE bool ReadBlock(const char* tag, void* destination, size_t capacity, size_t* stored = nullptr) {
        if (stored) *stored = 0;
        const unsigned char* data;
        size_t size;
        if (!destination || !Take(tag, &data, &size)) return false;
        const size_t n = CopyInto(destination, capacity, data, size);
        if (stored) *stored = n;
        return true;
    }
    TESSARK_CHUNK_INLINE bool ReadInt32(const char* tag, int32_t* value) {
        return value && ReadValue<4>(tag, [value](const unsigned char* bytes) { *value = records::GetI32(bytes); });
    }
    TESSARK_CHUNK_INLINE bool ReadByte(const char* tag, uint8_t* value) {
        return value && ReadValue<1>(tag, [value](const unsigned char* bytes) { *value = bytes[0]; });
    }
    TESSARK_CHUNK_INLINE bool ReadBool(const char* tag, bool* value) {
        uint8_t byte;
        if (!value || !ReadByte(tag, &byte)) return false;
        *value = byte != 0;
        return true;
    }
    TESSARK_CHUNK_INLINE bool ReadGuid(const char* tag, GUID* value) {
        return value && ReadValue<16>(tag, [value](const unsigned char* bytes) { *value = records::ReadGuid(bytes); });
    }
    // At most `maximum` characters, always terminated: `destination` holds maximum + 1 bytes.
    TESSARK_CHUNK_INLINE bool ReadText(const char* tag, char* destination, size_t maximum) {
        const unsigned char* data;
        size_t size;
        if (!destination || !Take(tag, &data, &size)) return false;
        CopyInto(destination, maximum, data, size);
        destination[maximum] = 0;
        return true;
    }
    // The block as text up to its first NUL, at most `maximum` characters.
    bool ReadText(const char* tag, Zor_String& destination, size_t maximum);
    // The next block of the current chunk (a chunk may hold several, each written with its own
    // size), copied into `destination` as ReadBlock does; the reader then moves to the block
    // after it. False when the chunk has no further block.
    bool ReadNextBlock(void* destination, size_t capacity, size_t* stored = nullptr);
    // The current chunk's block: data pointer and size inside the reader's buffer, checked
    // against the buffer (NULL, 0 when there is none).
    const unsigned char* CurrentBlock(size_t* size);
    // The next chunk when it has that tag, its first block left in place: `data` inside the
    // reader's buffer (NULL when the chunk has none) and its size. False on a miss.
    TESSARK_CHUNK_INLINE bool TakeBlock(const char* tag, const unsigned char** data, size_t* size) { return Take(tag, data, size); }

    bool HasReaderChannel() const { return readerChannel != nullptr; }
    Kox_ChunkReaderChannel* GetReaderChannel();

private:
    void Create(EngineInterface* engine, const char* missingMessage);
    // The next chunk when it has that tag, its first block left in the reader's buffer: taken
    // here on the reader's cursor when it gives one (a tag literal then folds to a constant),
    // else through the channel. On a miss `data` is NULL and `size` 0.
    TESSARK_CHUNK_INLINE bool Take(const char* tag, const unsigned char** data, size_t* size) {
        if (cursor) {
            const char* block;
            uint32_t n;
            if (!tessark::chunkio::TakeNextChunk(*cursor, tag, &block, &n)) {
                *data = nullptr;
                *size = 0;
                return false;
            }
            *data = reinterpret_cast<const unsigned char*>(block);
            *size = n;
            return true;
        }
        return TakeThroughChannel(tag, data, size);
    }
    bool TakeThroughChannel(const char* tag, const unsigned char** data, size_t* size);
    // The chunk of a value of `Width` bytes, `read` given its bytes: in the form values are saved
    // in it is taken in one step on the reader's cursor; otherwise as Take takes it, a short
    // block read through a zeroed copy.
    template <size_t Width, class Read>
    TESSARK_CHUNK_INLINE bool ReadValue(const char* tag, Read read) {
        const char* fixed;
        if (cursor) {
            switch (tessark::chunkio::TakeFixedChunk<Width>(*cursor, tag, &fixed)) {
            case tessark::chunkio::FixedTake::taken:
                read(reinterpret_cast<const unsigned char*>(fixed));
                return true;
            case tessark::chunkio::FixedTake::missed:
                return false;
            case tessark::chunkio::FixedTake::otherForm:
                break;
            }
        }
        const unsigned char* data;
        size_t size;
        if (!Take(tag, &data, &size)) return false;
        if (size >= Width)
            read(data);
        else
            read(Padded<Width>(data, size).bytes);
        return true;
    }
    // A block copied into `capacity` bytes: cut when longer, the rest zeroed. What was copied.
    // A whole record (the usual block) is copied alone: of a size known where this is written
    // out, it takes a few moves.
    static size_t CopyInto(void* destination, size_t capacity, const unsigned char* data, size_t size) {
        if (size >= capacity) {
            std::memcpy(destination, data, capacity);
            return capacity;
        }
        if (size) std::memcpy(destination, data, size);
        std::memset(static_cast<unsigned char*>(destination) + size, 0, capacity - size);
        return size;
    }
    // A short block's bytes, the rest zero.
    template <size_t N>
    struct Padded {
        Padded(const unsigned char* data, size_t size) {
            std::memset(bytes, 0, N);
            if (size) std::memcpy(bytes, data, size < N ? size : N);
        }
        unsigned char bytes[N];
    };

    Zor_Channel* readerChannel;
    EngineInterface* engine;
    // The reader's own chunk cursor when it hands one out: chunks are then taken on it here.
    tessark::chunkio::ChunkCursor* cursor = nullptr;
};

class CHANCORE_API ZorFileSaver {
public:
    ZorFileSaver();
    explicit ZorFileSaver(EngineInterface* engine);
    // Takes ownership of a saver channel made elsewhere; a channel of another type is not used.
    ZorFileSaver(EngineInterface* engine, Zor_Channel* saver);
    ZorFileSaver(const ZorFileSaver&) = delete;
    ZorFileSaver& operator=(const ZorFileSaver&) = delete;

    // Virtual operations in slot order 0-4.
    virtual ~ZorFileSaver();
    virtual void OpenMemory();
    virtual void CloseMemory();
    virtual char* GetBuffer();
    virtual unsigned long GetBufferSize();

    bool OpenSaveFile(const char* path, bool mode);
    int SaveTag(const char* tag);
    int SaveBlockSize(unsigned long size);
    int SaveDataToFile(const void* data, unsigned long size);
    // True when the file was written whole and is in place (or, after OpenMemory, when memory
    // holds it); false when it could not be (the old file, if any, is then kept).
    bool CloseSaveFile();
    // Drops the file being written: the old file, if any, stays as it was.
    void AbandonSaveFile();
    const char* GetSaveingFileName();

    // A tag with one block: SaveTag, SaveBlockSize(size), SaveDataToFile(data, size).
    bool SaveChunk(const char* tag, const void* data, unsigned long size);
    bool SaveInt32(const char* tag, int32_t value);
    bool SaveText(const char* tag, const char* text);  // with its NUL
    bool SaveByte(const char* tag, uint8_t value);
    bool SaveTagAlone(const char* tag);

    bool HasSaverChannel() const { return saverChannel != nullptr; }

private:
    void Create(EngineInterface* engine, const char* missingMessage);
    Kox_FileSaverChannel* Saver();

    Zor_Channel* saverChannel;
    EngineInterface* engine;
};
