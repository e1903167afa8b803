// Command line of the player.
#pragma once

#include <string>
#include <vector>

namespace tessark::player {

struct Options {
    std::string project;      // empty: the installation's demo project
    long frames = -1;         // -1: run until the window closes (headless default: 1)
    bool headless = false;
    bool headlessGiven = false;
    int width = 640, height = 480;
    std::string installDir;   // empty: the directory above the player's bin/
    std::string registryKey = "Software\\Tessark\\Player";
    bool yes = false;         // agree to install prompts
    std::string screenshot;   // PNG of the last frame
    long frameTime = 0;       // > 0: the clock moves this many milliseconds per frame
    bool help = false;
};

// Parses argv[1..]; on a bad argument returns false and sets error.
bool ParseOptions(const std::vector<std::string>& args, Options* out, std::string* error);
const char* UsageText();
// LoadProject's result in words.
const char* LoadResultText(int result);

}  // namespace tessark::player
