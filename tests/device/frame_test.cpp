// One frame through the engine: a group whose start channel is the test line render channel;
// the presented frame is compared with the picture the line should make.
#include "DeviceTestSession.h"
#include "testrender/TestLineRender.h"

#include <Zor_ChannelGroup.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

using namespace devicetest;

namespace {

// The expected picture: the background, and the line's pixels along the projected segment.
tessark::platform::Frame ReferenceFrame(const D3DXMATRIX& projection) {
    tessark::platform::Frame frame;
    frame.width = Session::kWidth;
    frame.height = Session::kHeight;
    frame.pixels.assign((size_t)frame.width * frame.height, testline::kBackground);
    auto project = [&](const float* p, float* sx, float* sy) {
        const float x = p[0] * projection._11 / p[2];
        const float y = p[1] * projection._22 / p[2];
        *sx = (x + 1.0f) * 0.5f * (float)frame.width;
        *sy = (1.0f - y) * 0.5f * (float)frame.height;
    };
    float x0, y0, x1, y1;
    project(testline::kFrom, &x0, &y0);
    project(testline::kTo, &x1, &y1);
    const int steps = 4 * (int)std::ceil(std::fmax(std::fabs(x1 - x0), std::fabs(y1 - y0)));
    for (int i = 0; i <= steps; ++i) {
        const float t = (float)i / (float)steps;
        const int x = (int)std::floor(x0 + (x1 - x0) * t);
        const int y = (int)std::floor(y0 + (y1 - y0) * t);
        if (x >= 0 && x < frame.width && y >= 0 && y < frame.height)
            frame.pixels[(size_t)y * frame.width + x] = testline::kLine;
    }
    return frame;
}

bool Near(uint32_t a, uint32_t b, int tolerance) {
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs((int)((a >> shift) & 0xFF) - (int)((b >> shift) & 0xFF)) > tolerance) return false;
    return true;
}

// A pixel matches when the reference has its colour within one pixel of it: rasterisation may
// step the line a pixel aside of the sampled segment.
int Mismatches(const tessark::platform::Frame& actual, const tessark::platform::Frame& reference) {
    int mismatches = 0;
    for (int y = 0; y < actual.height; ++y)
        for (int x = 0; x < actual.width; ++x) {
            const uint32_t pixel = actual.pixels[(size_t)y * actual.width + x];
            bool found = false;
            for (int dy = -1; dy <= 1 && !found; ++dy)
                for (int dx = -1; dx <= 1 && !found; ++dx) {
                    const int rx = x + dx, ry = y + dy;
                    if (rx < 0 || ry < 0 || rx >= reference.width || ry >= reference.height) continue;
                    found = Near(pixel, reference.pixels[(size_t)ry * reference.width + rx], 8);
                }
            if (!found) ++mismatches;
        }
    return mismatches;
}

int CountColour(const tessark::platform::Frame& frame, uint32_t colour) {
    int count = 0;
    for (uint32_t pixel : frame.pixels)
        if (Near(pixel, colour, 8)) ++count;
    return count;
}

}  // namespace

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
    const tessark::platform::Frame reference = ReferenceFrame(dg->GetProjectionMatrix());
    const int linePixels = CountColour(reference, testline::kLine);
    EXPECT_GT(linePixels, 20);
    EXPECT_LE(Mismatches(frame, reference), 2);
    EXPECT_GE(CountColour(frame, testline::kLine), linePixels * 2 / 3);
    if (const char* out = std::getenv("TESSARK_FRAME_OUT")) tessark::platform::WritePng(out, frame);
}
