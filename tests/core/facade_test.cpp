/*
 * Checks the ZorChunkReader and ZorFileSaver facades when no plug-in channel exists, when the
 * global engine pointer is stale, and when a channel is handed over directly. EngineScope supplies
 * the engine and MessageRecorder collects what the constructors report. The read tests join
 * Chunk() strings into one content and give it to a FakeChunkReader, which the facade then reads
 * front to back, so the order of the reads has to follow the order of the chunks.
 */
#include "core_test_support.h"
#include "fake_chunk_reader.h"

#include "ZorChunkReader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace coretest;

TEST(ChunkFacades, WithoutChannelsEverythingAnswersEmpty) {
    {
        // This reader is gone before the recorder below exists, so whatever it reports is not
        // among the four expected texts.
        ZorChunkReader orphan;  // no engine at all
        EXPECT_FALSE(orphan.HasReaderChannel());
    }
    EngineScope scope;
    MessageRecorder messages;
    ZorChunkReader reader(scope.engine);
    ZorFileSaver saver(scope.engine);
    ZorChunkReader byGlobal;
    ZorFileSaver saverByGlobal;
    // The texts come in construction order: the two objects given an engine name their class, the
    // two built by default do not.
    EXPECT_EQ(messages.Texts(), (std::vector<std::string>{"ZorChunkReader::ZorChunkReader: File loader class not found",
                                                         "ZorFileSaver::ZorFileSaver: File loader class not found",
                                                         "File loader class not found",
                                                         "File loader class not found"}));
    // Known content shows that a failed read neither copies nor zero-fills the destination.
    char destination[8] = "keepme";
    EXPECT_FALSE(reader.LoadFile("x"));
    EXPECT_FALSE(reader.GetInfoIfTag("CHIX"));
    reader.CopyTagDataToPointer(destination);
    EXPECT_STREQ(destination, "keepme");
    EXPECT_FALSE(reader.ReadBlock("CHIX", destination, sizeof destination));
    EXPECT_STREQ(destination, "keepme");
    EXPECT_EQ(reader.GetBuffer(), nullptr);
    EXPECT_EQ(reader.GetBufferSize(), 0);
    EXPECT_EQ(reader.GetSizeDataBlock(true), 0u);
    EXPECT_EQ(reader.GetCRC(), 0);
    EXPECT_FALSE(saver.OpenSaveFile("x", false));
    EXPECT_EQ(saver.SaveTag("ZORG"), 0);
    EXPECT_FALSE(saver.SaveInt32("CHCO", 3));
    EXPECT_EQ(saver.GetBuffer(), nullptr);
    EXPECT_EQ(saver.GetSaveingFileName(), nullptr);
}

TEST(ChunkFacades, DefaultConstructorsNeverReachADeletedEngine) {
    EngineInterface* gone = new EngineInterface;
    globalEngine = gone;
    delete gone;
    EXPECT_EQ(globalEngine, nullptr);
    EngineInterface* other = new EngineInterface;
    // Points at a local variable, so a constructor that followed the pointer without checking it
    // would treat stack bytes as an engine.
    globalEngine = (EngineInterface*)&other;  // not an engine at all
    ZorChunkReader reader;
    ZorFileSaver saver;
    EXPECT_FALSE(reader.HasReaderChannel());
    EXPECT_FALSE(saver.HasSaverChannel());
    // Reset before the test returns; otherwise later tests would inherit a pointer into a dead
    // stack frame.
    globalEngine = nullptr;
    delete other;
}

TEST(ChunkFacades, BoundedReadsCutPadAndTerminate) {
    EngineScope scope;
    std::string int32(4, 0);
    records::PutU32((unsigned char*)int32.data(), 0x12345678u);
    // The chunks stand in the order of the successful reads below, since the fake matches a tag
    // against the next chunk only.
    std::string content = Chunk("CLCC", int32) + Chunk("BIGB", "0123456789") + Chunk("SMAL", "ab") +
                          Chunk("TEXT", std::string("unterminated text")) + Chunk("GUID", std::string(16, '\x11')) +
                          Chunk("SHRT", "\x05") + Chunk("EMPT", "") + Chunk("LONG", std::string("\x01\x02\x03\x04\x05\x06", 6)) +
                          Chunk("GSHT", std::string(8, '\x22'));
    ZorChunkReader reader(scope.engine, new FakeChunkReader(content));
    ASSERT_TRUE(reader.HasReaderChannel());

    int32_t value = 0;
    EXPECT_FALSE(reader.ReadInt32("NONE", &value));  // absent: the next chunk is still there
    EXPECT_TRUE(reader.ReadInt32("CLCC", &value));
    EXPECT_EQ(value, 0x12345678);

    char big[4];
    size_t stored = 0;
    EXPECT_TRUE(reader.ReadBlock("BIGB", big, sizeof big, &stored));
    EXPECT_EQ(stored, 4u);
    EXPECT_EQ(std::string(big, 4), "0123");

    char small[6];
    // The filler makes written zeros visible: bytes 2 to 5 must change from 'z' to 0.
    std::memset(small, 'z', sizeof small);
    EXPECT_TRUE(reader.ReadBlock("SMAL", small, sizeof small, &stored));
    EXPECT_EQ(stored, 2u);
    EXPECT_EQ(std::string(small, 6), std::string("ab\0\0\0\0", 6));

    // ReadText's limit leaves out the terminator: 8 characters are stored and the zero goes to
    // index 8, so the buffer needs 9 bytes.
    char text[9];
    std::memset(text, 'z', sizeof text);
    EXPECT_TRUE(reader.ReadText("TEXT", text, 8));
    EXPECT_STREQ(text, "untermin");

    GUID g = zeroGuid;
    EXPECT_TRUE(reader.ReadGuid("GUID", &g));
    EXPECT_EQ(g.Data1, 0x11111111u);

    value = -1;
    EXPECT_TRUE(reader.ReadInt32("SHRT", &value));  // a short block leaves the rest zero
    EXPECT_EQ(value, 5);
    uint8_t byte = 9;
    EXPECT_TRUE(reader.ReadByte("EMPT", &byte));  // a tag alone
    EXPECT_EQ(byte, 0);
    // A longer block gives its first bytes; a short GUID block leaves the rest zero.
    EXPECT_TRUE(reader.ReadInt32("LONG", &value));
    EXPECT_EQ(value, 0x04030201);
    g = wildcardTypeGuid;
    EXPECT_TRUE(reader.ReadGuid("GSHT", &g));
    // The 8 bytes fill Data1 (4), Data2 (2) and Data3 (2); nothing is left for Data4, which must
    // read as zero.
    EXPECT_EQ(g.Data1, 0x22222222u);
    EXPECT_EQ(g.Data2, 0x2222);
    EXPECT_EQ(g.Data4[0], 0);
    EXPECT_EQ(g.Data4[7], 0);
    EXPECT_FALSE(reader.ReadByte("MORE", &byte));
}

TEST(ChunkFacades, AnAdoptedChannelOfAnotherTypeIsNotUsed) {
    EngineScope scope;
    ZorChunkReader reader(scope.engine, new TestChannel(TestGuid(0x777)));
    EXPECT_FALSE(reader.HasReaderChannel());
    EXPECT_FALSE(reader.GetInfoIfTag("CLCC"));
}
