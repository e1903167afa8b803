/*
 * Turns the argument list into Options in one pass from left to right, and holds the texts for
 * usage and load results. Options that take a value consume the following argument, and numbers go
 * through ParseLong before their range is checked. Everything is gathered in a local Options that
 * is copied out only at the end, so after a failure the caller's Options are unchanged and error
 * says why.
 */
#include "player_options.h"

#include <cerrno>
#include <cstdlib>

namespace tessark::player {

namespace {
// Accepts a number only if it fills the whole text: "12x" stops at the x and fails, and an
// overflow fails through errno. Empty text is refused first, because strtol would leave end on the
// terminator and the result would pass as 0.
bool ParseLong(const std::string& text, long* out) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0') return false;
    *out = v;
    return true;
}
}  // namespace

bool ParseOptions(const std::vector<std::string>& args, Options* out, std::string* error) {
    Options o;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Moves i on to the value, so the loop does not see it as an option. The next argument is
        // taken even if it starts with a dash: "--frames -1" gets as far as the range check and is
        // refused there.
        auto value = [&](std::string* v) {
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                *error = a + " needs a value";
                return false;
            }
            *v = args[++i];
            return true;
        };
        std::string v;
        if (a == "--help" || a == "-h") {
            // Parsing goes on, so a bad argument after --help is still an error.
            o.help = true;
        } else if (a == "--headless") {
            o.headless = true;
            o.headlessGiven = true;
        } else if (a == "--yes") {
            o.yes = true;
        } else if (a == "--frames") {
            long n = 0;
            if (!value(&v)) return false;
            if (!ParseLong(v, &n) || n < 0) {
                *error = "--frames needs a count of 0 or more, not \"" + v + "\"";
                return false;
            }
            o.frames = n;
        } else if (a == "--frame-time") {
            long ms = 0;
            if (!value(&v)) return false;
            if (!ParseLong(v, &ms) || ms < 1 || ms > 10000) {
                *error = "--frame-time needs milliseconds from 1 to 10000, not \"" + v + "\"";
                return false;
            }
            o.frameTime = ms;
        } else if (a == "--size") {
            if (!value(&v)) return false;
            // Splits at the first x: "800x600" gives "800" and "600". "800x" leaves an empty
            // height and "8x6x4" leaves "6x4"; ParseLong refuses both. The upper limit keeps the
            // casts to int below in range.
            size_t x = v.find('x');
            long w = 0, h = 0;
            if (x == std::string::npos || !ParseLong(v.substr(0, x), &w) ||
                !ParseLong(v.substr(x + 1), &h) || w < 1 || h < 1 || w > 8192 || h > 8192) {
                *error = "--size needs WIDTHxHEIGHT (1 to 8192), not \"" + v + "\"";
                return false;
            }
            o.width = (int)w;
            o.height = (int)h;
        } else if (a == "--install-dir") {
            if (!value(&o.installDir)) return false;
        } else if (a == "--registry-key") {
            if (!value(&o.registryKey)) return false;
        } else if (a == "--screenshot") {
            if (!value(&o.screenshot)) return false;
        } else if (!a.empty() && a[0] == '-') {
            *error = "unknown option " + a;
            return false;
        } else if (o.project.empty()) {
            o.project = a;
        } else {
            *error = "more than one project given: " + a;
            return false;
        }
    }
    *out = o;
    return true;
}

// The defaults are plain text here and must be kept in step with Options, such as 640x480.
const char* UsageText() {
    return "usage: tessark-player [PROJECT.tsk] [--frames N] [--headless] [--size WxH]\n"
           "                      [--install-dir DIR] [--registry-key KEY] [--yes]\n"
           "                      [--screenshot FILE.png] [--frame-time MS]\n"
           "  PROJECT.tsk       project to run (default: the installation's demo project)\n"
           "  --frames N        stop after N frames (headless default: 1)\n"
           "  --headless        draw off-screen (default when no display is available)\n"
           "  --size WxH        window size (default 640x480)\n"
           "  --install-dir DIR installation directory (default: above the player's bin/)\n"
           "  --registry-key K  settings key under the current user\n"
           "  --yes             agree to install the components a project carries\n"
           "  --screenshot F    write the last frame as PNG\n"
           "  --frame-time MS   the clock moves MS milliseconds per frame, whatever a frame\n"
           "                    takes: the same frames on every run (default: the real clock)\n";
}

// main also prints this in its summary line, so success needs a text as well.
const char* LoadResultText(int result) {
    switch (result) {
        case 0: return "loaded";
        case 1: return "no readable project file";
        case 2: return "engine too old or a carried component could not be installed";
        case 3: return "no project file given";
        case 4: return "no start group could be loaded";
        default: return "unknown result";
    }
}

}  // namespace tessark::player
