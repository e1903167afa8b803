/*
 * Wraps the engine's chunk reader and file saver channels, so that other code can read and write
 * tagged blocks without handling those channels. Each wrapper owns one channel, created through
 * the engine or handed in; without it, calls answer false, 0 or NULL, or do nothing. Reading finds
 * a tag and then takes its block, through the reader's cursor when there is one and through the
 * channel otherwise. Writing goes tag, size, data, an order SaveChunk keeps for the typed helpers.
 */
#include "ZorChunkReader.h"

#include "ChannelType.h"
#include "EngineInterface.h"
#include "Kox_ChunkReaderChannel.h"
#include "Kox_FileSaverChannel.h"
#include "Zor_String.h"

#include <cstring>
#include <string>

namespace {
// Only a channel of the expected type is treated as that interface.
Zor_Channel* CreateTyped(EngineInterface* engine, const GUID& type) {
    if (!engine) return nullptr;
    Zor_Channel* c = engine->InitChannelFromType(type, nullptr, false);
    // GetReaderChannel and Saver cast without a check of their own, so a channel of another type
    // has to be dropped before it is stored.
    if (c && !c->IsOfType(type)) {
        delete c;
        return nullptr;
    }
    return c;
}
}  // namespace

// ---------------------------------------------------------------- ZorChunkReader
ZorChunkReader::ZorChunkReader() : readerChannel(nullptr), engine(nullptr) {
    Create(EngineInterface::LiveGlobalEngine(), "File loader class not found");
}

ZorChunkReader::ZorChunkReader(EngineInterface* engine) : readerChannel(nullptr), engine(nullptr) {
    Create(engine, "ZorChunkReader::ZorChunkReader: File loader class not found");
}

// Takes ownership of the reader, which may be NULL: one of the wrong type is deleted at once, a
// fitting one by the destructor, so the caller must not delete it. Unlike Create, this shows no
// message.
ZorChunkReader::ZorChunkReader(EngineInterface* engine, Zor_Channel* reader)
    : readerChannel(reader), engine(engine) {
    if (readerChannel && !readerChannel->IsOfType(chunkReaderTypeGuid)) {
        delete readerChannel;
        readerChannel = nullptr;
    }
    if (readerChannel) cursor = GetReaderChannel()->GetChunkCursor();
}

void ZorChunkReader::Create(EngineInterface* owner, const char* missingMessage) {
    engine = owner;
    readerChannel = CreateTyped(owner, chunkReaderTypeGuid);
    // With no engine there is nothing to show the message, so the wrapper is silently left without
    // a reader.
    if (!readerChannel && owner) owner->showErrorMessage(missingMessage);
    // Asked for once the reader is in place. GotoTag, GetInfoIfTag and CurrentBlock work on the
    // cursor directly and skip the channel call.
    if (readerChannel) cursor = GetReaderChannel()->GetChunkCursor();
}

ZorChunkReader::~ZorChunkReader() { delete readerChannel; }

Kox_ChunkReaderChannel* ZorChunkReader::GetReaderChannel() {
    return static_cast<Kox_ChunkReaderChannel*>(readerChannel);
}

// Declares r, so it can stand only once in a scope. r is NULL when there is no reader, which is
// why each forwarder tests it.
#define READER Kox_ChunkReaderChannel* r = GetReaderChannel()

bool ZorChunkReader::LoadFile(const char* path) { READER; return r ? r->LoadFile(path) : false; }
void ZorChunkReader::SetBlockSize(unsigned long size) { READER; if (r) r->SetBlockSize(size); }
void ZorChunkReader::SetBuffer(char* data, int size, bool copy) { READER; if (r) r->SetBuffer(data, size, copy); }
const char* ZorChunkReader::GetTagData() { READER; return r ? r->GetTagData() : nullptr; }
void ZorChunkReader::CopyTagDataToPointer(void* destination) { READER; if (r) r->CopyTagDataToPointer(destination); }
bool ZorChunkReader::CheckHeader(const char* tag, bool makeCurrent) { READER; return r ? r->CheckHeader(tag, makeCurrent) : false; }
bool ZorChunkReader::GotoTag(const char* tag, int mode) {
    // The cursor only learns whether mode is 0; the channel below gets the number itself.
    if (cursor) return tessark::chunkio::SeekChunk(*cursor, tag, mode != 0);
    READER;
    return r ? r->GotoTag(tag, mode) : false;
}
bool ZorChunkReader::GetInfoIfTag(const char* tag) {
    if (cursor) return tessark::chunkio::NextChunk(*cursor, tag);
    READER;
    return r ? r->GetInfoIfTag(tag) : false;
}
unsigned long ZorChunkReader::GetSizeDataBlock(bool rawCursor) { READER; return r ? r->GetSizeDataBlock(rawCursor) : 0; }
void ZorChunkReader::ResetPosition() { READER; if (r) r->ResetPosition(); }
const char* ZorChunkReader::GetBuffer() { READER; return r ? r->GetBuffer() : nullptr; }
int ZorChunkReader::GetBufferSize() { READER; return r ? r->GetBufferSize() : 0; }
void ZorChunkReader::AddBufferPos(int bytes) { READER; if (r) r->AddBufferPos(bytes); }
bool ZorChunkReader::GetIfEndOfFile() { READER; return r ? r->GetIfEndOfFile() : false; }
bool ZorChunkReader::SkipCurrentTag() { READER; return r ? r->SkipCurrentTag() : false; }
void ZorChunkReader::SetURL(const char* url) { READER; if (r) r->SetURL(url); }
bool ZorChunkReader::CheckULRCache(const char* url) { READER; return r ? r->CheckULRCache(url) : false; }
const char* ZorChunkReader::GetChacheFileNameFromURL(const char* url) { READER; return r ? r->GetChacheFileNameFromURL(url) : nullptr; }
void ZorChunkReader::SaveURLToCache(const char* url) { READER; if (r) r->SaveURLToCache(url); }
void ZorChunkReader::SetBufferChar(int position, char value) { READER; if (r) r->SetBufferChar(position, value); }
void ZorChunkReader::StopLoading() { READER; if (r) r->StopLoading(); }
int ZorChunkReader::GetCRC() { READER; return r ? r->GetCRC() : 0; }
unsigned long ZorChunkReader::GetAttributes() { READER; return r ? r->GetAttributes() : 0; }

#undef READER

// GetSizeDataBlock(true), then GetBuffer().
const unsigned char* ZorChunkReader::CurrentBlock(size_t* size) {
    *size = 0;
    // On both paths the result points at the reader's bytes, not at a copy, so the caller must not
    // free it.
    if (cursor) {
        tessark::chunkio::ChunkCursor& c = *cursor;
        if (!c.bytes) return nullptr;
        *size = tessark::chunkio::PlaceRawAtBlock(c);
        // raw is read after PlaceRawAtBlock has moved it to the block; taken earlier, it could
        // pair the new size with an old position.
        return (const unsigned char*)c.bytes + c.raw;
    }
    if (!readerChannel) return nullptr;
    Kox_ChunkReaderChannel* r = static_cast<Kox_ChunkReaderChannel*>(readerChannel);
    unsigned long n = r->GetSizeDataBlock(true);
    const char* data = r->GetBuffer();
    if (!data) return nullptr;
    *size = n;
    return (const unsigned char*)data;
}

// True means the tag matched, even if no block came with it: data is then NULL and size 0, which
// ReadText turns into an empty text.
bool ZorChunkReader::TakeThroughChannel(const char* tag, const unsigned char** data, size_t* size) {
    *data = nullptr;
    *size = 0;
    if (!readerChannel) return false;
    const char* block = nullptr;
    unsigned long n = 0;
    if (!static_cast<Kox_ChunkReaderChannel*>(readerChannel)->TakeBlockIfTag(tag, &block, &n)) return false;
    *data = (const unsigned char*)block;
    *size = block ? n : 0;
    return true;
}

// Copies the current chunk's next block, passing capacity on as the limit. *stored is cleared
// first, so it reads 0 after every failure. A true return alone does not promise bytes, which is
// why LoadChannel also tests that stored is above 0.
bool ZorChunkReader::ReadNextBlock(void* destination, size_t capacity, size_t* stored) {
    if (stored) *stored = 0;
    if (!readerChannel || !destination) return false;
    // Past the current chunk's last block there is nothing to read: say so.
    if (cursor ? !tessark::chunkio::CurrentHasBlock(*cursor)
               : !static_cast<Kox_ChunkReaderChannel*>(readerChannel)->GetTagData())
        return false;
    size_t size = 0;
    const unsigned char* data = CurrentBlock(&size);
    if (!data) return false;
    const size_t n = CopyInto(destination, capacity, data, size);
    if (stored) *stored = n;
    // Stays behind the copy: data points into the reader's buffer, so the bytes are taken before
    // the reader is called again.
    CopyTagDataToPointer(nullptr);
    return true;
}

bool ZorChunkReader::ReadText(const char* tag, Zor_String& destination, size_t maximum) {
    const unsigned char* data = nullptr;
    size_t size = 0;
    if (!Take(tag, &data, &size)) return false;
    // The block may lack a terminator, so the length is capped first and the search for a zero
    // stays inside it. With a size of 10 and a maximum of 4, at most 4 bytes are looked at; a zero
    // at index 2 makes n 2.
    size_t n = size > maximum ? maximum : size;
    if (data) n = strnlen((const char*)data, n);
    // SetString copies: the text is cut in a small buffer, a long one in one made for it.
    char small[128];
    std::string large;
    char* text = small;
    // One byte of the small buffer is for the terminator: 127 characters still fit, 128 go to the
    // string.
    if (n >= sizeof small) {
        large.resize(n);
        text = large.data();
    }
    if (n) std::memcpy(text, data, n);
    // In the large case this writes the string's own terminator at index size(), which the
    // language allows for a zero.
    text[n] = 0;
    destination.SetString(text);
    return true;
}

// ---------------------------------------------------------------- ZorFileSaver
ZorFileSaver::ZorFileSaver() : saverChannel(nullptr), engine(nullptr) {
    Create(EngineInterface::LiveGlobalEngine(), "File loader class not found");
}

ZorFileSaver::ZorFileSaver(EngineInterface* engine) : saverChannel(nullptr), engine(nullptr) {
    Create(engine, "ZorFileSaver::ZorFileSaver: File loader class not found");
}

// Owns the saver from here on, as the reader's matching constructor does: a wrong type is deleted
// and leaves a wrapper whose calls fail quietly.
ZorFileSaver::ZorFileSaver(EngineInterface* engine, Zor_Channel* saver) : saverChannel(saver), engine(engine) {
    if (saverChannel && !saverChannel->IsOfType(fileSaverTypeGuid)) {
        delete saverChannel;
        saverChannel = nullptr;
    }
}

void ZorFileSaver::Create(EngineInterface* owner, const char* missingMessage) {
    engine = owner;
    saverChannel = CreateTyped(owner, fileSaverTypeGuid);
    if (!saverChannel && owner) owner->showErrorMessage(missingMessage);
}

ZorFileSaver::~ZorFileSaver() { delete saverChannel; }

Kox_FileSaverChannel* ZorFileSaver::Saver() { return static_cast<Kox_FileSaverChannel*>(saverChannel); }

void ZorFileSaver::OpenMemory() { if (Saver()) Saver()->OpenMemory(); }
void ZorFileSaver::CloseMemory() { if (Saver()) Saver()->CloseMemory(); }
char* ZorFileSaver::GetBuffer() { return Saver() ? Saver()->GetBuffer() : nullptr; }
unsigned long ZorFileSaver::GetBufferSize() { return Saver() ? Saver()->GetBufferSize() : 0; }
bool ZorFileSaver::OpenSaveFile(const char* path, bool mode) { return Saver() ? Saver()->OpenSaveFile(path, mode) : false; }
int ZorFileSaver::SaveTag(const char* tag) { return Saver() ? Saver()->SaveTag(tag) : 0; }
int ZorFileSaver::SaveBlockSize(unsigned long size) { return Saver() ? Saver()->SaveBlockSize(size) : 0; }
int ZorFileSaver::SaveDataToFile(const void* data, unsigned long size) {
    return Saver() ? Saver()->SaveDataToFile(data, size) : 0;
}
bool ZorFileSaver::CloseSaveFile() {
    // Success is judged by what the saver shows after closing, so the checks cannot move ahead of
    // the close.
    if (!Saver()) return false;
    Saver()->CloseSaveFile();
    // A file names itself once it is in place; memory shows what was written.
    return Saver()->GetSaveingFileName() != nullptr || Saver()->GetBuffer() != nullptr;
}
void ZorFileSaver::AbandonSaveFile() { if (Saver()) Saver()->AbandonSaveFile(); }
const char* ZorFileSaver::GetSaveingFileName() { return Saver() ? Saver()->GetSaveingFileName() : nullptr; }

// Stops at the first step that fails. False can therefore mean that the tag, or the tag and size,
// have already been handed to the saver.
bool ZorFileSaver::SaveChunk(const char* tag, const void* data, unsigned long size) {
    if (!Saver() || !SaveTag(tag)) return false;
    if (!SaveBlockSize(size)) return false;
    // An empty chunk is complete once its size of 0 is written, so no data call is made for it.
    return size == 0 || SaveDataToFile(data, size) != 0;
}

bool ZorFileSaver::SaveInt32(const char* tag, int32_t value) {
    unsigned char bytes[4];
    // Negative values keep their bit pattern: -1, which SaveChannel writes for an empty link,
    // becomes four bytes of 0xFF.
    records::PutU32(bytes, (uint32_t)value);
    return SaveChunk(tag, bytes, 4);
}

bool ZorFileSaver::SaveText(const char* tag, const char* text) {
    if (!text) text = "";
    // The terminator is stored too: "ab" takes 3 bytes, and a NULL text is saved as a single zero
    // byte.
    return SaveChunk(tag, text, (unsigned long)std::strlen(text) + 1);
}

bool ZorFileSaver::SaveByte(const char* tag, uint8_t value) { return SaveChunk(tag, &value, 1); }

// Writes no size after the tag, unlike SaveChunk with a size of 0. SaveChannel uses it to mark
// pool entries without a name.
bool ZorFileSaver::SaveTagAlone(const char* tag) { return Saver() && SaveTag(tag) != 0; }
