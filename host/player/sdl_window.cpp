/*
 * Shows the engine's frames in an SDL window and hands SDL's events back as window messages. Open
 * creates window and renderer, then registers OnPresent for the engine's window, which uploads a
 * frame to a texture and draws it. Pump drains the event queue through the EventTranslator. Both
 * sides share the Impl: OnPresent reports the frame size to the translator.
 */
#include "sdl_window.h"

#include <SDL.h>
#include <platform_hooks.h>

namespace tessark::player {

// Owns the three SDL objects but not engineWindow. Its address is the present handler's user
// pointer, so it must stay in place while the handler is registered.
struct SdlWindow::Impl {
    Impl(HWND engine, int width, int height) : engineWindow(engine), events(engine, width, height) {}
    HWND engineWindow = nullptr;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int textureWidth = 0, textureHeight = 0;
    EventTranslator events;
};

// Each failure undoes the steps before it. The SdlWindow is built only once window and renderer
// exist, so the destructor can count on both.
std::unique_ptr<SdlWindow> SdlWindow::Open(const char* title, HWND engineWindow, int width,
                                           int height) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return nullptr;
    // Without a reachable display SDL falls back to a driver that shows nothing; a window nobody
    // sees, that runs until it is killed, is no window. Asked for by name, it is used.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if (driver && (!asked || !*asked) &&
        (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0)) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    SDL_Window* w = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                                     height, SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
    if (!w) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    SDL_Renderer* r = SDL_CreateRenderer(w, -1, 0);
    if (!r) {
        SDL_DestroyWindow(w);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    std::unique_ptr<SdlWindow> sw(new SdlWindow());
    sw->impl_ = std::make_unique<Impl>(engineWindow, width, height);
    sw->impl_->window = w;
    sw->impl_->renderer = r;
    // Registered only after the renderer is stored, because OnPresent draws with it.
    tessark::platform::SetPresentHandler(engineWindow, &SdlWindow::OnPresent, sw->impl_.get());
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0)
        tessark::platform::SetPlatformWindowSize(GetDesktopWindow(), mode.w, mode.h);
    // The cursor starts where the pointer is, so that a first motion is no jump from (0, 0).
    SDL_PumpEvents();
    int x = 0, y = 0;
    // SDL's position belongs to the window with mouse focus, so it is used only if that is this
    // one. It goes from window to frame to screen coordinates.
    if (SDL_GetMouseFocus() == w) {
        SDL_GetMouseState(&x, &y);
        POINT screen = sw->impl_->events.ToFrame(x, y);
        ClientToScreen(engineWindow, &screen);
        tessark::platform::SetPlatformCursorPos(screen.x, screen.y);
    }
    return sw;
}

SdlWindow::~SdlWindow() {
    if (!impl_) return;
    // The handler is removed before the objects it uses are freed. The texture goes before its
    // renderer, which would otherwise free it first.
    tessark::platform::SetPresentHandler(impl_->engineWindow, nullptr, nullptr);
    if (impl_->texture) SDL_DestroyTexture(impl_->texture);
    SDL_DestroyRenderer(impl_->renderer);
    SDL_DestroyWindow(impl_->window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void SdlWindow::OnPresent(void* user, HWND, const uint32_t* pixels, int width, int height,
                          int pitchBytes) {
    Impl* impl = static_cast<Impl*>(user);
    if (!impl || !pixels || width <= 0 || height <= 0) return;
    impl->events.SetFrameSize(width, height);
    // The texture is kept while the frame size stays the same. If creation fails, the frame is
    // dropped and the null texture makes the next call try again.
    if (!impl->texture || impl->textureWidth != width || impl->textureHeight != height) {
        if (impl->texture) SDL_DestroyTexture(impl->texture);
        impl->texture = SDL_CreateTexture(impl->renderer, SDL_PIXELFORMAT_ARGB8888,
                                          SDL_TEXTUREACCESS_STREAMING, width, height);
        impl->textureWidth = width;
        impl->textureHeight = height;
        if (!impl->texture) return;
    }
    SDL_UpdateTexture(impl->texture, nullptr, pixels, pitchBytes);
    SDL_RenderClear(impl->renderer);
    // Without rectangles the whole frame is stretched over the whole window, whatever size the
    // user gave it.
    SDL_RenderCopy(impl->renderer, impl->texture, nullptr, nullptr);
    SDL_RenderPresent(impl->renderer);
}

bool SdlWindow::Pump(const std::function<void(const WindowMessage&)>& sink) {
    // Starts as true on each call, so a close is reported only by the call that meets it; the
    // events queued behind it are still handled.
    bool open = true;
    SDL_Event e;
    while (SDL_PollEvent(&e))
        for (const WindowMessage& m : impl_->events.Translate(e, &open)) sink(m);
    return open;
}

}  // namespace tessark::player
