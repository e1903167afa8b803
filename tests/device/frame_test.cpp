// One frame through the engine: a group whose start channel is the test line render channel;
// the presented frame is compared with the picture the line should make.
#include "DeviceTestSession.h"
#include "FrameCompare.h"

#include <Zor_ChannelGroup.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

using namespace devicetest;

using namespace linepicture;

// Runs one line render channel through a single EngineLoop and checks the presented frame against
// a reference drawn with the device channel's projection matrix. Start channel and start group
// have to be set before the loop, as they select what it calls.
TEST(FrameTest, OneFrameThroughTheEngineShowsTheLine) {
    if (!Session::HasDirectoryLister()) GTEST_SKIP() << "no directory lister plug-in";
    Session session;
    EngineInterface* engine = session.Engine();
    Zor_ChannelGroup* group = engine->CreateNewGroup("Frame", false, 0);
    ASSERT_NE(group, nullptr);
    Zor_Channel* render = engine->InitChannelFromType(testline::kTypeGuid, group, false);
    ASSERT_NE(render, nullptr);
    group->SetStartChannel(render->GetChannelIDIndexNr());
    engine->GetEngineInterfaceExt()->SetStartGroup(group->GetGroupIndex());
    session.Control()->EngineLoop();

    tessark::platform::Frame frame;
    ASSERT_TRUE(tessark::platform::GetLastPresentedFrame(session.Window(), &frame));
    ASSERT_EQ(frame.width, Session::kWidth);
    ASSERT_EQ(frame.height, Session::kHeight);

    Kox_DX8_DirectGraphicsChannel* dg = session.UniqueDeviceChannel();
    const tessark::platform::Frame reference = ReferenceFrame(dg->GetProjectionMatrix(), Session::kWidth, Session::kHeight);
    const int linePixels = CountColour(reference, testline::kLine);
    // Guards the later bound: a reference with almost no line pixels would ask next to nothing of
    // the frame.
    EXPECT_GT(linePixels, 20);
    EXPECT_LE(Mismatches(frame, reference), 2);
    EXPECT_GE(CountColour(frame, testline::kLine), linePixels * 2 / 3);
    // Failed EXPECTs don't end the test, so the picture is still written when the comparison
    // fails.
    if (const char* out = std::getenv("TESSARK_FRAME_OUT")) tessark::platform::WritePng(out, frame);
}
