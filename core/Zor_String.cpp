/*
 * Holds one heap-allocated, zero-terminated text, with a null pointer when there is none.
 * SetString and AddString build the new buffer before deleting the old one and limit what they
 * copy by maxLength, while SetMaxCars and the case changes edit the buffer in place. MakeFULLName
 * works on the caller's path and leaves the held text alone.
 */
#include "Zor_String.h"

#include <cctype>
#include <cstring>

namespace {
char* CopyText(const char* text, size_t length) {
    char* copy = new char[length + 1];
    std::memcpy(copy, text, length);
    copy[length] = 0;
    return copy;
}
}  // namespace

Zor_String::Zor_String() : text(nullptr) {}

Zor_String::Zor_String(const Zor_String& other) : text(nullptr) { SetString(other.text); }

Zor_String& Zor_String::operator=(const Zor_String& other) {
    if (this != &other) SetString(other.text);
    return *this;
}

Zor_String::~Zor_String() { delete[] text; }

void Zor_String::SetString(const char* newText) {
    // The new text may be part of the old one.
    char* copy = newText ? CopyText(newText, strnlen(newText, maxLength)) : nullptr;
    delete[] text;
    text = copy;
}

void Zor_String::AddString(const char* more) {
    if (!more) return;
    if (!text) {
        SetString(more);
        return;
    }
    size_t have = std::strlen(text);
    size_t room = have >= (size_t)maxLength ? 0 : (size_t)maxLength - have;
    // Reads no more of the new text than still fits; at the limit nothing is appended.
    size_t add = strnlen(more, room);
    char* joined = new char[have + add + 1];
    std::memcpy(joined, text, have);
    std::memcpy(joined + have, more, add);
    joined[have + add] = 0;
    delete[] text;
    text = joined;
}

void Zor_String::SetMaxCars(int maximum) {
    if (!text || maximum < 1) return;
    if (std::strlen(text) > (size_t)maximum) text[maximum] = 0;
}

char* Zor_String::MakeFULLName(char* path) {
    if (!path) return path;
    size_t length = strnlen(path, 259);
    for (size_t i = length; i-- > 1;) {
        if (path[i] == '\\' || path[i] == '/') {
            // For "a/bc", length is 4 and i is 1: three bytes move and "bc" remains. The
            // terminator is written separately because a path cut at 259 has none at that point.
            std::memmove(path, path + i + 1, length - i);
            path[length - i - 1] = 0;
            return path;
        }
    }
    return path;
}

void Zor_String::StrLwr() {
    if (!text) return;
    // tolower is undefined for negative values other than EOF, hence the cast to unsigned char.
    for (char* p = text; *p; ++p) *p = (char)std::tolower((unsigned char)*p);
}

void Zor_String::StrUpr() {
    if (!text) return;
    for (char* p = text; *p; ++p) *p = (char)std::toupper((unsigned char)*p);
}
