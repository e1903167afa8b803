#include "sdl_window.h"

#include <SDL.h>
#include <platform_hooks.h>

namespace tessark::player {

struct SdlWindow::Impl {
    HWND engineWindow = nullptr;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int textureWidth = 0, textureHeight = 0;
    WPARAM buttons = 0;
};

std::unique_ptr<SdlWindow> SdlWindow::Open(const char* title, HWND engineWindow, int width,
                                           int height) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return nullptr;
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
    sw->impl_ = std::make_unique<Impl>();
    sw->impl_->engineWindow = engineWindow;
    sw->impl_->window = w;
    sw->impl_->renderer = r;
    tessark::platform::SetPresentHandler(engineWindow, &SdlWindow::OnPresent, sw->impl_.get());
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0)
        tessark::platform::SetPlatformWindowSize(GetDesktopWindow(), mode.w, mode.h);
    return sw;
}

SdlWindow::~SdlWindow() {
    if (!impl_) return;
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
    SDL_RenderCopy(impl->renderer, impl->texture, nullptr, nullptr);
    SDL_RenderPresent(impl->renderer);
}

int VirtualKeyFromSdl(int key) {
    if (key >= SDLK_a && key <= SDLK_z) return 'A' + (key - SDLK_a);
    if (key >= SDLK_0 && key <= SDLK_9) return '0' + (key - SDLK_0);
    if (key >= SDLK_F1 && key <= SDLK_F12) return VK_F1 + (key - SDLK_F1);
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9) return VK_NUMPAD0 + 1 + (key - SDLK_KP_1);
    switch (key) {
        case SDLK_KP_0: return VK_NUMPAD0;
        case SDLK_BACKSPACE: return VK_BACK;
        case SDLK_TAB: return VK_TAB;
        case SDLK_RETURN: case SDLK_KP_ENTER: return VK_RETURN;
        case SDLK_LSHIFT: case SDLK_RSHIFT: return VK_SHIFT;
        case SDLK_LCTRL: case SDLK_RCTRL: return VK_CONTROL;
        case SDLK_LALT: case SDLK_RALT: return VK_MENU;
        case SDLK_PAUSE: return VK_PAUSE;
        case SDLK_CAPSLOCK: return VK_CAPITAL;
        case SDLK_ESCAPE: return VK_ESCAPE;
        case SDLK_SPACE: return VK_SPACE;
        case SDLK_PAGEUP: return VK_PRIOR;
        case SDLK_PAGEDOWN: return VK_NEXT;
        case SDLK_END: return VK_END;
        case SDLK_HOME: return VK_HOME;
        case SDLK_LEFT: return VK_LEFT;
        case SDLK_UP: return VK_UP;
        case SDLK_RIGHT: return VK_RIGHT;
        case SDLK_DOWN: return VK_DOWN;
        case SDLK_INSERT: return VK_INSERT;
        case SDLK_DELETE: return VK_DELETE;
        case SDLK_KP_MULTIPLY: return VK_MULTIPLY;
        case SDLK_KP_PLUS: return VK_ADD;
        case SDLK_KP_MINUS: return VK_SUBTRACT;
        case SDLK_KP_PERIOD: return VK_DECIMAL;
        case SDLK_KP_DIVIDE: return VK_DIVIDE;
        case SDLK_NUMLOCKCLEAR: return VK_NUMLOCK;
        case SDLK_SCROLLLOCK: return VK_SCROLL;
        case SDLK_SEMICOLON: return 0xBA;
        case SDLK_EQUALS: return 0xBB;
        case SDLK_COMMA: return 0xBC;
        case SDLK_MINUS: return 0xBD;
        case SDLK_PERIOD: return 0xBE;
        case SDLK_SLASH: return 0xBF;
        case SDLK_BACKQUOTE: return 0xC0;
        case SDLK_LEFTBRACKET: return 0xDB;
        case SDLK_BACKSLASH: return 0xDC;
        case SDLK_RIGHTBRACKET: return 0xDD;
        case SDLK_QUOTE: return 0xDE;
        default: return 0;
    }
}

bool SdlWindow::Pump(const std::function<void(const WindowMessage&)>& sink) {
    bool open = true;
    SDL_Event e;
    HWND hwnd = impl_->engineWindow;
    auto mouseParam = [](int x, int y) { return (LPARAM)MAKELONG((short)x, (short)y); };
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT:
                sink({WM_CLOSE, 0, 0});
                open = false;
                break;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
                    sink({WM_CLOSE, 0, 0});
                    open = false;
                } else if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                    tessark::platform::SetPlatformWindowSize(hwnd, e.window.data1, e.window.data2);
                    sink({WM_SIZE, 0, (LPARAM)MAKELONG(e.window.data1, e.window.data2)});
                } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
                    tessark::platform::SetPlatformActiveWindow(hwnd);
                    sink({WM_ACTIVATE, 1, 0});
                    sink({WM_SETFOCUS, 0, 0});
                } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                    tessark::platform::SetPlatformActiveWindow(nullptr);
                    sink({WM_ACTIVATE, 0, 0});
                    sink({WM_KILLFOCUS, 0, 0});
                }
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                int vk = VirtualKeyFromSdl(e.key.keysym.sym);
                if (!vk) break;
                bool down = e.type == SDL_KEYDOWN;
                tessark::platform::SetKeyState(vk, down);
                UINT scan = MapVirtualKeyExA((UINT)vk, MAPVK_VK_TO_VSC, nullptr);
                uint32_t lp = 1u | (scan & 0xffu) << 16;
                if (e.key.repeat) lp |= 1u << 30;
                if (!down) lp |= 3u << 30;
                sink({(UINT)(down ? WM_KEYDOWN : WM_KEYUP), (WPARAM)vk, (LPARAM)(int32_t)lp});
                break;
            }
            case SDL_TEXTINPUT:
                for (const char* p = e.text.text; *p; ++p)
                    if ((unsigned char)*p < 0x80) sink({WM_CHAR, (WPARAM)(unsigned char)*p, 1});
                break;
            case SDL_MOUSEMOTION: {
                POINT screen{e.motion.x, e.motion.y};
                ClientToScreen(hwnd, &screen);
                tessark::platform::SetPlatformCursorPos(screen.x, screen.y);
                sink({WM_MOUSEMOVE, impl_->buttons, mouseParam(e.motion.x, e.motion.y)});
                break;
            }
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                bool down = e.type == SDL_MOUSEBUTTONDOWN;
                UINT msg = 0;
                WPARAM flag = 0;
                int vk = 0;
                switch (e.button.button) {
                    case SDL_BUTTON_LEFT: msg = down ? WM_LBUTTONDOWN : WM_LBUTTONUP; flag = MK_LBUTTON; vk = VK_LBUTTON; break;
                    case SDL_BUTTON_RIGHT: msg = down ? WM_RBUTTONDOWN : WM_RBUTTONUP; flag = MK_RBUTTON; vk = VK_RBUTTON; break;
                    case SDL_BUTTON_MIDDLE: msg = down ? WM_MBUTTONDOWN : WM_MBUTTONUP; flag = MK_MBUTTON; vk = VK_MBUTTON; break;
                    default: break;
                }
                if (!msg) break;
                impl_->buttons = down ? (impl_->buttons | flag) : (impl_->buttons & ~flag);
                tessark::platform::SetKeyState(vk, down);
                sink({msg, impl_->buttons, mouseParam(e.button.x, e.button.y)});
                break;
            }
            case SDL_MOUSEWHEEL: {
                int x = 0, y = 0;
                SDL_GetMouseState(&x, &y);
                POINT screen{x, y};
                ClientToScreen(hwnd, &screen);
                WPARAM wp = (WPARAM)(uint32_t)MAKELONG(impl_->buttons, (short)(e.wheel.y * WHEEL_DELTA));
                sink({WM_MOUSEWHEEL, wp, mouseParam(screen.x, screen.y)});
                break;
            }
            default:
                break;
        }
    }
    return open;
}

}  // namespace tessark::player
