/*
 * Tests ChunkWriter and ChunkParser directly, without the channels around them. Most content
 * starts as a list of TestChunk, which WriteChunks sends through a writer to memory or to a file;
 * the bytes then go into a parser and are looked up chunk by chunk. RunSteps drives one parser
 * through a table of lookups, where each step starts from the state the last one left. The damage
 * tests alter the framing by hand, and the failure tests check that an earlier file survives a
 * save that did not finish.
 */
#include "chunk_codec.h"
#include "chunk_fuzz_body.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <malloc.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <sstream>

using namespace tessark::chunkio;

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// With a sanitizer the heap belongs to its own allocator, so HeapInUse has to ask that one for the
// figure.
#define CHUNKIO_SANITIZER_HEAP 1
#endif
#endif
#if defined(CHUNKIO_SANITIZER_HEAP)
#include <sanitizer/allocator_interface.h>
#endif

namespace {

// A chunk as a test writes it: a tag and its blocks; each block may be written in pieces.
struct TestChunk {
    // May be shorter than four characters; the writer pads it with zeros.
    std::string tag;
    std::vector<std::string> blocks;
};

// The explicit length keeps zero bytes inside the text, which a plain conversion from a literal
// would cut at.
std::string Bytes(const char* text, size_t n) { return std::string(text, n); }

// Uses the machine's byte order, so it equals the stored form on a little-endian machine, where
// I32(5) is 05 00 00 00.
std::string I32(int32_t v) {
    std::string out(4, '\0');
    std::memcpy(out.data(), &v, 4);
    return out;
}

// Needs a writer that is already open and leaves closing to the caller. A failed ASSERT returns
// from this helper alone.
void WriteChunks(ChunkWriter& writer, const std::vector<TestChunk>& chunks) {
    for (const TestChunk& c : chunks) {
        ASSERT_TRUE(writer.WriteTag(c.tag.c_str()));
        for (const std::string& b : c.blocks) {
            ASSERT_TRUE(writer.WriteBlockSize(b.size()));
            ASSERT_TRUE(writer.WriteData(b.data(), b.size()));
        }
    }
}

// The reference form of a list of chunks, which other tests compare with or damage. The memory is
// still readable after Close, and the result is a copy, so the writer may go.
std::string InMemory(const std::vector<TestChunk>& chunks) {
    ChunkWriter writer;
    writer.OpenMemory();
    WriteChunks(writer, chunks);
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns a string.
    EXPECT_TRUE(writer.Close());
    return std::string(writer.Memory(), writer.MemorySize());
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteAll(const std::string& path, const std::string& bytes) {
    // The temporary stream closes at the end of the statement, so the bytes can be read from the
    // file as soon as this returns.
    std::ofstream(path, std::ios::binary) << bytes;
}

// A directory of its own for one test, removed with everything in it when the object goes out of
// scope.
class TempDir {
public:
    TempDir() {
        char name[] = "/tmp/chunkio-test-XXXXXX";
        path_ = ::mkdtemp(name);
    }
    ~TempDir() { std::system(("rm -rf '" + path_ + "'").c_str()); }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    // Lists all names but "." and "..", so a temporary file that a writer left beside its target
    // would be seen.
    std::vector<std::string> Entries() const {
        std::vector<std::string> out;
        if (DIR* d = ::opendir(path_.c_str())) {
            while (dirent* e = ::readdir(d))
                if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) out.push_back(e->d_name);
            ::closedir(d);
        }
        return out;
    }

private:
    std::string path_;
};

// Bytes the heap holds for the program now.
size_t HeapInUse() {
#if defined(CHUNKIO_SANITIZER_HEAP)
    return __sanitizer_get_current_allocated_bytes();
#else
    struct mallinfo2 info = mallinfo2();
    // Large blocks may be mapped outside the heap arenas and are counted in hblkhd alone, so the 4
    // MB buffer measured below could be missed without it.
    return info.uordblks + info.hblkhd;
#endif
}

// ---------------------------------------------------------------- framing

TEST(ChunkFraming, StoredLayoutIsFixed) {
    // Files on disk depend on this layout: tag, length, then size-prefixed blocks.
    EXPECT_EQ(InMemory({{"ZORG", {}}}), Bytes("ZORG\0\0\0\0", 8));
    // The length 8 counts the block's 4-byte size field as well as its 4 bytes of data.
    EXPECT_EQ(InMemory({{"CHCO", {I32(5)}}}), Bytes("CHCO\x08\0\0\0\x04\0\0\0\x05\0\0\0", 16));
    // An empty block still stores its size field, so the length is 4. That sets it apart from a
    // tag without blocks, whose length is 0.
    EXPECT_EQ(InMemory({{"CGII", {""}}}), Bytes("CGII\x04\0\0\0\0\0\0\0", 12));
    // The short tag is filled with two zeros, which keeps the header at 8 bytes.
    EXPECT_EQ(InMemory({{"AB", {}}}), Bytes("AB\0\0\0\0\0\0", 8));
}

// Sends the same chunks through memory and through a file, requires the same bytes from both, and
// then parses the file back block by block.
TEST(ChunkFraming, RoundTripsThroughMemoryAndFile) {
    const std::vector<std::pair<const char*, std::vector<TestChunk>>> cases = {
        {"tag alone", {{"ZORG", {}}, {"CHEN", {}}}},
        {"one block", {{"CHNA", {Bytes("Light\0", 6)}}}},
        {"empty block", {{"CGII", {""}}, {"CHNA", {Bytes(" \0", 2)}}}},
        {"several blocks", {{"TNDB", {std::string(16, 'g'), std::string(12, 'v'), I32(-7)}}}},
        {"key blocks", {{"MMKC", {I32(3), std::string(68, '1'), std::string(68, '2'), std::string(68, '3')}},
                        {"MMIK", {"\x01"}}}},
        {"large block", {{"TCAF", {std::string(200000, 'L')}}, {"TDLS", {I32(1)}}}},
    };
    TempDir dir;
    for (const auto& [name, chunks] : cases) {
        SCOPED_TRACE(name);
        std::string memory = InMemory(chunks);
        ChunkWriter writer;
        ASSERT_TRUE(writer.OpenFile(dir / "f.bin"));
        WriteChunks(writer, chunks);
        ASSERT_TRUE(writer.Close());
        ASSERT_EQ(ReadAll(dir / "f.bin"), memory);

        ChunkParser parser;
        ASSERT_TRUE(parser.LoadFile(dir / "f.bin"));
        for (const TestChunk& c : chunks) {
            ASSERT_TRUE(parser.Next(c.tag.c_str())) << c.tag;
            for (const std::string& b : c.blocks) {
                // Checked before the copy, which is given no limit and relies on got being this
                // size.
                ASSERT_EQ(parser.BlockSize(), b.size());
                std::string got(b.size(), '\0');
                char guard = '#';
                // For an empty block a pointer to guard is passed, not null, since null means
                // stepping over the block. The guard must keep its value, because nothing may be
                // copied.
                EXPECT_EQ(parser.CopyBlock(got.empty() ? &guard : got.data()), b.size());
                EXPECT_EQ(got, b);
                EXPECT_EQ(guard, '#');
            }
            // After the last block there is no current one; a further copy returns 0 and leaves
            // its destination alone.
            EXPECT_FALSE(parser.HasBlock());
            char untouched[4] = {'x', 'x', 'x', 'x'};
            EXPECT_EQ(parser.CopyBlock(untouched), 0u);
            EXPECT_EQ(std::string(untouched, 4), "xxxx");
        }
        EXPECT_TRUE(parser.AtEnd());
    }
}

// Pieces written under one declared size must join into one block, so the result equals a chunk
// written with "abcdef" and "gh" as whole blocks.
TEST(ChunkFraming, BlockWrittenInPiecesOrWithoutSize) {
    ChunkWriter pieces;
    pieces.OpenMemory();
    ASSERT_TRUE(pieces.WriteTag("CHES"));
    ASSERT_TRUE(pieces.WriteBlockSize(6));
    ASSERT_TRUE(pieces.WriteData("abc", 3));
    ASSERT_TRUE(pieces.WriteData("def", 3));
    ASSERT_TRUE(pieces.WriteData("gh", 2));  // no size declared: a block of its own
    ASSERT_TRUE(pieces.Close());
    EXPECT_EQ(std::string(pieces.Memory(), pieces.MemorySize()), InMemory({{"CHES", {"abcdef", "gh"}}}));

    // A NULL destination steps over a block.
    ChunkParser parser;
    parser.Assign(pieces.Memory(), pieces.MemorySize());
    ASSERT_TRUE(parser.Next("CHES"));
    // The result is 0 since nothing was copied, yet the parser has moved past the six bytes and
    // "gh" is current.
    EXPECT_EQ(parser.CopyBlock(nullptr), 0u);
    EXPECT_EQ(std::string(parser.BlockData(), parser.BlockSize()), "gh");
}

TEST(ChunkFraming, RawWritesAreByteExact) {
    std::string library;
    // The factor 31 is odd, so all 256 byte values occur, zeros included.
    for (int i = 0; i < 70000; ++i) library.push_back(static_cast<char>(i * 31));
    TempDir dir;
    ChunkWriter writer;
    ASSERT_TRUE(writer.OpenFile(dir / "lib.so"));
    ASSERT_TRUE(writer.WriteData(library.data(), 5));
    // The split into 5 and 69995 bytes must leave no trace in the file, since data without a tag
    // gets no framing.
    ASSERT_TRUE(writer.WriteData(library.data() + 5, library.size() - 5));
    ASSERT_TRUE(writer.Close());
    EXPECT_EQ(ReadAll(dir / "lib.so"), library);

    // The same writer is opened again after a file save, and nothing of that save may show in the
    // memory.
    writer.OpenMemory();
    ASSERT_TRUE(writer.WriteData("ZORG", 4));
    ASSERT_TRUE(writer.Close());
    // WriteData gives just these four bytes, where WriteTag with the same text would give eight.
    EXPECT_EQ(std::string(writer.Memory(), writer.MemorySize()), "ZORG");
}

// Memory may be read before Close. The parser refuses chunks whose length does not fit, so the
// length field must already be 4 + 2 = 6 at this point.
TEST(ChunkFraming, MemoryShowsTheOpenChunkSoFar) {
    ChunkWriter writer;
    writer.OpenMemory();
    ASSERT_TRUE(writer.WriteTag("CHNA"));
    ASSERT_TRUE(writer.WriteBlockSize(2));
    // The two bytes are the letter and the literal's terminator.
    ASSERT_TRUE(writer.WriteData("a", 2));
    ChunkParser parser;
    parser.Assign(writer.Memory(), writer.MemorySize());
    ASSERT_TRUE(parser.Next("CHNA"));
    EXPECT_EQ(parser.BlockSize(), 2u);
}

// ---------------------------------------------------------------- search rule

// One reader step and what it must answer.
struct Step {
    enum Op { Next, Seek, SeekFromStart, Header, HeaderCurrent, Skip, Rewind, AtEnd } op;
    const char* tag;
    bool expect;
    // INT32_MIN stands for "do not check", so a step cannot expect that value itself.
    int32_t value = INT32_MIN;  // when set, the current block holds this int32
};

// One parser serves all steps, so a wrong cursor after one step shows in the next. The ASSERT on
// the answer ends the run at the first mismatch, as later steps would mean nothing.
void RunSteps(const std::vector<TestChunk>& file, const std::vector<Step>& steps) {
    ChunkParser parser;
    std::string bytes = InMemory(file);
    parser.Assign(bytes.data(), bytes.size());
    int n = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE("step " + std::to_string(n++) + (s.tag ? std::string(" ") + s.tag : ""));
        bool got = false;
        switch (s.op) {
            case Step::Next: got = parser.Next(s.tag); break;
            case Step::Seek: got = parser.Seek(s.tag, false); break;
            case Step::SeekFromStart: got = parser.Seek(s.tag, true); break;
            case Step::Header: got = parser.Header(s.tag, false); break;
            case Step::HeaderCurrent: got = parser.Header(s.tag, true); break;
            case Step::Skip: got = parser.SkipNext(); break;
            // Rewind gives no answer, so its steps are written with true.
            case Step::Rewind: parser.Rewind(); got = true; break;
            case Step::AtEnd: got = parser.AtEnd(); break;
        }
        ASSERT_EQ(got, s.expect);
        if (s.value != INT32_MIN) {
            int32_t v = 0;
            // Reading the value also uses up the block, and the returned 4 makes sure it was a
            // whole int32.
            ASSERT_EQ(parser.CopyBlock(&v, sizeof v), 4u);
            EXPECT_EQ(v, s.value);
        }
    }
}

TEST(ChunkSearch, Rules) {
    using S = Step;
    // Three link records [A, empty, B]: the empty one has no "CHRP".
    const std::vector<TestChunk> links = {
        {"CHLC", {I32(3)}},
        {"CHLI", {I32(4)}}, {"CHUL", {I32(0)}}, {"CHRP", {I32(0)}},
        {"CHLI", {I32(-1)}}, {"CHUL", {I32(0)}},
        {"CHLI", {I32(6)}}, {"CHUL", {I32(0)}}, {"CHRP", {I32(2)}},
        {"CHUP", {"\x01"}},
    };
    // Next looks only at the chunk directly ahead. In the empty record "CHRP" meets the following
    // "CHLI", misses, and leaves it there to be read as 6. A lookup that searched on would have
    // taken the 2 of the third record instead.
    RunSteps(links, {{S::Next, "CHLC", true, 3},
                     {S::Next, "CHLI", true, 4}, {S::Next, "CHUL", true, 0}, {S::Next, "CHRP", true, 0},
                     {S::Next, "CHLI", true, -1}, {S::Next, "CHUL", true, 0}, {S::Next, "CHRP", false},
                     {S::Next, "CHLI", true, 6}, {S::Next, "CHUL", true, 0}, {S::Next, "CHRP", true, 2},
                     {S::Next, "CHNC", false}, {S::Next, "CHUP", true}, {S::AtEnd, nullptr, true},
                     {S::Next, "CHUP", false}});

    // Two channels of a group: the first did not write "CHES"; its reader must not take the
    // second channel's. The group reader then finds the next slot with Seek.
    const std::vector<TestChunk> group = {
        {"ZORG", {}}, {"CHCO", {I32(2)}},
        {"CHIX", {I32(0)}}, {"CHNA", {"a"}}, {"CHIT", {I32(0)}}, {"NEWR", {"left unread"}},
        {"CHIX", {I32(1)}}, {"CHNA", {"b"}}, {"CHES", {std::string(696, 'p')}},
        {"CHSC", {I32(1)}},
    };
    // The first "CHES" meets "NEWR" and misses, so the 696 bytes of the second channel are not
    // taken by the first. Seek then steps over the unread "NEWR" to slot 1. The next Seek finds no
    // further slot and leaves "CHSC" ahead, while a search from the start finds slot 0 again.
    RunSteps(group, {{S::Header, "ZEXF", false}, {S::Next, "ZORG", true}, {S::Next, "ENVR", false},
                     {S::Next, "CHCO", true, 2},
                     {S::Seek, "CHIX", true, 0}, {S::Next, "CHNA", true}, {S::Next, "CHIT", true, 0},
                     {S::Next, "CHES", false},
                     {S::Seek, "CHIX", true, 1}, {S::Next, "CHNA", true}, {S::Next, "CHES", true},
                     {S::Seek, "CHIX", false}, {S::Next, "CHSC", true, 1},
                     {S::SeekFromStart, "CHIX", true, 0}, {S::Next, "CHNA", true}});

    // A project opens with its header; a successful Header at the start moves past it.
    const std::vector<TestChunk> project = {
        {"TSPT", {I32(1)}}, {"TSGR", {"start.cgr"}}, {"THPV", {I32(100005)}}, {"TFKR", {}}};
    // HeaderCurrent makes the first chunk current again, so its value 1 can be read, but "THPV" is
    // still next. After Rewind and "TSPT", the two skips pass "TSGR" and "THPV". The last skip
    // answers false, as nothing is left to pass.
    RunSteps(project, {{S::Header, "ZEXF", false}, {S::Header, "TSPT", true}, {S::Next, "TSGR", true},
                       {S::HeaderCurrent, "TSPT", true, 1},  // later: current again, cursor stays
                       {S::Next, "THPV", true, 100005}, {S::Next, "TDDC", false}, {S::Next, "TFKR", true},
                       {S::Rewind, nullptr, true}, {S::Next, "TSPT", true}, {S::Skip, nullptr, true},
                       {S::Skip, nullptr, true}, {S::Next, "TFKR", true}, {S::Skip, nullptr, false}});

    // Seek steps over chunks, never into their data, and a miss leaves the cursor.
    const std::vector<TestChunk> hidden = {
        {"DATA", {Bytes("CHIX\x04\0\0\0\0\0\0\0", 12)}}, {"CHIX", {I32(9)}}};
    // The block of "DATA" holds 12 bytes that look like a complete "CHIX" chunk. The value 9
    // proves that the real one was found, which a plain search through the bytes would have
    // missed.
    RunSteps(hidden, {{S::Seek, "NONE", false}, {S::Seek, "CHIX", true, 9}, {S::AtEnd, nullptr, true}});
}

TEST(ChunkSearch, ContentReplacedByAPartOfItself) {
    std::string bytes = "ZEXF" + InMemory({{"CHNA", {"ab"}}});
    ChunkParser parser;
    parser.Assign(bytes.data(), bytes.size());
    // The source lies inside the buffer that is being replaced, so Assign must not free or
    // overwrite that buffer before it has copied from it. The offset 4 drops the leading "ZEXF",
    // which has no length field here.
    parser.Assign(parser.Data() + 4, parser.Size() - 4);
    EXPECT_TRUE(parser.Next("CHNA"));
    EXPECT_EQ(std::string(parser.BlockData(), parser.BlockSize()), "ab");
}

TEST(ChunkSearch, MissLeavesNoCurrentChunk) {
    std::string bytes = InMemory({{"CHNA", {"ab"}}, {"CHIT", {I32(2)}}});
    ChunkParser parser;
    parser.Assign(bytes.data(), bytes.size());
    ASSERT_TRUE(parser.Next("CHNA"));
    // After the miss "CHNA" is no longer current either, so a caller that ignores the answer
    // cannot read the block of the chunk before.
    EXPECT_FALSE(parser.Next("CHES"));
    EXPECT_FALSE(parser.HasBlock());
    EXPECT_EQ(parser.BlockData(), nullptr);
}

// A tag is its first four characters, up to a terminator, padded with zeros.
TEST(ChunkSearch, TagsCompareAsTheirPaddedFourCharacters) {
    // Pairs the four bytes in the file with the text asked for; found is the answer that both
    // MakeTag and the parser must give.
    struct Case {
        std::string stored;  // four bytes
        const char* asked;
        bool found;
    };
    const Case cases[] = {
        {"CHNA", "CHNA", true},           {"CHNA", "CHNAX", true},   {"CHNA", "CHN", false},
        {"CHNA", "CHNB", false},          {"CHNA", "", false},       {Bytes("CH\0\0", 4), "CH", true},
        {Bytes("CH\0\0", 4), "CHX", false}, {Bytes("CH\0A", 4), "CH", false}, {Bytes("\0\0\0\0", 4), "", true},
        {"chna", "CHNA", false},
    };
    for (const Case& c : cases) {
        char padded[kTagSize];
        MakeTag(c.asked, padded);
        ASSERT_EQ(std::memcmp(padded, c.stored.data(), kTagSize) == 0, c.found) << c.stored << " / " << c.asked;
        std::string bytes = InMemory({{"HEAD", {"h"}}});
        // Framed by hand, because WriteTag takes a C string and could not store a byte after a
        // zero, as in "CH\0A". The length 5 is the size field and the single byte "v".
        bytes += c.stored + I32(5) + I32(1) + "v";
        ChunkParser parser;
        parser.Assign(bytes.data(), bytes.size());
        ASSERT_TRUE(parser.Next("HEAD"));
        // A null tag never matches here, not even the all-zero tag that the empty text does match.
        EXPECT_FALSE(parser.Next(nullptr));
        EXPECT_EQ(parser.Next(c.asked), c.found) << c.stored << " / " << c.asked;
        // A hit uses up the last chunk and reaches the end; a miss leaves the cursor in front of
        // it.
        EXPECT_EQ(parser.AtEnd(), c.found);
    }
}

// A lookup that misses leaves the next chunk unread; what the next lookup finds follows the
// content as it is then, also after a byte of it changed.
TEST(ChunkSearch, LookupAfterAMissSeesTheContentAsItIsNow) {
    const std::string bytes = InMemory({{"CHNA", {"ab"}}, {"CHIT", {I32(2)}}});
    // 18 = the 8-byte header of "CHNA", its block of 4 + 2 bytes, and the 4 bytes of the second
    // tag.
    const int64_t length = 8 + 6 + 4;  // the second chunk's length field
    ChunkParser parser;
    parser.Assign(bytes.data(), bytes.size());
    ASSERT_TRUE(parser.Next("CHNA"));
    EXPECT_FALSE(parser.Next("CHES"));
    // The length goes from 8 to 127 with just 8 bytes left. The miss before this must not have
    // kept the old length for the next lookup.
    parser.SetByte(length, '\x7f');  // now reaches past the content
    EXPECT_FALSE(parser.Next("CHIT"));
    // With the old byte back the chunk parses again, so the miss on "CHES" below comes from the
    // tag and not from the damage.
    parser.SetByte(length, bytes[(size_t)length]);
    EXPECT_FALSE(parser.Next("CHES"));
    // Offset 14 is the first letter of the second tag, so "CHIT" becomes "XHIT" and is found under
    // that name alone.
    parser.SetByte(8 + 6, 'X');  // the tag itself
    EXPECT_FALSE(parser.Next("CHIT"));
    EXPECT_TRUE(parser.Next("XHIT"));
    // New content starts at its first chunk, so "CHIT" misses until "CHNA" has been taken; nothing
    // from the earlier lookups may carry over.
    parser.Assign(bytes.data(), bytes.size());
    EXPECT_FALSE(parser.Next("CHIT"));
    EXPECT_TRUE(parser.Next("CHNA"));
    EXPECT_TRUE(parser.Next("CHIT"));
}

TEST(ChunkSearch, RawCursorBesideTheChunkCursor) {
    std::string records(3 * 56, '\0');
    // Only the first byte of each 56-byte record is set, which is enough to tell the records
    // apart.
    for (int i = 0; i < 3; ++i) records[i * 56] = static_cast<char>('a' + i);
    std::string bytes = InMemory({{"CGIC", {I32(3)}}, {"CGII", {records}}, {"CINA", {"pool"}}});
    ChunkParser parser;
    parser.Assign(bytes.data(), bytes.size());
    EXPECT_EQ(parser.RawPointer(), parser.Data());
    ASSERT_TRUE(parser.Next("CGIC"));
    ASSERT_TRUE(parser.Next("CGII"));
    EXPECT_EQ(parser.BlockSize(), records.size());
    // Next does not move the raw cursor, so it has to be placed on the block before the records
    // are walked.
    parser.PlaceRawAtBlock();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(*parser.RawPointer(), 'a' + i);
        parser.AddRaw(56);
    }
    EXPECT_TRUE(parser.Next("CINA"));  // the raw cursor never moved the chunk cursor
    // The extreme values check that the move is clamped to the content and that adding to the
    // offset does not overflow on the way: first to the end, then to 0.
    parser.AddRaw(INT64_MAX);
    EXPECT_EQ(parser.RawOffset(), parser.Size());
    parser.AddRaw(INT64_MIN);
    EXPECT_EQ(parser.RawOffset(), 0u);
}

// ---------------------------------------------------------------- damaged input

TEST(ChunkDamage, IsRefusedWithoutReadingOutside) {
    // Two sound chunks come before the damage in each case. They must still be read, and the
    // refusal must start exactly at the damaged one.
    std::string good = InMemory({{"ZORG", {}}, {"CHCO", {I32(1)}}});
    // The numbers miss by little: a length of 9 with 8 bytes present, a block of 5 with 4 left in
    // its chunk. In "blocks do not tile" the length is 6 but the block takes 4 + 1, which leaves
    // one byte that belongs to no block.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"header cut", good + Bytes("CHIX\x04\0", 6)},
        {"length past the end", good + Bytes("CHIX\x09\0\0\0\x04\0\0\0\0\0\0\0", 16)},
        {"huge length", good + Bytes("CHIX\xff\xff\xff\xff", 8)},
        {"block past the chunk", good + Bytes("CHIX\x08\0\0\0\x05\0\0\0\0\0\0\0", 16)},
        {"blocks do not tile", good + Bytes("CHIX\x06\0\0\0\x01\0\0\0\0\0", 14)},
        {"garbage", good + "not a chunk at all"},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        // Kept outside the parser's copy with no slack, so a stray read shows under ASan.
        std::vector<char> exact(bytes.begin(), bytes.end());
        ChunkParser parser;
        parser.Assign(exact.data(), exact.size());
        EXPECT_TRUE(parser.Next("ZORG"));
        EXPECT_TRUE(parser.Next("CHCO"));
        EXPECT_FALSE(parser.Next("CHIX"));
        // A search from the start must stop at the damage as well.
        EXPECT_FALSE(parser.Seek("CHIX", true));
        EXPECT_FALSE(parser.SkipNext());
        // Damage is not the same as the end: a caller can tell a file read to its last byte from
        // one that broke off.
        EXPECT_FALSE(parser.AtEnd());
        tessark::chunkio::fuzz::RunInput(reinterpret_cast<const uint8_t*>(exact.data()), exact.size());
    }
}

TEST(ChunkDamage, ChangedSizeFieldOfTheCurrentBlock) {
    // The block's size field starts at offset 8, after tag and length. 0x7f changes it from 4 to
    // 127 while the chunk is already current, so the size has to be checked again when the block
    // is used and not just in Next.
    std::string bytes = InMemory({{"CHNA", {"abcd"}}});
    ChunkParser parser;
    parser.Assign(bytes.data(), bytes.size());
    ASSERT_TRUE(parser.Next("CHNA"));
    parser.SetByte(8, '\x7f');  // the block's size now reaches past the chunk
    EXPECT_FALSE(parser.HasBlock());
    char into[4] = {};
    EXPECT_EQ(parser.CopyBlock(into), 0u);
    // Positions just before and just after the content are ignored. The comparison below covers
    // the first 8 bytes only, since byte 8 was changed on purpose.
    parser.SetByte(-1, 'x');
    parser.SetByte(static_cast<int64_t>(bytes.size()), 'x');
    EXPECT_EQ(std::string(parser.Data(), parser.Size()).substr(0, 8), bytes.substr(0, 8));
}

TEST(ChunkDamage, KeptFuzzInputs) {
    // Inputs kept from fuzzing, replayed under the same checks, with the seeds.
    std::vector<std::string> inputs;
    for (const auto& [name, bytes] : tessark::chunkio::fuzz::SeedInputs()) inputs.push_back(bytes);
    std::string dir = std::string(CHUNKIO_TEST_DIR) + "/fuzz_regressions";
    // If the directory cannot be opened, the seeds alone are replayed.
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d)) {
            std::string name = e->d_name;
            // The shortest name accepted is one character and ".hex"; the length test also keeps
            // substr from starting before the name.
            if (name.size() < 5 || name.substr(name.size() - 4) != ".hex") continue;
            std::string bytes;
            ASSERT_TRUE(tessark::chunkio::fuzz::DecodeHex(ReadAll(dir + "/" + name), &bytes)) << name;
            inputs.push_back(bytes);
        }
        ::closedir(d);
    }
    for (const std::string& bytes : inputs) {
        // A copy of exactly the input's size, so that a read past its end can be noticed by a
        // sanitizer.
        std::vector<uint8_t> exact(bytes.begin(), bytes.end());
        tessark::chunkio::fuzz::RunInput(exact.data(), exact.size());
    }
}

// ---------------------------------------------------------------- writer failures

TEST(ChunkWriterFailure, MisuseFailsAndKeepsTheOldFile) {
    struct Case {
        const char* name;
        // A plain function pointer is enough, as the lambdas in the table capture nothing.
        void (*misuse)(ChunkWriter&);
    };
    const Case cases[] = {
        {"block size without a tag", [](ChunkWriter& w) { EXPECT_FALSE(w.WriteBlockSize(4)); }},
        {"data beyond the block", [](ChunkWriter& w) {
             w.WriteTag("CHNA");
             w.WriteBlockSize(2);
             EXPECT_FALSE(w.WriteData("abc", 3));
         }},
        {"tag while a block is short", [](ChunkWriter& w) {
             w.WriteTag("CHNA");
             w.WriteBlockSize(4);
             w.WriteData("ab", 2);
             EXPECT_FALSE(w.WriteTag("CHIT"));
         }},
        {"block left short at close", [](ChunkWriter& w) {
             w.WriteTag("CHNA");
             w.WriteBlockSize(4);
         }},
        {"no tag text", [](ChunkWriter& w) { EXPECT_FALSE(w.WriteTag(nullptr)); }},
        {"no data", [](ChunkWriter& w) {
             w.WriteTag("CHNA");
             EXPECT_FALSE(w.WriteData(nullptr, 3));
         }},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written anew for every case, so each one starts with an old file that could be lost.
        WriteAll(dir / "g.cgr", "old contents");
        ChunkWriter writer;
        ASSERT_TRUE(writer.OpenFile(dir / "g.cgr"));
        c.misuse(writer);
        // Any later call fails as well, so a caller may write a whole file and check only the
        // result of Close.
        EXPECT_FALSE(writer.WriteTag("ZORG"));  // failure sticks
        EXPECT_FALSE(writer.Close());
        EXPECT_FALSE(writer.LastError().empty());
        EXPECT_EQ(ReadAll(dir / "g.cgr"), "old contents");
        // The target must be the sole entry, so whatever the writer used while saving has been
        // removed.
        EXPECT_EQ(dir.Entries(), std::vector<std::string>{"g.cgr"});
    }
}

TEST(ChunkWriterFailure, UnfinishedSaveKeepsTheOldFile) {
    TempDir dir;
    WriteAll(dir / "g.cgr", "old contents");
    {
        ChunkWriter writer;
        ASSERT_TRUE(writer.OpenFile(dir / "g.cgr"));
        ASSERT_TRUE(writer.WriteTag("ZORG"));
    }  // destroyed without Close
    // Without Close the new content does not take the place of the old, so an early return while
    // saving costs nothing but the new data.
    EXPECT_EQ(ReadAll(dir / "g.cgr"), "old contents");
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"g.cgr"});

    ChunkWriter writer;
    EXPECT_FALSE(writer.OpenFile(dir / "missing-dir/g.cgr"));
    EXPECT_FALSE(writer.OpenFile(""));
    // This path names the directory itself, which cannot be replaced by a file.
    EXPECT_FALSE(writer.OpenFile(dir / "."));
    // After the refused opens the writer is not open, so writing and closing both answer false.
    EXPECT_FALSE(writer.WriteTag("ZORG"));
    EXPECT_FALSE(writer.Close());
}

TEST(ChunkWriterFailure, ReadOnlyTargetIsRefusedAndModeKept) {
    TempDir dir;
    WriteAll(dir / "ro.cgr", "locked");
    ::chmod((dir / "ro.cgr").c_str(), 0444);
    ChunkWriter writer;
    // The refusal comes at opening and not at Close, so a caller learns of it before writing any
    // data.
    EXPECT_FALSE(writer.OpenFile(dir / "ro.cgr"));
    EXPECT_EQ(ReadAll(dir / "ro.cgr"), "locked");

    WriteAll(dir / "rw.cgr", "old");
    ::chmod((dir / "rw.cgr").c_str(), 0640);
    // The writer that was just refused can be used again. The file it replaces has mode 0640,
    // which the new file must take over.
    ASSERT_TRUE(writer.OpenFile(dir / "rw.cgr"));
    ASSERT_TRUE(writer.WriteTag("ZORG"));
    ASSERT_TRUE(writer.Close());
    struct stat st;
    ASSERT_EQ(::stat((dir / "rw.cgr").c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions, including setuid, setgid and
    // sticky.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(ChunkWriterFailure, ALinkAtTheTargetIsReplacedNeverWrittenThrough) {
    TempDir dir, outside;
    WriteAll(outside / "victim", "keep me");
    ASSERT_EQ(::symlink((outside / "victim").c_str(), (dir / "g.cgr").c_str()), 0);
    ChunkWriter writer;
    // The target is a link to a file in another directory. The save must put a regular file in
    // place of the link and leave the link's destination alone.
    ASSERT_TRUE(writer.OpenFile(dir / "g.cgr"));
    ASSERT_TRUE(writer.WriteTag("ZORG"));
    ASSERT_TRUE(writer.Close());
    EXPECT_EQ(ReadAll(outside / "victim"), "keep me");
    struct stat st;
    // lstat looks at the name itself; stat would follow a link that was still there and report the
    // regular file behind it.
    ASSERT_EQ(::lstat((dir / "g.cgr").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(ReadAll(dir / "g.cgr"), InMemory({{"ZORG", {}}}));
    // Nothing was created beside the link's destination either.
    EXPECT_EQ(outside.Entries(), std::vector<std::string>{"victim"});
}

// ---------------------------------------------------------------- loading

TEST(ChunkLoad, FileBytesCrcAndReadOnly) {
    TempDir dir;
    WriteAll(dir / "digits", "123456789");
    ChunkParser parser;
    ASSERT_TRUE(parser.LoadFile(dir / "digits"));
    EXPECT_EQ(std::string(parser.Data(), parser.Size()), "123456789");
    // The known CRC-32 check value for these nine digits.
    EXPECT_EQ(parser.Crc(), 0xCBF43926u);
    EXPECT_FALSE(parser.ReadOnly());
    parser.SetByte(0, '0');
    // The checksum follows the content held now, not the one that was loaded.
    EXPECT_NE(parser.Crc(), 0xCBF43926u);

    ::chmod((dir / "digits").c_str(), 0444);
    ASSERT_TRUE(parser.LoadFile(dir / "digits"));
    EXPECT_TRUE(parser.ReadOnly());

    // The file has nine bytes. The refused load also drops the content loaded just before, so Data
    // is null afterwards.
    EXPECT_FALSE(parser.LoadFile(dir / "digits", 8));  // above the size limit
    EXPECT_FALSE(parser.Loaded());
    EXPECT_EQ(parser.Data(), nullptr);
    EXPECT_FALSE(parser.LoadFile(dir / "absent"));
    EXPECT_FALSE(parser.LastError().empty());
    EXPECT_FALSE(parser.LoadFile(dir / "."));

    // Nothing that is no regular file is read, nor waited on: a FIFO with no writer would block.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    // Runs on a second thread with its own parser, so a load that blocks can be noticed and the
    // main parser is not shared.
    auto loading = std::async(std::launch::async, [&] {
        ChunkParser other;
        return other.LoadFile(dir / "fifo");
    });
    if (loading.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        ADD_FAILURE() << "loading a FIFO waits for a writer";
        ::close(::open((dir / "fifo").c_str(), O_WRONLY | O_NONBLOCK));  // let it go
    }
    // get waits for the thread, and so would the future's destructor. That is why a blocked load
    // is released above by opening the FIFO for writing.
    EXPECT_FALSE(loading.get());
    // Reading this device would never reach an end, so the refusal has to come from the file's
    // type and not from its content.
    EXPECT_FALSE(parser.LoadFile("/dev/zero"));
    EXPECT_NE(parser.LastError().find("not a regular file"), std::string::npos) << parser.LastError();

    // A file is held in one buffer of its size (and the terminating zero), nothing more.
    const size_t big = 4u << 20;
    WriteAll(dir / "big", std::string(big, 'x'));
    // Frees what the parser still holds, so that before counts none of it.
    parser.Clear();
    const size_t before = HeapInUse();
    ASSERT_TRUE(parser.LoadFile(dir / "big"));
    EXPECT_EQ(parser.Size(), big);
    // The file is 4194304 bytes and the allowance 65536, so a second copy of the content, even a
    // short-lived one that was kept by mistake, would exceed the limit. The subtraction is
    // unsigned and expects the heap to have grown.
    EXPECT_LE(HeapInUse() - before, big + 64 * 1024);

    WriteAll(dir / "empty", "");
    ASSERT_TRUE(parser.LoadFile(dir / "empty"));
    // An empty file counts as loaded: Data is not null, unlike after a failed load, and the parser
    // is at the end at once.
    EXPECT_NE(parser.Data(), nullptr);
    EXPECT_EQ(parser.Size(), 0u);
    EXPECT_TRUE(parser.AtEnd());
    EXPECT_FALSE(parser.Next("ZORG"));
}

}  // namespace
