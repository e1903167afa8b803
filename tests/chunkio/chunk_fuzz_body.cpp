/*
 * Turns one byte string into three separate checks and aborts at the first broken one: parsing and
 * writing back, parser calls picked by the bytes, and writer calls picked by the bytes beside a
 * model. Each check makes its own parser or writer, so no state passes from one to the next. The
 * encoder at the end of the chain knows nothing of the writer under test, which is why its bytes
 * can serve both as seeds and as the expected output of the writer model. A hex decoder turns the
 * text form of kept inputs back into bytes.
 */
#include "chunk_fuzz_body.h"

#include "chunk_codec.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tessark::chunkio::fuzz {
namespace {

// Stays active where NDEBUG would remove an assert. Several uses wrap the writer call itself, so
// the condition must be evaluated exactly once in every build. The do/while form makes it one
// statement.
#define FUZZ_CHECK(cond)                                                              \
    do {                                                                              \
        if (!(cond)) {                                                                \
            std::fprintf(stderr, "chunk fuzz: %s failed at line %d\n", #cond, __LINE__); \
            std::abort();                                                             \
        }                                                                             \
    } while (0)

struct Chunk {
    // Exactly kTagSize bytes with no terminator, so a text made from it needs the explicit length.
    char tag[kTagSize];
    std::vector<std::string> blocks;
};

// Touches every byte of a range so that the sanitizers see any read outside the buffer.
unsigned Touch(const char* p, size_t n) {
    unsigned sum = 0;
    for (size_t i = 0; i < n; ++i) sum += static_cast<unsigned char>(p[i]);
    return sum;
}

// Offsets may equal Size(), which is the end position, hence <= throughout. Called after each
// parser step so that a bad cursor is caught at the step that caused it.
void CheckCursorInvariants(const ChunkParser& parser) {
    FUZZ_CHECK(parser.RawOffset() <= parser.Size());
    FUZZ_CHECK(parser.CursorOffset() <= parser.Size());
    if (parser.HasBlock()) {
        const char* block = parser.BlockData();
        FUZZ_CHECK(block >= parser.Data());
        // The whole block must lie inside the buffer: a block of 4 bytes starting at offset 8
        // needs a Size() of at least 12.
        FUZZ_CHECK(static_cast<size_t>(block - parser.Data()) + parser.BlockSize() <= parser.Size());
        Touch(block, parser.BlockSize());
    } else {
        FUZZ_CHECK(parser.BlockSize() == 0 && parser.BlockData() == nullptr);
    }
}

// Reads every well-formed chunk from the start, then writes them again: the framing has exactly
// one encoding, so the result must equal the bytes read.
void CheckRoundTrip(const uint8_t* data, size_t size) {
    ChunkParser parser;
    parser.Assign(data, size);
    std::vector<Chunk> chunks;
    char tag[kTagSize];
    // PeekTag reports which tag comes next and Next is then asked for that same tag, so a refusal
    // can come only from the text form of the tag.
    while (parser.PeekTag(tag)) {
        // A tag with a zero byte before other bytes cannot be asked for (or written) by text.
        if (!parser.Next(std::string(tag, kTagSize).c_str())) {
            FUZZ_CHECK(std::memchr(tag, 0, kTagSize) != nullptr);
            break;
        }
        Chunk chunk;
        std::memcpy(chunk.tag, tag, kTagSize);
        // CopyBlock is the one call here that moves to the next block, so it has to move on for an
        // empty block too, where both sides of the check are 0.
        while (parser.HasBlock()) {
            std::string block(parser.BlockSize(), '\0');
            FUZZ_CHECK(parser.CopyBlock(block.data(), block.size()) == block.size());
            chunk.blocks.push_back(std::move(block));
        }
        chunks.push_back(std::move(chunk));
        CheckCursorInvariants(parser);
    }
    // Bytes from here on did not parse as a chunk. They were not collected, so the comparison
    // below covers just this prefix.
    size_t parsed = parser.CursorOffset();

    ChunkWriter writer;
    writer.OpenMemory();
    for (const Chunk& chunk : chunks) {
        std::string text(chunk.tag, kTagSize);
        FUZZ_CHECK(writer.WriteTag(text.c_str()));
        for (const std::string& block : chunk.blocks) {
            FUZZ_CHECK(writer.WriteBlockSize(block.size()));
            FUZZ_CHECK(writer.WriteData(block.data(), block.size()));
        }
    }
    FUZZ_CHECK(writer.Close());
    FUZZ_CHECK(writer.MemorySize() == parsed);
    // With nothing parsed the writer may have no buffer, and memcmp must not be given a null
    // pointer even for length 0.
    FUZZ_CHECK(parsed == 0 || std::memcmp(writer.Memory(), data, parsed) == 0);
}

// Drives the parser with operations taken from the input itself.
void RunOperations(const uint8_t* data, size_t size) {
    ChunkParser parser;
    parser.Assign(data, size);
    // Some operations walk the whole buffer, so a fixed cap on the steps keeps the cost of a long
    // input in proportion to its size.
    size_t steps = size < 96 ? size : 96;
    for (size_t i = 0; i < steps; ++i) {
        char tag[kTagSize + 1] = {};
        // The tag is read from the bytes right after the operation byte, so the windows of
        // successive steps overlap. Past the end 'A' fills in: with size 3 and i = 1, tag[0] is
        // data[2] and the rest are 'A'. The last element stays zero as the terminator.
        for (size_t k = 0; k < kTagSize; ++k) tag[k] = i + 1 + k < size ? static_cast<char>(data[i + 1 + k]) : 'A';
        unsigned arg = i + 1 < size ? data[i + 1] : 0;
        switch (data[i] % 11) {
            case 0: parser.Next(tag); break;
            case 1: parser.Seek(tag, arg & 1); break;
            case 2: parser.Header(tag, arg & 1); break;
            case 3: parser.SkipNext(); break;
            case 4: {
                // 0 to 31 bytes whatever the block holds, so copies shorter and longer than the
                // block both occur.
                std::string into(arg % 32, '\0');
                parser.CopyBlock(into.data(), into.size());
                break;
            }
            case 5: {
                // No size is passed, so the buffer must hold the whole block. The extra byte keeps
                // it non-empty when there is no block and BlockSize() is 0.
                std::vector<char> into(parser.BlockSize() + 1);
                parser.CopyBlock(into.data());
                break;
            }
            case 6: {
                parser.PlaceRawAtBlock();
                const char* raw = parser.RawPointer();
                FUZZ_CHECK(raw != nullptr);
                Touch(raw, parser.Size() - parser.RawOffset());
                break;
            }
            // Moves by -384 to 381: byte 255 becomes -1 and so -3. Steps past either end are
            // intended, and the check after the switch shows that the offset stayed in range.
            case 7: parser.AddRaw(static_cast<int8_t>(arg) * 3); break;
            // Offsets run from -8 to 247, so positions before the start and past the end are tried
            // as well.
            case 8: parser.SetByte(static_cast<int64_t>(arg) - 8, static_cast<char>(data[i])); break;
            case 9: parser.Rewind(); break;
            default: (void)parser.Crc(); break;
        }
        CheckCursorInvariants(parser);
    }
}

void Put32(std::string* out, uint32_t v) {
    // Lowest byte first whatever the host's byte order: 0x0102 is stored as 02 01 00 00.
    for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

std::string Encode(const std::vector<std::pair<std::string, std::vector<std::string>>>& chunks) {
    std::string out;
    for (const auto& [tag, blocks] : chunks) {
        out += tag;
        uint32_t length = 0;
        // The chunk length counts the 4-byte size field of each block as well: blocks of 4 and 16
        // bytes give 8 + 20 = 28.
        for (const auto& b : blocks) length += 4 + static_cast<uint32_t>(b.size());
        Put32(&out, length);
        for (const auto& b : blocks) {
            Put32(&out, static_cast<uint32_t>(b.size()));
            out += b;
        }
    }
    return out;
}

// Drives the writer with calls taken from the input, legal or not, beside a model of what it
// must produce: the output is the model's bytes when every call was legal, else Close fails.
void CheckWriter(const uint8_t* data, size_t size) {
    ChunkWriter writer;
    writer.OpenMemory();
    // Bytes written before the first tag, which go out without framing ahead of the chunks.
    std::string raw;
    std::vector<std::pair<std::string, std::vector<std::string>>> chunks;
    // blockOpen is kept apart from blockLeft because a block announced with size 0 is open with
    // nothing left. Writing 5 bytes then fails, while the same write after a completed block
    // starts a new block of 5.
    bool failed = false, blockOpen = false;
    uint64_t blockLeft = 0;
    size_t i = 0;
    // Yields 0 once the input is used up, so a step that got its operation byte can still finish.
    auto next = [&]() -> uint8_t { return i < size ? data[i++] : 0; };
    for (int step = 0; step < 48 && i < size; ++step) {
        uint8_t op = next();
        uint8_t n = next() % 24;
        bool ok;
        switch (op % 3) {
            case 0: {
                char tag[5] = {static_cast<char>('A' + n % 26), 'B', 'C', 'D', 0};
                // A new tag is legal only when the current block has received all its announced
                // bytes.
                ok = !failed && blockLeft == 0;
                if (ok) {
                    chunks.push_back({std::string(tag, 4), {}});
                    blockOpen = false;
                }
                FUZZ_CHECK(writer.WriteTag(tag) == ok);
                break;
            }
            case 1:
                ok = !failed && !chunks.empty() && blockLeft == 0;
                if (ok) {
                    chunks.back().second.emplace_back();
                    blockOpen = true;
                    blockLeft = n;
                }
                FUZZ_CHECK(writer.WriteBlockSize(n) == ok);
                break;
            default: {
                std::string bytes(n, static_cast<char>(op));
                ok = !failed;
                if (ok && !chunks.empty()) {
                    // Data in a chunk without an announced size forms a whole block of its own.
                    if (!blockOpen) {
                        chunks.back().second.emplace_back();
                        blockLeft = n;
                    }
                    // A write larger than the rest of the block is refused as a whole. After a
                    // size of 10 and a write of 6, a write of 4 completes the block and one of 5
                    // fails.
                    ok = n <= blockLeft;
                    if (ok) {
                        chunks.back().second.back() += bytes;
                        blockLeft -= n;
                        blockOpen = blockLeft > 0;
                    }
                } else if (ok) {
                    raw += bytes;
                }
                FUZZ_CHECK(writer.WriteData(bytes.data(), bytes.size()) == ok);
                break;
            }
        }
        // A refusal is final: the model expects false from each later call and from Close.
        if (!ok) failed = true;
    }
    bool closes = !failed && blockLeft == 0;
    FUZZ_CHECK(writer.Close() == closes);
    if (closes) {
        std::string expected = raw + Encode(chunks);
        FUZZ_CHECK(writer.MemorySize() == expected.size());
        FUZZ_CHECK(expected.empty() || std::memcmp(writer.Memory(), expected.data(), expected.size()) == 0);
    }
}

}  // namespace

void RunInput(const uint8_t* data, size_t size) {
    CheckRoundTrip(data, size);
    RunOperations(data, size);
    CheckWriter(data, size);
}

std::vector<std::pair<std::string, std::string>> SeedInputs() {
    // Blocks with zero bytes are given an explicit length, because a string made from a bare
    // literal ends at its first zero.
    std::string i32(4, '\0'), guid(16, '\x11');
    return {
        {"group", Encode({{"ZORG", {}},
                          {"CHCO", {i32}},
                          {"CHIX", {i32}},
                          {"CHID", {guid}},
                          {"CHNA", {std::string(" \0", 2)}},
                          {"CHLC", {i32}},
                          {"CHLI", {i32}},
                          {"CHUL", {i32}},
                          {"CHSC", {i32}},
                          {"CGII", {std::string()}}})},
        {"project", Encode({{"TSPT", {i32}},
                            {"TSGR", {std::string("start.cgr\0", 10)}},
                            {"TDDC", {i32}},
                            {"TNDB", {guid, std::string(12, '\1'), i32}},
                            {"TCAN", {std::string("a.so\0", 5)}},
                            {"TCAF", {std::string(40, 'x')}}})},
        {"keys", Encode({{"MMKC", {i32, std::string(68, 'k'), std::string(68, 'q')}},
                         {"MMIK", {std::string(1, '\1')}}})},
        {"raw", std::string("\x89PNG\r\n\x1a\n raw bytes", 19)},
    };
}

// Digits of a pair may be split by blanks or comments. Empty text succeeds with empty output; on
// failure out keeps what was decoded so far.
bool DecodeHex(const std::string& text, std::string* out) {
    out->clear();
    int high = -1;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '#') {
            while (i < text.size() && text[i] != '\n') ++i;
            // Stopped on the newline or at the end of the text; the loop's own increment steps
            // past it.
            continue;
        }
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t') continue;
        int v;
        if (c >= '0' && c <= '9') v = c - '0';
        else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
        else return false;
        if (high < 0) {
            high = v;
        } else {
            out->push_back(static_cast<char>(high << 4 | v));
            high = -1;
        }
    }
    // A digit left without its partner makes the text invalid.
    return high < 0;
}

}  // namespace tessark::chunkio::fuzz
