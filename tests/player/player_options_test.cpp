/*
 * Checks the player's command-line parser with a full argument list, an empty one and a table of
 * lists it must refuse, then the wording of load results. Each parse starts from a fresh Options
 * and error string, so no case leans on another.
 */
#include <gtest/gtest.h>

#include "player_options.h"

using tessark::player::Options;
using tessark::player::ParseOptions;

namespace {
// The list holds no program name; its first element is already an argument. Taking it by value
// lets the tests pass braced lists.
bool Parse(std::vector<std::string> args, Options* o, std::string* err) {
    return ParseOptions(args, o, err);
}
}  // namespace

TEST(PlayerOptions, AcceptsEveryOption) {
    Options o;
    std::string err;
    ASSERT_TRUE(Parse({"game.tsk", "--frames", "12", "--headless", "--size", "800x600",
                       "--install-dir", "/opt/t", "--registry-key", "K\\Sub", "--yes",
                       "--screenshot", "out.png", "--frame-time", "40"},
                      &o, &err))
        << err;
    EXPECT_EQ(o.project, "game.tsk");
    EXPECT_EQ(o.frames, 12);
    EXPECT_TRUE(o.headless);
    EXPECT_EQ(o.width, 800);
    EXPECT_EQ(o.height, 600);
    EXPECT_EQ(o.installDir, "/opt/t");
    EXPECT_EQ(o.registryKey, "K\\Sub");
    EXPECT_TRUE(o.yes);
    EXPECT_EQ(o.screenshot, "out.png");
    EXPECT_EQ(o.frameTime, 40);
}

TEST(PlayerOptions, Defaults) {
    Options o;
    std::string err;
    ASSERT_TRUE(Parse({}, &o, &err));
    EXPECT_TRUE(o.project.empty());
    // -1 stands for no frame count given. It cannot be typed: "--frames -1" is among the refused
    // lists below.
    EXPECT_EQ(o.frames, -1);
    EXPECT_FALSE(o.headlessGiven);
    EXPECT_EQ(o.width, 640);
    EXPECT_EQ(o.height, 480);
    EXPECT_FALSE(o.yes);
    EXPECT_EQ(o.frameTime, 0);
}

TEST(PlayerOptions, RefusesBadArguments) {
    const std::vector<std::vector<std::string>> bad = {
        {"--frames"},         {"--frames", "-1"},  {"--frames", "3x"},   {"--size", "800"},
        {"--size", "0x10"},   {"--size", "9000x10"}, {"--bogus"},         {"a.tsk", "b.tsk"},
        {"--install-dir"},    {"--frame-time"},    {"--frame-time", "0"}, {"--frame-time", "10001"},
        {"--frame-time", "2.5"},  {"--screenshot", ""}, {"--registry-key", ""}, {"--install-dir", ""},
    };
    for (const auto& args : bad) {
        Options o;
        std::string err;
        // The label is only the first word, so the rows starting with --frame-time look alike in a
        // failure message.
        EXPECT_FALSE(Parse(args, &o, &err)) << args[0];
        EXPECT_FALSE(err.empty());
    }
}

TEST(PlayerOptions, ResultWords) {
    EXPECT_STREQ(tessark::player::LoadResultText(0), "loaded");
    EXPECT_STREQ(tessark::player::LoadResultText(4), "no start group could be loaded");
    // A number without a wording of its own must still give a printable text.
    EXPECT_STREQ(tessark::player::LoadResultText(99), "unknown result");
}
