// The player as a user runs it, headless, on a project whose start channel is the test line
// render channel: the screenshot it writes is compared with the picture the line should make.
#include "DeviceTestSession.h"
#include "FrameCompare.h"
#include "PlayerRun.h"

#include <Zor_ChannelGroup.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using namespace devicetest;
using tessark::test::Execute;
using tessark::test::Outcome;
using tessark::test::Quote;
using tessark::test::ReadPng;

namespace {

// Saves a project whose start channel is the line render channel, packs it, runs the player on the
// package and compares the screenshot with a reference picture. The steps depend on each other in
// that order, so each result is asserted before the next step uses it. The session in this process
// writes the group file and later supplies the projection matrix, while the player gets the
// session's root as its install directory. ReadText adds the error log to a failure message and
// gives an empty string if the file can't be opened.
std::string ReadText(const fs::path& path) {
    std::string text;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        std::array<char, 512> buffer;
        while (size_t n = fread(buffer.data(), 1, buffer.size(), f)) text.append(buffer.data(), n);
        std::fclose(f);
    }
    return text;
}

}  // namespace

TEST(PlayerFrameTest, ScreenshotOfTheLineProject) {
    if (!Session::HasDirectoryLister()) GTEST_SKIP() << "no directory lister plug-in";
    Session session;
    const fs::path dir = fs::path(session.Root()) / "project";
    fs::create_directories(dir);
    {
        // The inner scope destroys this group before the packer runs. The render channel is the
        // first one added, so start channel 0 means it.
        Zor_ChannelGroup group(session.Engine());
        Zor_Channel* render = session.Engine()->InitChannelFromType(testline::kTypeGuid, nullptr, false);
        ASSERT_NE(render, nullptr);
        group.AddChannel(render);
        group.SetStartChannel(0);
        ASSERT_TRUE(group.SaveChannelGroup((dir / "line.cgr").c_str()));
    }
    const fs::path bin = fs::path(PLAYER_BIN_DIR);
    Outcome pack = Execute(Quote(bin / "tessark-pack") + " --out " + Quote(dir / "line.tsk") +
                           " --start-group line.cgr --engine-version 100005");
    ASSERT_EQ(pack.status, 0) << pack.output;

    const fs::path shot = dir / "shot.png";
    // Set in this process because the player inherits the environment; the final 1 replaces a
    // value that is already there.
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    Outcome run = Execute(Quote(bin / "tessark-player") + " " + Quote(dir / "line.tsk") +
                          " --install-dir " + Quote(session.Root()) + " --headless --frames 1 --size " +
                          std::to_string(Session::kWidth) + "x" + std::to_string(Session::kHeight) +
                          " --screenshot " + Quote(shot));
    ASSERT_EQ(run.status, 0) << run.output << ReadText(fs::path(session.Root()) / "error.log");
    EXPECT_NE(run.output.find("project: loaded (0)"), std::string::npos) << run.output;

    tessark::platform::Frame frame;
    ASSERT_TRUE(ReadPng(shot, &frame));
    ASSERT_EQ(frame.width, Session::kWidth);
    ASSERT_EQ(frame.height, Session::kHeight);
    Kox_DX8_DirectGraphicsChannel* dg = session.UniqueDeviceChannel();
    const tessark::platform::Frame reference =
        linepicture::ReferenceFrame(dg->GetProjectionMatrix(), Session::kWidth, Session::kHeight);
    const int linePixels = linepicture::CountColour(reference, testline::kLine);
    EXPECT_LE(linepicture::Mismatches(frame, reference), 2);
    EXPECT_GE(linepicture::CountColour(frame, testline::kLine), linePixels * 2 / 3);
}
