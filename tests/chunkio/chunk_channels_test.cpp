// The chunk-reader and file-saver plug-ins as the engine uses them: loaded from the
// installation's channels directory, the reader behind ZorChunkReader.
#include "ChannelType.h"
#include "Kox_ChunkReaderChannel.h"
#include "Kox_FileSaverChannel.h"
#include "ZorChunkReader.h"
#include "Zor_String.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string InstallDir() {
    const char* dir = std::getenv("TESSARK_INSTALL_DIR");
    // A variable that is set but empty counts as unset, so the path compiled in is used for both.
    return dir && *dir ? dir : CHUNKIO_INSTALL_DIR;
}

// Owns one loaded plug-in and its two entry points. If dlopen fails the pointers stay null, which
// SetUp checks before calling them. Closing the handle may unmap the plug-in's code, so channels
// made through init have to be destroyed before this object.
struct Plugin {
    explicit Plugin(const std::string& file) {
        handle = ::dlopen((InstallDir() + "/channels/" + file).c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) return;
        init = reinterpret_cast<Zor_Channel* (*)()>(::dlsym(handle, "InitDLL"));
        type = reinterpret_cast<ChannelType* (*)()>(::dlsym(handle, "GetType"));
    }
    ~Plugin() {
        if (handle) ::dlclose(handle);
    }
    // The default initialisers matter on the early return in the constructor: the destructor tests
    // handle, and the fixture tests all three.
    void* handle = nullptr;
    Zor_Channel* (*init)() = nullptr;
    ChannelType* (*type)() = nullptr;
};

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Loads both plug-ins afresh for each test and gives it a saver channel and a directory of its
// own. A fatal failure in SetUp keeps the test body from running, so the tests use saver and the
// reader's entry points without checking them again.
class ChunkChannels : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(reader_.handle && reader_.init && reader_.type) << ::dlerror();
        ASSERT_TRUE(saver_.handle && saver_.init && saver_.type) << ::dlerror();
        // A writable array, because mkdtemp replaces the X characters in place.
        char name[] = "/tmp/chunkio-channels-XXXXXX";
        dir_ = ::mkdtemp(name);
        saverChannel_.reset(saver_.init());
        // The type is checked before the cast below, because static_cast does no check of its own.
        ASSERT_TRUE(saverChannel_->GetChannelType().Matches(fileSaverTypeGuid));
        saver = static_cast<Kox_FileSaverChannel*>(saverChannel_.get());
    }
    void TearDown() override {
        // The channel goes first: its code lives in the plug-in, and the directory it writes into
        // is removed next.
        saverChannel_.reset();
        std::system(("rm -rf '" + dir_ + "'").c_str());
    }
    // Windows form: the channels map it through the platform path boundary.
    std::string WinPath(const std::string& name) const { return dir_ + "\\" + name; }
    std::string PosixPath(const std::string& name) const { return dir_ + "/" + name; }
    // Each call wraps a new reader channel. The tests hold the result as a local, so it is gone
    // before the fixture closes the plug-in whose code it runs.
    std::unique_ptr<ZorChunkReader> NewReader() {
        return std::make_unique<ZorChunkReader>(nullptr, reader_.init());
    }
    // Writes one chunk: the tag, then a size and the bytes for each block. An empty list gives a
    // tag alone, while a list with one empty string gives a block of size 0. A failed ASSERT
    // leaves just this helper, and the calling test goes on.
    void Save(const char* tag, std::vector<std::string> blocks) {
        ASSERT_EQ(saver->SaveTag(tag), 1);
        for (const std::string& b : blocks) {
            ASSERT_EQ(saver->SaveBlockSize(b.size()), 1);
            ASSERT_EQ(saver->SaveDataToFile(b.data(), b.size()), 1);
        }
    }

    // Declared before saverChannel_, so destroyed after it; this keeps the order right even
    // without the reset in TearDown.
    Plugin reader_{"chunkreader.so"};
    Plugin saver_{"7C0A1E01-5A00-4C00-8000-000000000292.so"};
    std::unique_ptr<Zor_Channel> saverChannel_;
    // The same object as saverChannel_ under its own type; it owns nothing and dangles once
    // TearDown has reset the owner.
    Kox_FileSaverChannel* saver = nullptr;
    std::string dir_;
};

// Copies the value in the machine's own byte order. On a little-endian machine I32(2) is 02 00 00
// 00.
std::string I32(int32_t v) {
    std::string out(4, '\0');
    std::memcpy(out.data(), &v, 4);
    return out;
}

// Checks that the record from GetType and the channel from InitDLL name the same GUID, so a
// plug-in can be matched by either.
TEST_F(ChunkChannels, TypeRecords) {
    const std::pair<Plugin*, GUID> cases[] = {{&reader_, chunkReaderTypeGuid}, {&saver_, fileSaverTypeGuid}};
    for (const auto& [plugin, guid] : cases) {
        ChannelType* t = plugin->type();
        ASSERT_NE(t, nullptr);
        EXPECT_TRUE(t->type == guid && t->baseType == guid);
        EXPECT_EQ(t->interfaceVersion, 50);
        EXPECT_EQ(t->mainVersion, 1);
        std::unique_ptr<Zor_Channel> channel(plugin->init());
        EXPECT_TRUE(channel->GetChannelType().Matches(guid));  // known without an engine
    }
    EXPECT_TRUE(NewReader()->HasReaderChannel());
}

// Writes a small file through the saver channel and reads it back through ZorChunkReader, with
// lookups that must miss placed between those that must hit.
TEST_F(ChunkChannels, WrittenFileReadsBackChunkForChunk) {
    ASSERT_TRUE(saver->OpenSaveFile(WinPath("g.cgr").c_str(), false));
    EXPECT_STREQ(saver->GetSaveingFileName(), WinPath("g.cgr").c_str());
    Save("ZORG", {});
    Save("CHCO", {I32(2)});
    // The explicit length 6 keeps the terminator in the block; without it the string would end
    // after five characters, and the strcmp-style check on reading would have no zero to stop at.
    Save("CHNA", {std::string("Light\0", 6)});
    Save("CGII", {""});
    Save("TNDB", {std::string(16, 'g'), "versions-abc", I32(77)});
    Save("CHEN", {});
    saver->CloseSaveFile();
    // A save that succeeded keeps its name after closing. FailedSaveKeepsTheOldFile shows the
    // other case, where the name becomes null.
    ASSERT_STREQ(saver->GetSaveingFileName(), WinPath("g.cgr").c_str());

    auto reader = NewReader();
    ASSERT_TRUE(reader->LoadFile(WinPath("g.cgr").c_str()));
    // A header that does not match must leave the position alone, since "ZORG" is then expected as
    // the first chunk.
    EXPECT_FALSE(reader->CheckHeader("ZEXF", false));
    EXPECT_TRUE(reader->GetInfoIfTag("ZORG"));
    char untouched[4] = {'x', 'x', 'x', 'x'};
    reader->CopyTagDataToPointer(untouched);  // a tag alone copies nothing
    EXPECT_EQ(std::string(untouched, 4), "xxxx");
    EXPECT_FALSE(reader->GetInfoIfTag("ENVR"));  // absent optional chunk: the next one follows
    int32_t count = 0;
    EXPECT_TRUE(reader->ReadInt32("CHCO", &count));
    EXPECT_EQ(count, 2);
    ASSERT_TRUE(reader->GetInfoIfTag("CHNA"));
    // Checked before the copy because CopyTagDataToPointer is given no buffer size; the array
    // below holds exactly these six bytes.
    ASSERT_EQ(reader->GetSizeDataBlock(false), 6u);
    char name[6];
    reader->CopyTagDataToPointer(name);
    EXPECT_STREQ(name, "Light");
    ASSERT_TRUE(reader->GetInfoIfTag("CGII"));
    EXPECT_EQ(reader->GetSizeDataBlock(true), 0u);
    ASSERT_TRUE(reader->GetInfoIfTag("TNDB"));
    // Neither array has room for a terminator, so both are compared below with explicit lengths.
    char guid[16], versions[12];
    int32_t crc = 0;
    // Each copy takes the next block of the chunk: 16 bytes, then 12, then the 4 of the integer.
    // The order has to match the order in which Save wrote them.
    reader->CopyTagDataToPointer(guid);
    reader->CopyTagDataToPointer(versions);
    reader->CopyTagDataToPointer(&crc);
    EXPECT_EQ(std::string(guid, 16), std::string(16, 'g'));
    EXPECT_EQ(std::string(versions, 12), "versions-abc");
    EXPECT_EQ(crc, 77);
    // "TNDB" is used up here, but the "CHEN" tag still follows, so this is not yet the end.
    EXPECT_FALSE(reader->GetIfEndOfFile());
    EXPECT_TRUE(reader->GetInfoIfTag("CHEN"));
    EXPECT_TRUE(reader->GetIfEndOfFile());

    reader->ResetPosition();
    // Mode 0 searches on from the cursor. The first call finds the single "CHNA" and moves past
    // it, so the second finds none; mode 1 starts again from the beginning and finds it once more.
    EXPECT_TRUE(reader->GotoTag("CHNA", 0));
    EXPECT_FALSE(reader->GotoTag("CHNA", 0));
    EXPECT_TRUE(reader->GotoTag("CHNA", 1));
}

TEST_F(ChunkChannels, RawCursorReadsRecords) {
    std::string records;
    // Three records of 56 bytes filled with 'a', 'b' and 'c', so the first byte at each step tells
    // which record the cursor is on.
    for (int i = 0; i < 3; ++i) records += std::string(56, static_cast<char>('a' + i));
    ASSERT_TRUE(saver->OpenSaveFile(WinPath("p.cgr").c_str(), false));
    Save("CGIC", {I32(3)});
    Save("CGII", {records});
    Save("CINA", {std::string("pool\0", 5)});
    saver->CloseSaveFile();

    auto reader = NewReader();
    ASSERT_TRUE(reader->LoadFile(WinPath("p.cgr").c_str()));
    ASSERT_TRUE(reader->GetInfoIfTag("CGIC"));
    ASSERT_TRUE(reader->GetInfoIfTag("CGII"));
    // 3 * 56 = 168. Passing true also places the raw cursor on the block's first byte, which the
    // loop below depends on.
    ASSERT_EQ(reader->GetSizeDataBlock(true), 168u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(*reader->GetBuffer(), 'a' + i);
        reader->AddBufferPos(56);
    }
    char pool[8];
    // Finding "CINA" shows that moving the raw cursor through the records did not move the chunk
    // cursor. The limit of 7 stays below the 8 bytes of the buffer.
    EXPECT_TRUE(reader->ReadText("CINA", pool, 7));
    EXPECT_STREQ(pool, "pool");
    reader->ResetPosition();
    // After ResetPosition the raw cursor is at the start of the content, so base can serve as the
    // lower bound for both clamping checks.
    const char* base = reader->GetBuffer();
    reader->AddBufferPos(1 << 30);  // clamped to the content
    EXPECT_EQ(reader->GetBuffer(), base + reader->GetBufferSize());
    reader->AddBufferPos(-(1 << 30));
    EXPECT_EQ(reader->GetBuffer(), base);
}

TEST_F(ChunkChannels, RawFilesCrcAndReadOnly) {
    std::string library;
    // The factor 7 is odd, so the bytes run through all 256 values before they repeat. Zeros and
    // line ends are among them, and a text-mode write or a stop at a zero would show.
    for (int i = 0; i < 100000; ++i) library.push_back(static_cast<char>(i * 7 + 3));
    ASSERT_TRUE(saver->OpenSaveFile(WinPath("lib.so").c_str(), false));
    // Data sent with no tag before it is written as it is, with no length or size fields around
    // it.
    ASSERT_EQ(saver->SaveDataToFile(library.data(), library.size()), 1);
    saver->CloseSaveFile();
    EXPECT_EQ(ReadAll(PosixPath("lib.so")), library);

    auto reader = NewReader();
    ASSERT_TRUE(reader->LoadFile(WinPath("lib.so").c_str()));
    ASSERT_EQ(reader->GetBufferSize(), static_cast<int>(library.size()));
    EXPECT_EQ(std::string(reader->GetBuffer(), library.size()), library);
    // Bit 0 of the attributes reports a read-only file: clear here, set below after the chmod to
    // 0444.
    EXPECT_EQ(reader->GetAttributes() & 1, 0u);

    // The temporary stream is closed at the end of this statement, so the nine bytes are in the
    // file before its mode changes and it is loaded.
    std::ofstream(PosixPath("digits"), std::ios::binary) << "123456789";
    ::chmod(PosixPath("digits").c_str(), 0444);
    ASSERT_TRUE(reader->LoadFile(WinPath("digits").c_str()));
    // 0xCBF43926 is the well-known CRC-32 check value for the text "123456789".
    EXPECT_EQ(static_cast<uint32_t>(reader->GetCRC()), 0xCBF43926u);
    EXPECT_EQ(reader->GetAttributes() & 1, 1u);
    // A read-only target is not replaced.
    EXPECT_FALSE(saver->OpenSaveFile(WinPath("digits").c_str(), false));
    // The refused open also clears the name kept from the earlier save of "lib.so".
    EXPECT_EQ(saver->GetSaveingFileName(), nullptr);

    // The file has nine bytes, one more than this cap, so the load is refused as a whole and not
    // cut to eight.
    reader->SetBlockSize(8);  // caps what LoadFile takes
    EXPECT_FALSE(reader->LoadFile(WinPath("digits").c_str()));
    reader->SetBlockSize(0);
    EXPECT_FALSE(reader->LoadFile(WinPath("absent").c_str()));
    // A failed load leaves nothing behind: the digits read earlier are gone, the size is 0 and
    // lookups miss.
    EXPECT_EQ(reader->GetBufferSize(), 0);
    EXPECT_FALSE(reader->GetInfoIfTag("ZORG"));
}

// A save that breaks its own framing must end with the earlier file unchanged and no file name
// reported.
TEST_F(ChunkChannels, FailedSaveKeepsTheOldFile) {
    std::ofstream(PosixPath("g.cgr"), std::ios::binary) << "old";
    ASSERT_TRUE(saver->OpenSaveFile(WinPath("g.cgr").c_str(), false));
    EXPECT_EQ(saver->SaveTag("CHNA"), 1);
    EXPECT_EQ(saver->SaveBlockSize(4), 1);
    // Eight bytes are offered to a block declared as four. This write fails, and the failure
    // sticks: the next tag is refused too, and closing drops the whole save.
    EXPECT_EQ(saver->SaveDataToFile("too long", 8), 0);
    EXPECT_EQ(saver->SaveTag("CHIT"), 0);
    saver->CloseSaveFile();
    EXPECT_EQ(saver->GetSaveingFileName(), nullptr);
    EXPECT_EQ(ReadAll(PosixPath("g.cgr")), "old");

    EXPECT_FALSE(saver->OpenSaveFile(WinPath("no-such-dir\\g.cgr").c_str(), false));
    // The open before this was refused because its directory is missing, so there is no save to
    // write to.
    EXPECT_EQ(saver->SaveTag("ZORG"), 0);
}

// Passes a file from saver to reader without touching the disk, as the two tests on reader paths
// below do in part.
TEST_F(ChunkChannels, MemoryModeFeedsSetBuffer) {
    saver->OpenMemory();
    Save("ZORG", {});
    Save("CHSC", {I32(4)});
    saver->CloseMemory();
    // Built from pointer and size, since the length fields contain zero bytes that would end a C
    // string.
    std::string bytes(saver->GetBuffer(), saver->GetBufferSize());

    auto reader = NewReader();
    reader->SetBuffer(bytes.data(), static_cast<int>(bytes.size()), false);
    bytes.assign(bytes.size(), '\0');  // the reader keeps its own copy
    EXPECT_TRUE(reader->CheckHeader("ZORG", false));
    int32_t start = 0;
    EXPECT_TRUE(reader->ReadInt32("CHSC", &start));
    EXPECT_EQ(start, 4);

    // A null pointer with a size of 5 is refused, and the content loaded before is dropped with
    // it.
    reader->SetBuffer(nullptr, 5, false);  // refused: nothing loaded
    EXPECT_EQ(reader->GetBuffer(), nullptr);
    EXPECT_EQ(reader->GetBufferSize(), 0);
}

// TakeBlockIfTag stands for GetInfoIfTag, GetSizeDataBlock(true) and GetBuffer: the reader's
// one-step version and Chancore's three-call version agree on every chunk, hit or miss, and
// leave the reader in the same state.
TEST_F(ChunkChannels, TakingABlockAnswersAsTheThreeCallsItStandsFor) {
    saver->OpenMemory();
    Save("ZORG", {});
    Save("CHCO", {I32(7)});
    Save("CGII", {""});
    Save("TNDB", {"first", "second"});
    Save("CHNA", {std::string("Light\0", 6)});
    Save("CHSC", {I32(9)});
    saver->CloseMemory();
    std::string bytes(saver->GetBuffer(), saver->GetBufferSize());
    // Two channels from the same plug-in, one for each version. They hold separate copies of the
    // content, so their states can drift apart only through the calls under test.
    std::unique_ptr<Zor_Channel> one(reader_.init()), three(reader_.init());
    Kox_ChunkReaderChannel* readers[2] = {static_cast<Kox_ChunkReaderChannel*>(one.get()),
                                          static_cast<Kox_ChunkReaderChannel*>(three.get())};
    const char* base[2];
    for (int r = 0; r < 2; ++r) {
        readers[r]->SetBuffer(bytes.data(), static_cast<int>(bytes.size()), false);
        // Pointers into two separate copies cannot be compared directly; offsets from each copy's
        // own start can.
        base[r] = readers[r]->GetBuffer();
    }
    // Before the last step the size field of CHSC's block is damaged: the chunk no longer parses.
    const int damaged = static_cast<int>(bytes.size()) - 8;
    // The second "CHCO" must miss because that chunk has been passed, and "CHN" must miss because
    // it is only a prefix of the next tag. "CGII" has an empty block and "TNDB" has two, so a hit
    // with size 0 and a chunk with more to read are both covered.
    const struct {
        const char* tag;
        bool damage;
    } steps[] = {{"ENVR", false}, {"ZORG", false}, {"CHCO", false}, {"CHCO", false}, {"CGII", false},
                 {"TNDB", false}, {"CHN", false},  {"CHNA", false}, {"CHSC", true}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.tag);
        bool hit[2];
        const char* data[2];
        unsigned long size[2];
        std::string after[2];
        for (int r = 0; r < 2; ++r) {
            Kox_ChunkReaderChannel* reader = readers[r];
            // The last chunk is 16 bytes: tag, length, block size, value. Its block size therefore
            // starts 8 bytes before the end, and 0x7f turns 4 into 127, far beyond the 4 bytes
            // that follow.
            if (step.damage) reader->SetBufferChar(damaged, 0x7f);
            // A starting value that no block here has as its size, so a miss that leaves size
            // alone differs from one that sets it to 0.
            size[r] = 99;
            hit[r] = r == 0 ? reader->TakeBlockIfTag(step.tag, &data[r], &size[r])
                            : reader->Kox_ChunkReaderChannel::TakeBlockIfTag(step.tag, &data[r], &size[r]);
            // Where the data lie in the reader's copy, and what the reader does next.
            after[r] = std::to_string(data[r] ? data[r] - base[r] : -1) + " " +
                       std::to_string(reader->GetBuffer() - base[r]) + " " +
                       std::to_string(reader->GetSizeDataBlock(false));
            // Zero-filled and larger than the longest block, the 6 bytes of "second". The copy
            // comes last because it moves the reader on to the next block.
            char next[8] = {};
            reader->CopyTagDataToPointer(next);
            // All eight bytes are kept, so a difference after a zero byte still counts.
            after[r] += " " + std::string(next, sizeof next);
        }
        EXPECT_EQ(hit[0], hit[1]);
        EXPECT_EQ(size[0], size[1]);
        EXPECT_EQ(after[0], after[1]);
    }
}

// A reader that is not ours: every operation forwards to a reader channel, and it hands out no
// chunk cursor, so ZorChunkReader takes each chunk through TakeBlockIfTag.
class ForwardingReader final : public Kox_ChunkReaderChannel {
public:
    // Takes ownership of inner. Both members point at one object, which must really be a chunk
    // reader channel because the cast is unchecked.
    explicit ForwardingReader(Zor_Channel* inner) : inner_(inner), to_(static_cast<Kox_ChunkReaderChannel*>(inner)) {}
    ChannelType GetChannelType() override { return inner_->GetChannelType(); }
    void SetBuffer(char* data, int size, bool copy) override { to_->SetBuffer(data, size, copy); }
    void CopyTagDataToPointer(void* destination) override { to_->CopyTagDataToPointer(destination); }
    const char* GetTagData() override { return to_->GetTagData(); }
    bool GotoTag(const char* tag, int mode) override { return to_->GotoTag(tag, mode); }
    bool GetInfoIfTag(const char* tag) override { return to_->GetInfoIfTag(tag); }
    unsigned long GetSizeDataBlock(bool raw) override { return to_->GetSizeDataBlock(raw); }
    const char* GetBuffer() override { return to_->GetBuffer(); }
    int GetBufferSize() override { return to_->GetBufferSize(); }
    bool GetIfEndOfFile() override { return to_->GetIfEndOfFile(); }
    void SetBufferChar(int position, char value) override { to_->SetBufferChar(position, value); }
    bool TakeBlockIfTag(const char* tag, const char** data, unsigned long* size) override {
        // Lets the test prove that chunks did come through the channel and not by some other way.
        ++takes;
        return to_->TakeBlockIfTag(tag, data, size);
    }
    int takes = 0;

private:
    std::unique_ptr<Zor_Channel> inner_;
    Kox_ChunkReaderChannel* to_;
};

// ZorChunkReader takes chunks on our reader's cursor directly and on any other reader through
// the channel: both give the same answers, values and reader state on well-formed, cut and
// damaged chunks, and neither reads outside the content.
TEST_F(ChunkChannels, ReadsOnTheReadersCursorAnswerAsThroughTheChannel) {
    std::string guid(16, '\0');
    // The bytes 0x10 to 0x1f are all different and none is zero, so a GUID read from the wrong
    // offset or only in part is visible.
    for (int i = 0; i < 16; ++i) guid[i] = static_cast<char>(0x10 + i);
    // Builds the framing by hand so that the cases can break it. block("abc") is 03 00 00 00 and
    // three letters, 7 bytes; chunk then adds the tag and a length of 7.
    auto block = [](const std::string& data) { return I32(static_cast<int32_t>(data.size())) + data; };
    auto chunk = [](const char* tag, const std::string& payload) {
        return std::string(tag, 4) + I32(static_cast<int32_t>(payload.size())) + payload;
    };
    // Fifteen chunks, each for one shape of data: a tag alone, values of the right size, an empty
    // block, blocks too short or too long for the type read, and several blocks in one chunk.
    const std::string good = chunk("ZORG", "") + chunk("CHCO", block(I32(-7))) + chunk("CHID", block(guid)) +
                             chunk("CHNA", block(std::string("Light\0", 6))) +
                             chunk("TNDB", block("first") + block("second")) + chunk("EMPT", block("")) +
                             chunk("SHRT", block("\x05\x06")) + chunk("GSHT", block("\x22\x33\x44")) +
                             chunk("INFO", block("abc")) +
                             // Values in forms other than the one they are saved in.
                             chunk("TWOB", block("") + block("")) + chunk("WIDE", block("\x01\x02\x03\x04")) +
                             chunk("LONG", block(I32(9) + "x")) + chunk("GTWO", block(guid) + block("")) +
                             chunk("SKIP", block("left unread")) + chunk("LAST", block("end"));
    // In "block past its chunk" the damaged byte is the size of the "CHCO" block, 8 bytes after
    // its tag begins, so only "ZORG" is taken. In the last case 8 + 9 steps over the "TNDB" header
    // and the block "first" (4 + 5 bytes) to the size of "second", which leaves the four chunks
    // before it.
    const struct {
        const char* name;
        std::string content;
        int damageAt;  // a byte set to 0x7f before the reads (-1: none)
        int taken;     // chunks found by their tag
    } files[] = {
        {"well formed", good, -1, 14},
        // The last chunk's length reaches past the end; its block then does too.
        {"length past the end", good + std::string("CHSC", 4) + I32(8) + block(I32(3)).substr(0, 6), -1, 14},
        {"cut inside the header", good + std::string("CHSC\x08\x00", 6), -1, 14},
        // An integer's chunk whose block is one byte short of its length.
        {"value block short of its chunk", good + std::string("CHSC", 4) + I32(8) + I32(3) + "abcd", -1, 14},
        // A block whose size runs past its chunk: nothing from that chunk on is taken.
        {"block past its chunk", good, static_cast<int>(good.find("CHCO")) + 8, 1},
        {"second block past its chunk", good, static_cast<int>(good.find("TNDB")) + 8 + 9, 4},
    };
    enum Op { Int32, Byte, Guid, Block4, Text3, String, Take, Next, Info, Goto };
    // In the undamaged part 14 steps hit. "SKIP" is not asked for, and the Goto to "LAST" has to
    // step over it. "CHN" and "INFP" are near misses, and the repeated "CHCO" asks for a chunk
    // already passed. The "CHSC" steps at the end probe the broken tails.
    const struct {
        Op op;
        const char* tag;
    } steps[] = {{Int32, "CHCO"}, {Byte, "ZORG"}, {Byte, nullptr}, {Int32, "CHCO"}, {Int32, "CHCO"}, {Guid, "CHID"},
                 {String, "CHN"}, {String, "CHNA"}, {Take, "TNDB"}, {Next, nullptr}, {Next, nullptr},
                 {Block4, "EMPT"}, {Int32, "SHRT"}, {Guid, "GSHT"}, {Info, "INFP"},
                 {Info, "INFO"}, {Next, nullptr}, {Int32, "TWOB"}, {Byte, "WIDE"}, {Int32, "LONG"},
                 {Guid, "GTWO"}, {Goto, "LAST"}, {Next, nullptr}, {Text3, "CHSC"},
                 {Int32, "CHSC"}, {Goto, "CHSC"}, {Int32, "CHSC"}};
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        std::string bytes = file.content;
        // The raw pointer is kept so that takes can be read after the steps, while through is
        // still alive.
        auto* forwarding = new ForwardingReader(reader_.init());
        ZorChunkReader direct(nullptr, reader_.init()), through(nullptr, forwarding);
        // Confirms that the two readers really take different paths; if both had a cursor or
        // neither did, equal answers would prove nothing.
        ASSERT_NE(direct.GetReaderChannel()->GetChunkCursor(), nullptr);
        ASSERT_EQ(through.GetReaderChannel()->GetChunkCursor(), nullptr);
        ZorChunkReader* readers[2] = {&direct, &through};
        const char* base[2];
        for (int r = 0; r < 2; ++r) {
            readers[r]->SetBuffer(bytes.data(), static_cast<int>(bytes.size()), false);
            // Done after SetBuffer, because the damage has to reach the reader's own copy and the
            // same byte in both.
            if (file.damageAt >= 0) readers[r]->SetBufferChar(file.damageAt, 0x7f);
            base[r] = readers[r]->GetBuffer();
        }
        int hits = 0;
        for (const auto& step : steps) {
            SCOPED_TRACE(step.tag ? step.tag : "next block");
            std::string seen[2];
            bool hit[2];
            for (int r = 0; r < 2; ++r) {
                ZorChunkReader& reader = *readers[r];
                unsigned char value[24];
                // Bytes that a read leaves alone stay 0xee. All 24 go into the comparison, so a
                // partial or stray write by one reader shows.
                std::memset(value, 0xee, sizeof value);
                size_t stored = 99;
                const unsigned char* data = nullptr;
                switch (step.op) {
                case Int32: hit[r] = reader.ReadInt32(step.tag, (int32_t*)value); break;
                case Byte: hit[r] = reader.ReadByte(step.tag, value); break;
                case Guid: hit[r] = reader.ReadGuid(step.tag, (GUID*)value); break;
                case Block4: hit[r] = reader.ReadBlock(step.tag, value, 4, &stored); break;
                case Text3: hit[r] = reader.ReadText(step.tag, (char*)value, 3); break;
                case String: {
                    Zor_String text;
                    hit[r] = reader.ReadText(step.tag, text, Zor_String::maxLength);
                    // strnlen keeps the copy within value when the text is longer, and a null
                    // string leaves the 0xee pattern in place.
                    if (text.GetString()) std::memcpy(value, text.GetString(), strnlen(text.GetString(), sizeof value));
                    break;
                }
                case Take: hit[r] = reader.TakeBlock(step.tag, &data, &stored); break;
                case Next: hit[r] = reader.ReadNextBlock(value, 8, &stored); break;
                case Info: hit[r] = reader.GetInfoIfTag(step.tag); break;
                case Goto: hit[r] = reader.GotoTag(step.tag, 0); break;
                }
                if (data) {
                    // Inside the content, and every byte of it readable.
                    ASSERT_GE((const char*)data, base[r]);
                    // The block's offset plus its size must not exceed the content. ASSERT stops
                    // the test here, before the copy below reads the bytes.
                    ASSERT_LE((const char*)data - base[r] + stored, bytes.size());
                    std::string copy((const char*)data, stored);
                    seen[r] += copy;
                }
                // May be null when no block is current, which is recorded as -1 below.
                const char* tagData = reader.GetTagData();
                // Joins everything that can be observed after the step: the value, the stored
                // size, the raw cursor, the current block's position and the end flag. One string
                // comparison then covers both answer and state.
                seen[r] += std::string((const char*)value, sizeof value) + " " + std::to_string(stored) + " " +
                           std::to_string(reader.GetBuffer() - base[r]) + " " +
                           std::to_string(tagData ? tagData - base[r] : -1) + " " +
                           std::to_string(reader.GetIfEndOfFile());
            }
            EXPECT_EQ(hit[0], hit[1]);
            EXPECT_EQ(seen[0], seen[1]);
            // Steps without a tag read on in the current chunk, so they find no chunk and are left
            // out. Counting the first reader is enough, as both must agree.
            if (step.tag) hits += hit[0];
        }
        EXPECT_GT(forwarding->takes, 0);
        // The fixed count guards against both readers failing in the same way, which the
        // comparisons alone would accept.
        EXPECT_EQ(hits, file.taken);
    }
}

// Blocks of one chunk are read in turn; past the last one nothing is read and the read says so,
// on our reader's cursor and through a reader without one.
TEST_F(ChunkChannels, NextBlockPastAChunksLastAnswersFalse) {
    auto block = [](const std::string& data) { return I32(static_cast<int32_t>(data.size())) + data; };
    const std::string payload = block("first") + block("second");
    // The length 7 is the 4-byte size plus the three letters of "end".
    std::string bytes = std::string("TNDB", 4) + I32(static_cast<int32_t>(payload.size())) + payload +
                        std::string("LAST", 4) + I32(7) + block("end");
    auto* forwarding = new ForwardingReader(reader_.init());
    ZorChunkReader direct(nullptr, reader_.init()), through(nullptr, forwarding);
    for (ZorChunkReader* reader : {&direct, &through}) {
        SCOPED_TRACE(reader == &direct ? "cursor" : "channel");
        reader->SetBuffer(bytes.data(), static_cast<int>(bytes.size()), false);
        ASSERT_TRUE(reader->GetInfoIfTag("TNDB"));
        // The read past the end is done twice, so the answer must stay false and not move on into
        // "LAST".
        const struct {
            bool read;
            std::string text;
        } expected[] = {{true, "first"}, {true, "second"}, {false, ""}, {false, ""}};
        for (const auto& e : expected) {
            char value[8];
            std::memset(value, 0x55, sizeof value);
            // Starts at 99 so that the check for 0 after a false read proves the size was written
            // and not just left over.
            size_t stored = 99;
            EXPECT_EQ(reader->ReadNextBlock(value, sizeof value, &stored), e.read);
            EXPECT_EQ(stored, e.text.size());
            if (e.read) {
                EXPECT_EQ(std::string(value, stored), e.text);
            }
        }
        int32_t last = 0;
        // The chunk after "TNDB" is still found, so the failed reads left the cursor between the
        // chunks.
        EXPECT_TRUE(reader->ReadBlock("LAST", &last, 3));
    }
}

}  // namespace
