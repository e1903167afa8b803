// The Win32 font channel: its default font, the time stamp that tells users of a change, and
// the stored font record.
#include "DeviceTestSession.h"

#include <ZorChunkReader.h>
#include <Zor_ChannelGroup.h>
#include <values/KoxValueTypes.h>
#include <values/Kox_Win32FontChannel.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// Gives each test an engine session of its own and channels made from it by type. A font made by
// Create belongs to the test body, so it is destroyed before session_, which lives as long as the
// fixture.
class Win32FontTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, so no test meets a null session_.
        if (!devicetest::Session::HasDirectoryLister()) GTEST_SKIP() << "no directory lister plug-in";
        session_ = std::make_unique<devicetest::Session>();
    }
    std::unique_ptr<Kox_Win32FontChannel> Create() {
        return std::unique_ptr<Kox_Win32FontChannel>(
            session_->CreateAs<Kox_Win32FontChannel>(KOX_WIN32FONT_CHANNEL_GUID));
    }
    std::unique_ptr<devicetest::Session> session_;
};

}  // namespace

TEST_F(Win32FontTest, DefaultFontAndStamp) {
    auto font = Create();
    ASSERT_NE(font, nullptr);
    ChannelType type = font->GetChannelType();
    EXPECT_STREQ(type.name, "Win32 Font");
    EXPECT_TRUE(type.type == KOX_WIN32FONT_CHANNEL_GUID);
    LOGFONTA lf = font->GetFont();
    EXPECT_STREQ(lf.lfFaceName, "Arial");
    EXPECT_EQ(lf.lfWeight, FW_NORMAL);
    EXPECT_EQ(lf.lfQuality, ANTIALIASED_QUALITY);

    const unsigned long stamp = font->GetTimeStamp();
    font->SetFont(lf);
    EXPECT_EQ(font->GetTimeStamp(), stamp);  // nothing changed
    lf.lfItalic = 1;
    font->SetFont(lf);
    EXPECT_NE(font->GetTimeStamp(), stamp);
    // Bytes after the name's terminator are not part of the font.
    LOGFONTA same = font->GetFont();
    // "Arial" ends at index 5, so index 10 lies behind the terminator: a string compare finds the
    // names equal while the bytes differ.
    same.lfFaceName[10] = 'x';
    const unsigned long changed = font->GetTimeStamp();
    font->SetFont(same);
    EXPECT_EQ(font->GetTimeStamp(), changed);
    EXPECT_EQ(std::memcmp(&same, &lf, sizeof lf) == 0, false);
    // The equal font was not copied in either: the stored record still has lf's bytes, without the
    // 'x'.
    LOGFONTA kept = font->GetFont();
    EXPECT_EQ(std::memcmp(&kept, &lf, sizeof lf), 0);
}

TEST_F(Win32FontTest, FontRecordSurvivesSaveAndLoad) {
    auto font = Create();
    LOGFONTA lf = font->GetFont();
    lf.lfHeight = -24;
    lf.lfWeight = FW_BOLD;
    lf.lfUnderline = 1;
    lf.lfCharSet = ANSI_CHARSET;
    std::strcpy(lf.lfFaceName, "DejaVu Serif");
    font->SetFont(lf);

    ZorFileSaver saver(session_->Engine());
    saver.OpenMemory();
    ASSERT_TRUE(font->SaveChannel(saver));
    // The bytes are copied out before CloseMemory, so the reader does not depend on the saver's
    // buffer.
    std::vector<char> bytes(saver.GetBuffer(), saver.GetBuffer() + saver.GetBufferSize());
    saver.CloseMemory();
    auto copy = Create();
    ZorChunkReader reader(session_->Engine());
    reader.SetBuffer(bytes.data(), (int)bytes.size(), true);
    ASSERT_TRUE(copy->LoadChannel(reader, session_->Engine()->CreateNewGroup("Fonts", false, 0)));
    LOGFONTA back = copy->GetFont();
    EXPECT_EQ(std::memcmp(&back, &lf, sizeof lf), 0);

    // A record whose name fills its field is terminated; a short one leaves the rest zero.
    saver.OpenMemory();
    // The qualified call writes just the base class part, which leaves the font record to be added
    // by hand below.
    ASSERT_TRUE(font->Zor_Channel::SaveChannel(saver));
    // A LOGFONTA is 60 bytes: five LONGs, eight single bytes and 32 characters of name. Filled
    // with 'A', it has no terminator anywhere.
    unsigned char record[60];
    std::memset(record, 'A', sizeof record);
    saver.SaveChunk("WFLF", record, sizeof record);
    bytes.assign(saver.GetBuffer(), saver.GetBuffer() + saver.GetBufferSize());
    saver.CloseMemory();
    reader.SetBuffer(bytes.data(), (int)bytes.size(), true);
    ASSERT_TRUE(copy->LoadChannel(reader, session_->Engine()->CreateNewGroup("Fonts", false, 0)));
    back = copy->GetFont();
    // 31 characters remain of 32, so the load put a zero in the last place. The height is four
    // bytes of 0x41.
    EXPECT_EQ(std::strlen(back.lfFaceName), (size_t)LF_FACESIZE - 1);
    EXPECT_EQ(back.lfHeight, 0x41414141);
}
