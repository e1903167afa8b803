// Messages of the engine, the readers and the loader as the host programs print them: one line
// each on stderr, behind the program's name.
#pragma once

#include <cstdio>
#include <string>

namespace tessark::host {

// A message on one line: line breaks become spaces, runs of spaces one space.
inline std::string OneLine(const char* text) {
    std::string out;
    for (const char* p = text ? text : ""; *p; ++p) {
        char c = (*p == '\n' || *p == '\r') ? ' ' : *p;
        if (!(c == ' ' && !out.empty() && out.back() == ' ')) out += c;
    }
    return out;
}

// One debug-output text as "<program>: <text>", nothing for an empty one.
inline void PrintDebugLine(const char* program, const char* text) {
    std::string line = OneLine(text);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    if (!line.empty()) std::fprintf(stderr, "%s: %s\n", program, line.c_str());
}

}  // namespace tessark::host
