/*
 * Holds one text, owned by the channel as a heap copy, and saves it with the channel. Null and
 * empty are different states: null means no text was set. SetText is the one place that replaces
 * the buffer, and loading goes through it too.
 */
#include "values/Kox_TextChannel.h"

#include <ZorChunkReader.h>

#include <cstring>
#include <vector>

Kox_TextChannel::Kox_TextChannel() : text(nullptr) {
    SetChannelName("Text");
    SetChildCreationCount(0);
}

Kox_TextChannel::~Kox_TextChannel() { delete[] text; }

char* Kox_TextChannel::GetText() { return text; }

void Kox_TextChannel::SetText(const char* newText) {
    if (newText == nullptr && text == nullptr) return;
    // Longer texts are cut at maxTextLength, and the comparison below uses the cut length, so
    // setting the same overlong text twice counts as no change.
    size_t length = newText ? strnlen(newText, maxTextLength) : 0;
    if (newText && text && std::strlen(text) == length && std::memcmp(text, newText, length) == 0)
        return;
    char* copy = nullptr;
    if (newText) {
        copy = new char[length + 1];
        std::memcpy(copy, newText, length);
        copy[length] = 0;
    }
    // Freed after the copy is made, because newText may point into the old buffer handed out by
    // GetText.
    delete[] text;
    text = copy;
    // The stamp must move with every change; a tick count of 0xFFFFFFFF would add nothing.
    uint32_t before = timeStamp;
    SetTimeStamp();
    if (timeStamp == before) ++timeStamp;
}

// "TXVA": the text with its NUL; a channel without text writes no chunk.
bool Kox_TextChannel::SaveChannel(ZorFileSaver& saver) {
    if (!Zor_Channel::SaveChannel(saver)) return false;
    if (text == nullptr) return true;
    return saver.SaveText("TXVA", text);
}

bool Kox_TextChannel::LoadChannel(ZorChunkReader& reader, Zor_ChannelGroup* group) {
    if (!Zor_Channel::LoadChannel(reader, group)) return false;
    std::vector<char> buffer(maxTextLength + 1, 0);
    if (reader.ReadText("TXVA", buffer.data(), maxTextLength)) SetText(buffer.data());
    return true;
}

KOX_PLUGIN(Kox_TextChannel, "Text", KOX_TEXT_CHANNEL_GUID, KOX_TEXT_CHANNEL_GUID);

