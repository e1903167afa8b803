// Writes the fuzz seed corpus: the built-in seeds and the kept regression inputs (hex text).
#include "chunk_fuzz_body.h"

#include <cstdio>
#include <fstream>
#include <sstream>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR [INPUT.hex ...]\n", argv[0]);
        return 2;
    }
    std::string dir = argv[1];
    auto write = [&](const std::string& name, const std::string& bytes) {
        std::ofstream out(dir + "/" + name, std::ios::binary);
        out << bytes;
        // A directory that does not exist leaves the stream failed, so this returns false and the
        // program ends with code 1.
        return static_cast<bool>(out);
    };
    for (const auto& [name, bytes] : tessark::chunkio::fuzz::SeedInputs())
        if (!write(name, bytes)) return 1;
    for (int i = 2; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        std::string bytes;
        // An unopened file fails here. An empty one marks only the text stream as failed, so it is
        // accepted as an input of no bytes.
        if (!in || !tessark::chunkio::fuzz::DecodeHex(text.str(), &bytes)) {
            std::fprintf(stderr, "cannot read %s\n", argv[i]);
            return 1;
        }
        // Named by place on the command line: argv[2] becomes kept-1.
        if (!write("kept-" + std::to_string(i - 1), bytes)) return 1;
    }
    return 0;
}
