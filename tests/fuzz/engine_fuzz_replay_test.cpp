// The engine's and the texture fuzz bodies on their seeds, on cut and changed copies of them, and on the inputs
// kept from earlier fuzzing: in every build, not only where the fuzzers run.
#include "chunk_fuzz_body.h"
#include "engine_fuzz_body.h"
#include "texture_fuzz_body.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

namespace fs = std::filesystem;

namespace {

using Seeds = std::vector<std::pair<std::string, std::string>>;
using Body = void (*)(const uint8_t*, size_t);

void Feed(Body body, const std::string& bytes) {
    body(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

struct Kind {
    const char* name;
    std::function<Seeds()> seeds;
    Body body;
    size_t steps;  // places each seed is cut and changed at
};

const Kind kinds[] = {
    {"group", tessark::fuzz::GroupSeeds, tessark::fuzz::RunGroupFile, 48},
    {"project", tessark::fuzz::ProjectSeeds, tessark::fuzz::RunProjectFile, 48},
    {"list", tessark::fuzz::ChannelListSeeds, tessark::fuzz::RunChannelList, 48},
    {"texture", tessark::fuzz::TextureSeeds, tessark::fuzz::RunTextureFromMemory, 4},  // many seeds, big textures
};

}  // namespace

TEST(EngineFuzzReplay, SeedsCutAndChangedCopiesAndKeptInputs) {
    for (const Kind& kind : kinds) {
        Seeds seeds = kind.seeds();
        ASSERT_FALSE(seeds.empty()) << kind.name;
        for (const auto& [name, bytes] : seeds) {
            SCOPED_TRACE(std::string(kind.name) + " " + name);
            Feed(kind.body, bytes);
            // Cut at a spread of places, and with one byte changed at a spread of places.
            for (size_t k = 1; k < kind.steps; ++k) {
                const size_t at = bytes.size() * k / kind.steps;
                Feed(kind.body, bytes.substr(0, at));
                std::string changed = bytes;
                if (at < changed.size()) changed[at] = char(changed[at] ^ 0xA5);
                Feed(kind.body, changed);
            }
        }
        const fs::path kept = fs::path(ENGINE_FUZZ_KEPT_DIR) / kind.name;
        if (!fs::is_directory(kept)) continue;
        for (const fs::directory_entry& e : fs::directory_iterator(kept)) {
            if (e.path().extension() != ".hex") continue;
            std::ifstream in(e.path());
            std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), bytes;
            ASSERT_TRUE(tessark::chunkio::fuzz::DecodeHex(text, &bytes)) << e.path();
            SCOPED_TRACE(e.path().string());
            Feed(kind.body, bytes);
        }
    }
}
