// Fuzz inputs run through the engine on a real installation: a group file, a project file and a
// channel list. Shared by the libFuzzer targets and the test that replays the seeds and the
// kept inputs in every build.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tessark::fuzz {

// Each starts its engine on first use and keeps it for the life of the process.
void RunGroupFile(const uint8_t* data, size_t size);
void RunProjectFile(const uint8_t* data, size_t size);
void RunChannelList(const uint8_t* data, size_t size);

// Seed inputs of each kind, named, made by the engine from the installation's own files.
std::vector<std::pair<std::string, std::string>> GroupSeeds();
std::vector<std::pair<std::string, std::string>> ProjectSeeds();
std::vector<std::pair<std::string, std::string>> ChannelListSeeds();

}  // namespace tessark::fuzz
