// The built installation as it lies on disk.
#include "ElfImage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace {
// Binary mode keeps the ELF image byte for byte, and a file that can't be opened yields an empty
// string.
std::string Bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
}  // namespace

TEST(Installation, PlugInsFindTheirLibrariesOnlyRelativeToThemselves) {
    const fs::path channels = fs::path(TESSARK_TEST_INSTALL_DIR) / "channels";
    int checked = 0;
    for (const fs::directory_entry& e : fs::directory_iterator(channels)) {
        if (e.path().extension() != ".so") continue;
        std::string bytes = Bytes(e.path());
        tessark::elf::Image image;
        std::string why;
        // Stops at the first unreadable image, because the runpath checks below need a filled one.
        ASSERT_TRUE(tessark::elf::Read(bytes.data(), bytes.size(), &image, &why)) << e.path() << ": " << why;
        EXPECT_FALSE(image.runpath.empty()) << e.path();
        // Searching with rfind from position 0 is a prefix test: "$ORIGIN/../lib" passes,
        // "/usr/lib" fails.
        for (const std::string& entry : image.runpath)
            EXPECT_EQ(entry.rfind("$ORIGIN", 0), 0u) << e.path() << " searches " << entry;
        ++checked;
    }
    // Without this, a directory holding no .so would pass with nothing checked.
    EXPECT_GT(checked, 0);
}
