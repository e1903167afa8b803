/*
 * Keeps one LOGFONTA as a channel value and stores it as a fixed 60-byte chunk. SetFont is the way
 * in after construction: it normalises the record, drops it if it equals the held one, and
 * otherwise stores it and moves the time stamp. LoadChannel goes through the same path, so loading
 * an equal font leaves the stamp as the base class left it. Saving and loading call the base class
 * first and stop if it fails.
 */
#include "values/Kox_Win32FontChannel.h"

#include <ZorChunkReader.h>

#include <cstring>

namespace {

// 5 * 4 + 8 + 32 = 60, so the struct has no padding and memcmp over the whole of it compares font
// data alone.
constexpr size_t kFontRecordSize = 60;
static_assert(sizeof(LOGFONTA) == kFontRecordSize);

// The stored form: five little-endian int32, eight bytes, the 32-byte face name.
void PutFont(const LOGFONTA& font, unsigned char* out) {
    const LONG values[5] = {font.lfHeight, font.lfWidth, font.lfEscapement, font.lfOrientation,
                            font.lfWeight};
    for (int i = 0; i < 5; ++i) records::PutU32(out + 4 * i, (uint32_t)values[i]);
    const BYTE bytes[8] = {font.lfItalic,  font.lfUnderline,    font.lfStrikeOut,
                           font.lfCharSet, font.lfOutPrecision, font.lfClipPrecision,
                           font.lfQuality, font.lfPitchAndFamily};
    std::memcpy(out + 20, bytes, sizeof bytes);
    std::memcpy(out + 28, font.lfFaceName, LF_FACESIZE);
}

LOGFONTA GetFontRecord(const unsigned char* in) {
    LOGFONTA font;
    std::memset(&font, 0, sizeof font);
    font.lfHeight = records::GetI32(in);
    font.lfWidth = records::GetI32(in + 4);
    font.lfEscapement = records::GetI32(in + 8);
    font.lfOrientation = records::GetI32(in + 12);
    font.lfWeight = records::GetI32(in + 16);
    font.lfItalic = in[20];
    font.lfUnderline = in[21];
    font.lfStrikeOut = in[22];
    font.lfCharSet = in[23];
    font.lfOutPrecision = in[24];
    font.lfClipPrecision = in[25];
    font.lfQuality = in[26];
    font.lfPitchAndFamily = in[27];
    std::memcpy(font.lfFaceName, in + 28, LF_FACESIZE);
    return font;
}

// Users compare the record byte for byte, so the name field is zero after its terminator.
void Normalise(LOGFONTA& font) {
    // Set before strlen, which would run past the array if all 32 bytes held characters. Such a
    // name loses its last character.
    font.lfFaceName[LF_FACESIZE - 1] = 0;
    const size_t length = std::strlen(font.lfFaceName);
    // For "Arial" the length is 5, so bytes 5 to 31 become zero.
    std::memset(font.lfFaceName + length, 0, LF_FACESIZE - length);
}

}  // namespace

Kox_Win32FontChannel::Kox_Win32FontChannel() {
    SetChannelName("Win32 Font");
    SetChildCreationCount(0);
    // Clears the name's tail too; strcpy below writes just six bytes, and SetFont compares all 32.
    std::memset(&font, 0, sizeof font);
    font.lfWeight = FW_NORMAL;
    font.lfCharSet = DEFAULT_CHARSET;
    font.lfOutPrecision = OUT_DEFAULT_PRECIS;
    font.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    font.lfQuality = ANTIALIASED_QUALITY;
    font.lfPitchAndFamily = VARIABLE_PITCH;
    std::strcpy(font.lfFaceName, "Arial");
}

Kox_Win32FontChannel::~Kox_Win32FontChannel() = default;

void Kox_Win32FontChannel::SetFont(LOGFONTA newFont) {
    Normalise(newFont);
    if (std::memcmp(&newFont, &font, sizeof font) == 0) return;
    font = newFont;
    // The stamp must move with every change, even within one tick.
    const uint32_t before = timeStamp;
    SetTimeStamp();
    if (timeStamp == before) ++timeStamp;
}

LOGFONTA Kox_Win32FontChannel::GetFont() { return font; }

// "WFLF": the 60-byte font record.
bool Kox_Win32FontChannel::SaveChannel(ZorFileSaver& saver) {
    if (!Zor_Channel::SaveChannel(saver)) return false;
    unsigned char block[kFontRecordSize];
    PutFont(font, block);
    return saver.SaveChunk("WFLF", block, sizeof block);
}

bool Kox_Win32FontChannel::LoadChannel(ZorChunkReader& reader, Zor_ChannelGroup* group) {
    if (!Zor_Channel::LoadChannel(reader, group)) return false;
    unsigned char block[kFontRecordSize];
    // Without a readable record the font stays as it was, and the load still succeeds.
    if (reader.ReadBlock("WFLF", block, sizeof block)) SetFont(GetFontRecord(block));
    return true;
}

KOX_PLUGIN(Kox_Win32FontChannel, "Win32 Font", KOX_WIN32FONT_CHANNEL_GUID, KOX_WIN32FONT_CHANNEL_GUID);

