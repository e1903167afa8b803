/*
 * Drives the platform hooks and checks that the Win32 calls report the same state: windows,
 * desktop size, cursor, keys and presented frames. Hooks create, activate, resize and destroy
 * windows or set input, and calls such as GetActiveWindow, GetClientRect and GetAsyncKeyState must
 * then show the change. Much of this state belongs to the process, so the tests destroy their
 * windows, release their keys and restore the desktop size. The presenting tests pass frames in,
 * with Record noting what a handler sees, and read back the last frame kept for the window.
 */
#include <platform_hooks.h>
#include <tessark_test_support.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <png.h>

#include <cstring>
#include <vector>

namespace tp = tessark::platform;

TEST(Windows, TableOfPlatformWindows) {
    HWND w = tp::CreatePlatformWindow("Tessark Editor", 640, 480);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(IsWindow(w));
    EXPECT_EQ(GetActiveWindow(), w);  // a new window becomes active
    EXPECT_EQ(GetFocus(), w);
    EXPECT_EQ(GetForegroundWindow(), w);
    char name[64];
    // The result is the length without the terminator, 14 for this name.
    EXPECT_EQ(GetClassNameA(w, name, sizeof(name)), 14);
    EXPECT_STREQ(name, "Tessark Editor");
    // The size does count the terminator, so 5 leaves room for 4 characters.
    EXPECT_EQ(GetClassNameA(w, name, 5), 4);
    EXPECT_STREQ(name, "Tess");

    RECT r;
    ASSERT_TRUE(GetClientRect(w, &r));
    // A client rectangle starts at 0,0, so right and bottom are the width and height.
    EXPECT_EQ(r.right, 640);
    EXPECT_EQ(r.bottom, 480);
    ASSERT_TRUE(SetWindowPos(w, HWND_TOPMOST, 100, 50, 800, 600, SWP_SHOWWINDOW));
    ASSERT_TRUE(GetWindowRect(w, &r));
    EXPECT_EQ(r.left, 100);
    EXPECT_EQ(r.top, 50);
    // A window rectangle is in screen coordinates: 100 + 800 = 900, and below 50 + 600 = 650.
    EXPECT_EQ(r.right, 900);
    EXPECT_EQ(r.bottom, 650);
    EXPECT_TRUE(GetWindowLongA(w, GWL_EXSTYLE) & WS_EX_TOPMOST);
    // SWP_NOMOVE makes the two zeros ignored, so left stays 100 and right becomes 100 + 320 = 420.
    // SWP_NOZORDER does the same for the null window.
    SetWindowPos(w, nullptr, 0, 0, 320, 200, SWP_NOMOVE | SWP_NOZORDER);
    GetWindowRect(w, &r);
    EXPECT_EQ(r.left, 100);
    EXPECT_EQ(r.right, 420);

    POINT p{150, 70};
    ASSERT_TRUE(ScreenToClient(w, &p));
    // The window's origin is subtracted: 150 - 100 = 50 and 70 - 50 = 20.
    EXPECT_EQ(p.x, 50);
    EXPECT_EQ(p.y, 20);
    ClientToScreen(w, &p);
    EXPECT_EQ(p.x, 150);

    LONG old = SetWindowLongA(w, GWL_STYLE, WS_OVERLAPPEDWINDOW);
    EXPECT_TRUE(old & WS_VISIBLE);
    // The new style replaces the old one whole, so WS_VISIBLE is gone as well.
    EXPECT_EQ(GetWindowLongA(w, GWL_STYLE), (LONG)WS_OVERLAPPEDWINDOW);

    HWND other = tp::CreatePlatformWindow("Other", 10, 10);
    EXPECT_EQ(GetActiveWindow(), other);
    tp::SetPlatformActiveWindow(w);
    EXPECT_EQ(GetFocus(), w);
    tp::DestroyPlatformWindow(w);
    EXPECT_FALSE(IsWindow(w));
    // The other window still exists but does not take over; activation moves only when something
    // asks for it.
    EXPECT_EQ(GetActiveWindow(), nullptr);
    // Another program is in front: nothing of ours has the focus.
    EXPECT_EQ(GetFocus(), nullptr);
    EXPECT_EQ(GetForegroundWindow(), GetDesktopWindow());
    EXPECT_FALSE(GetClientRect(w, &r));
    // The error is read straight after the failing call, before another call can overwrite it.
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_WINDOW_HANDLE);
    tp::DestroyPlatformWindow(other);
}

TEST(Windows, DesktopAndMetrics) {
    HWND desktop = GetDesktopWindow();
    ASSERT_TRUE(IsWindow(desktop));
    RECT r;
    GetWindowRect(desktop, &r);
    EXPECT_EQ(r.right, 1920);
    EXPECT_EQ(r.bottom, 1080);
    // Resizing the desktop window is how a test changes the screen size that GetSystemMetrics
    // reports.
    tp::SetPlatformWindowSize(desktop, 1280, 720);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1280);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 720);
    tp::SetPlatformWindowSize(desktop, 1920, 1080);
}

TEST(Windows, CursorAndKeys) {
    EXPECT_EQ(LoadCursorA(nullptr, IDC_ARROW), LoadCursorA(nullptr, IDC_ARROW));
    EXPECT_NE(LoadCursorA(nullptr, IDC_ARROW), LoadCursorA(nullptr, IDC_WAIT));
    HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
    HCURSOR before = SetCursor(arrow);
    // SetCursor returns the cursor it replaces, so this both checks that result and puts the
    // earlier cursor back.
    EXPECT_EQ(SetCursor(before), arrow);
    // ShowCursor returns the count after the change. Adding one and taking one away leaves the
    // count as it was before the test.
    int base = ShowCursor(TRUE);
    EXPECT_EQ(ShowCursor(FALSE), base - 1);
    EXPECT_EQ(tp::GetPlatformCursorShowCount(), base - 1);
    tp::SetPlatformCursorPos(12, 34);
    POINT p;
    GetCursorPos(&p);
    EXPECT_EQ(p.x, 12);
    EXPECT_EQ(p.y, 34);

    HKL layout = GetKeyboardLayout(0);
    // Each pair is checked in both directions, so only keys whose scan code leads back to the same
    // virtual key belong here.
    struct Case {
        UINT vk, scan;
    } pairs[] = {{'A', 0x1E}, {VK_ESCAPE, 0x01}, {VK_SPACE, 0x39}, {VK_RETURN, 0x1C}, {VK_LEFT, 0x4B},
                 {VK_F1, 0x3B}, {VK_F12, 0x58}, {'0', 0x0B}, {VK_SHIFT, 0x2A}};
    for (const Case& c : pairs) {
        EXPECT_EQ(MapVirtualKeyExA(c.vk, MAPVK_VK_TO_VSC, layout), c.scan) << c.vk;
        EXPECT_EQ(MapVirtualKeyExA(c.scan, MAPVK_VSC_TO_VK, layout), c.vk) << c.scan;
    }
    // Scan code 0x36 is the right shift key. The plain mapping gives the shift key without its
    // side, and the EX mapping keeps the side.
    EXPECT_EQ(MapVirtualKeyExA(0x36, MAPVK_VSC_TO_VK, layout), (UINT)VK_SHIFT);
    EXPECT_EQ(MapVirtualKeyExA(0x36, MAPVK_VSC_TO_VK_EX, layout), (UINT)VK_RSHIFT);
    // The numeric 4 shares scan code 0x4B with the left arrow. It is tested one way only, since
    // the way back gives VK_LEFT.
    EXPECT_EQ(MapVirtualKeyExA(VK_NUMPAD4, MAPVK_VK_TO_VSC, layout), 0x4Bu);
    EXPECT_EQ(MapVirtualKeyExA('Q', MAPVK_VK_TO_CHAR, layout), (UINT)'Q');
    EXPECT_EQ(MapVirtualKeyExA(VK_OEM_COMMA, MAPVK_VK_TO_CHAR, layout), (UINT)',');

    EXPECT_EQ(GetAsyncKeyState('W'), 0);
    tp::SetKeyState('W', true);
    // The result is a signed short, and the cast keeps the top bit from making it negative. That
    // bit means the key is down; the lowest means it was pressed since the last query, and reading
    // clears it, hence 0x8000 next.
    EXPECT_EQ((unsigned short)GetAsyncKeyState('W'), 0x8001u);
    EXPECT_EQ((unsigned short)GetAsyncKeyState('W'), 0x8000u);
    tp::SetKeyState('W', false);
    EXPECT_EQ(GetAsyncKeyState('W'), 0);
    tp::SetKeyState(VK_RSHIFT, true);
    // Holding either side's key must also count as the plain shift key.
    EXPECT_TRUE(GetAsyncKeyState(VK_SHIFT) & 0x8000);
    tp::SetKeyState(VK_RSHIFT, false);
    // Virtual key codes end below 256, so 1000 is out of range and reads as not pressed.
    EXPECT_EQ(GetAsyncKeyState(1000), 0);
}

namespace {
struct Presented {
    int calls = 0;
    int width = 0;
    uint32_t first = 0;
};
// The values are copied out during the call, so no pointer to the pixels is kept.
void Record(void* user, HWND, const uint32_t* pixels, int width, int, int) {
    auto* s = static_cast<Presented*>(user);
    ++s->calls;
    s->width = width;
    s->first = pixels[0];
}
}  // namespace

TEST(Windows, WholeFramesAreKeptWithoutACopyUnlessAHandlerReadsThem) {
    HWND w = tp::CreatePlatformWindow("Off", 2, 2);
    std::vector<uint32_t> frame = {1, 2, 3, 4}, again = {5, 6, 7, 8, 9};
    // The address identifies the buffer later, wherever it has moved to.
    const uint32_t* storage = frame.data();
    tp::PresentFrameToWindow(w, &frame, 2, 2);
    tp::Frame last;
    ASSERT_TRUE(tp::GetLastPresentedFrame(w, &last));
    EXPECT_EQ(last.pixels, (std::vector<uint32_t>{1, 2, 3, 4}));
    // A larger buffer gives its first width * height pixels; the caller gets the old frame back.
    tp::PresentFrameToWindow(w, &again, 2, 2);
    // The caller now holds the first frame's buffer, which shows that the two were exchanged and
    // not copied.
    EXPECT_EQ(again.data(), storage);
    ASSERT_TRUE(tp::GetLastPresentedFrame(w, &last));
    EXPECT_EQ(last.pixels, (std::vector<uint32_t>{5, 6, 7, 8}));
    // Too few pixels, or no window: nothing changes.
    std::vector<uint32_t> shortFrame = {0};
    tp::PresentFrameToWindow(w, &shortFrame, 2, 2);
    tp::PresentFrameToWindow(w, nullptr, 2, 2);
    ASSERT_TRUE(tp::GetLastPresentedFrame(w, &last));
    // The first pixel is still 5 from the second frame: one pixel is too few for 2 x 2, and a null
    // vector is ignored.
    EXPECT_EQ(last.pixels[0], 5u);

    Presented seen;
    tp::SetPresentHandler(w, Record, &seen);
    std::vector<uint32_t> handled = {10, 11, 12, 13};
    tp::PresentFrameToWindow(w, &handled, 2, 2);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.first, 10u);
    // With a handler set, the caller's vector keeps its contents, and the frame kept for the
    // window is equal to it.
    EXPECT_EQ(handled, (std::vector<uint32_t>{10, 11, 12, 13}));
    ASSERT_TRUE(tp::GetLastPresentedFrame(w, &last));
    EXPECT_EQ(last.pixels, handled);
    tp::DestroyPlatformWindow(w);
    tp::PresentFrameToWindow(w, &handled, 2, 2);
    // Destroying the window ends the calls to its handler, so the count stays at 1.
    EXPECT_EQ(seen.calls, 1);
}

TEST(Windows, PresentKeepsTheFrameAndWritesPng) {
    HWND w = tp::CreatePlatformWindow("Off", 3, 2);
    Presented seen;
    tp::SetPresentHandler(w, Record, &seen);
    // Rows with padding: pitch of 4 pixels.
    std::vector<uint32_t> image = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xDEADBEEF,
                                   0x00102030, 0xFFFFFFFF, 0xFF000000, 0xDEADBEEF};
    // The pitch is in bytes: 4 pixels of 4 bytes make 16, although only 3 pixels of each row are
    // shown.
    tp::PresentToWindow(w, image.data(), 3, 2, 16);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.first, 0xFFFF0000u);
    tp::Frame frame;
    ASSERT_TRUE(tp::GetLastPresentedFrame(w, &frame));
    ASSERT_EQ(frame.pixels.size(), 6u);
    // The padding is dropped when the frame is stored, so index 3 is the first pixel of the second
    // row.
    EXPECT_EQ(frame.pixels[3], 0x00102030u);

    tessark::test::TempDir dir;
    std::string path = dir.File("shot.png");
    ASSERT_TRUE(tp::WritePng(path, frame));
    png_image read;
    // libpng needs the structure zeroed and its version set before reading begins. The format is
    // chosen after the header is read and before PNG_IMAGE_SIZE, which depends on it.
    std::memset(&read, 0, sizeof(read));
    read.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&read, path.c_str()));
    read.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(read));
    ASSERT_TRUE(png_image_finish_read(&read, nullptr, rgb.data(), 0, nullptr));
    EXPECT_EQ(read.width, 3u);
    EXPECT_EQ(read.height, 2u);
    // Twelve bytes cover the first row's 9 and one pixel of the second. Red comes from bits 16 to
    // 23, and the zero alpha of 0x00102030 does not change its colours.
    EXPECT_EQ(std::vector<uint8_t>(rgb.begin(), rgb.begin() + 12),
              (std::vector<uint8_t>{255, 0, 0, 0, 255, 0, 0, 0, 255, 0x10, 0x20, 0x30}));

    // Missing directories are not created here, and an empty frame is refused even for a path that
    // can be written.
    EXPECT_FALSE(tp::WritePng(dir.File("missing/dir/shot.png"), frame));
    EXPECT_FALSE(tp::WritePng(path, tp::Frame{}));
    tp::DestroyPlatformWindow(w);
    EXPECT_FALSE(tp::GetLastPresentedFrame(w, &frame));
}
