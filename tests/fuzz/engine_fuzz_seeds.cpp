// Writes the seed corpora of the engine's and the texture fuzz targets: OUTPUT_DIR/group,
// /project, /list and /texture.
#include "engine_fuzz_body.h"
#include "texture_fuzz_body.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

// Exits with 2 when the directory argument is missing, 1 when a kind has no seeds or a write
// fails, and 0 otherwise.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
        return 2;
    }
    namespace fs = std::filesystem;
    // All four sets are made, in this order, before the first directory is created.
    const struct {
        const char* kind;
        std::vector<std::pair<std::string, std::string>> seeds;
    } corpora[] = {
        {"group", tessark::fuzz::GroupSeeds()},
        {"project", tessark::fuzz::ProjectSeeds()},
        {"list", tessark::fuzz::ChannelListSeeds()},
        {"texture", tessark::fuzz::TextureSeeds()},
    };
    for (const auto& corpus : corpora) {
        const fs::path dir = fs::path(argv[1]) / corpus.kind;
        fs::create_directories(dir);
        // An empty set counts as a failure; the kinds written before it stay on disk.
        if (corpus.seeds.empty()) {
            std::fprintf(stderr, "no %s seeds\n", corpus.kind);
            return 1;
        }
        for (const auto& [name, bytes] : corpus.seeds) {
            // Binary mode keeps the bytes exact, and a file of the same name is overwritten.
            std::ofstream out(dir / name, std::ios::binary);
            out << bytes;
            if (!out) return 1;
        }
    }
    return 0;
}
