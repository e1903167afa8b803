/*
 * Checks the byte layout of stored records by writing them into raw buffers, testing fixed offsets
 * and reading them back. The offsets are the stored format itself, so a change that moves one
 * makes existing data unreadable.
 */
#include "ChannelType.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {
uint32_t U32(const std::vector<unsigned char>& b, size_t at) { return records::GetU32(b.data() + at); }
}  // namespace

TEST(Records, ChannelTypeStoredForm) {
    ChannelType t;
    std::strcpy(t.name, "DX8 Texture");
    t.type = GUID{0x7C0A1E01, 0x5A00, 0x4C00, {0x80, 0, 0, 0, 0, 0, 0x01, 0x01}};
    t.baseType = wildcardTypeGuid;
    t.channelVersion = 7;
    t.typeFlag = 1;
    t.reservedFlag = 0;
    // Filled with a nonzero byte, so a byte the writer skips shows up where zero is expected.
    std::vector<unsigned char> b(records::channelTypeSize, 0xEE);
    records::WriteChannelType(t, b.data());
    EXPECT_EQ(std::string((const char*)b.data()), "DX8 Texture");
    EXPECT_EQ(b[79], 0);
    // The GUID takes bytes 80 to 95. Its numbers are stored low byte first, so 0x5A00 becomes 0x00
    // at 84 and 0x5A at 85.
    EXPECT_EQ(U32(b, 80), 0x7C0A1E01u);
    EXPECT_EQ(b[84], 0x00);
    EXPECT_EQ(b[85], 0x5A);
    EXPECT_EQ(b[95], 0x01);
    EXPECT_EQ(U32(b, 96), 0x11111111u);
    EXPECT_EQ(U32(b, 112), 1u);
    EXPECT_EQ(U32(b, 116), 50u);
    EXPECT_EQ(U32(b, 120), 7u);
    EXPECT_EQ(U32(b, 124), 1u);
    // The OR is zero only if all three bytes are, so the padding must be written too.
    EXPECT_EQ(b[129] | b[130] | b[131], 0);

    ChannelType back;
    records::ReadChannelType(b.data(), back);
    EXPECT_STREQ(back.name, "DX8 Texture");
    EXPECT_EQ(back.type, t.type);
    EXPECT_EQ(back.baseType, wildcardTypeGuid);
    EXPECT_EQ(back.channelVersion, 7);

    // A name field without terminator is cut, never read past.
    std::memset(b.data(), 'x', 80);
    records::ReadChannelType(b.data(), back);
    // The field has 80 bytes; the last becomes the terminator, which leaves 79 characters.
    EXPECT_EQ(std::strlen(back.name), 79u);
}

TEST(Records, PublicCallInfoDefaultsAndTheUnstoredPointer) {
    PublicCallInfo p;
    ChildInfo header;
    // A real address, so the zero expected at offset 688 proves that the pointer was left out.
    p.childCreation.header = &header;
    std::vector<unsigned char> b(records::publicCallInfoSize, 0xEE);
    records::WritePublicCallInfo(p, b.data());
    EXPECT_STREQ((const char*)b.data(), "No Name");
    EXPECT_STREQ((const char*)b.data() + 80, "No Pool");
    EXPECT_STREQ((const char*)b.data() + 160, "No File");
    EXPECT_EQ(U32(b, 420), 0u);
    EXPECT_EQ(b[424], 1);
    EXPECT_EQ(U32(b, 428), 0u);
    EXPECT_EQ(U32(b, 512), 0x11111111u);
    EXPECT_EQ(U32(b, 528), 0x11111111u);
    EXPECT_EQ(U32(b, 548), 50u);
    // This is how -1 looks when read as an unsigned number.
    EXPECT_EQ(U32(b, 564), 0xFFFFFFFFu);
    EXPECT_EQ(b[569], 0);
    EXPECT_EQ(U32(b, 688), 0u);
    EXPECT_EQ(U32(b, 692), 1u);

    std::memset(b.data() + 688, 0xAB, 4);  // whatever a file holds there is ignored
    PublicCallInfo back;
    records::ReadPublicCallInfo(b.data(), back);
    // The bytes 0xAB must not come back as an address, since following it would crash.
    EXPECT_EQ(back.childCreation.header, nullptr);
    EXPECT_EQ(back.childCreation.requestLink, -1);
    EXPECT_TRUE(back.autoLoadGroup);
    EXPECT_STREQ(back.groupFile, "No File");

    ParameterInterfaceInfo slot;
    std::strcpy(slot.name, "Matrix 0");
    slot.type = wildcardTypeGuid;
    // Left unfilled, because only the round trip is checked here and no offsets.
    unsigned char s[records::parameterInterfaceInfoSize];
    records::WriteParameterInterfaceInfo(slot, s);
    ParameterInterfaceInfo slotBack;
    records::ReadParameterInterfaceInfo(s, slotBack);
    EXPECT_STREQ(slotBack.name, "Matrix 0");
    EXPECT_EQ(slotBack.type, wildcardTypeGuid);
}
