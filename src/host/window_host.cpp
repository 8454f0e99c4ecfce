#include "host/window_host.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <limits>
#include <thread>

#include "host/screen_image.h"
#include "host/script_player.h"
#include "host/sound_output.h"
#include "host/stop_signals.h"
#include "host/window_connection.h"
#include "host/window_keyboard.h"

namespace host {

namespace {

constexpr int ScreenWidth = 640;
constexpr int ScreenHeight = 480;
// Room for the window's title bar when the largest scale that fits is chosen.
constexpr int TitleBarAllowance = 48;
constexpr double DefaultRefreshRate = 60;
// The program's polls may come very often; the window system is asked for new events at
// most this often between them.
constexpr double EventPumpInterval = 0.001;
// A sleep never lasts longer than this, so that a signal is noticed in good time.
constexpr double LongestWait = 0.25;
// A presentation that takes longer than this has waited for the display's refresh.
constexpr double VsyncWaitThreshold = 0.001;

std::uint8_t shiftStateFromSdl(SDL_Keymod modifiers) {
    std::uint8_t state = 0;
    if (modifiers & KMOD_RSHIFT) state |= shift::RightShift;
    if (modifiers & KMOD_LSHIFT) state |= shift::LeftShift;
    if (modifiers & KMOD_CTRL) state |= shift::Ctrl;
    // The right Alt is AltGr on the keyboards of most languages, Czech included.
    if (modifiers & KMOD_LALT) state |= shift::Alt;
    if (modifiers & KMOD_SCROLL) state |= shift::ScrollLock;
    if (modifiers & KMOD_NUM) state |= shift::NumLock;
    if (modifiers & KMOD_CAPS) state |= shift::CapsLock;
    return state;
}

bool isModifierOrLock(SDL_Scancode code) {
    switch (code) {
        case SDL_SCANCODE_LSHIFT: case SDL_SCANCODE_RSHIFT:
        case SDL_SCANCODE_LCTRL: case SDL_SCANCODE_RCTRL:
        case SDL_SCANCODE_LALT: case SDL_SCANCODE_RALT:
        case SDL_SCANCODE_LGUI: case SDL_SCANCODE_RGUI:
        case SDL_SCANCODE_CAPSLOCK: case SDL_SCANCODE_NUMLOCKCLEAR:
        case SDL_SCANCODE_SCROLLLOCK: case SDL_SCANCODE_MODE:
            return true;
        default:
            return false;
    }
}

// The video drivers worth trying when the user named none, in SDL's order of preference:
// none that draws nowhere, and Wayland only when it can be reached (without a runtime
// directory its library only complains on the terminal).
std::string visibleVideoDrivers() {
    const char* runtimeDirectory = std::getenv("XDG_RUNTIME_DIR");
    const char* waylandDisplay = std::getenv("WAYLAND_DISPLAY");
    const bool waylandReachable = (runtimeDirectory != nullptr && *runtimeDirectory != 0) ||
                                  (waylandDisplay != nullptr && *waylandDisplay == '/');
    std::string list;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        const std::string name = SDL_GetVideoDriver(i);
        if (name == "offscreen" || name == "dummy" || name == "evdev") continue;
        if (name == "wayland" && !waylandReachable) continue;
        if (!list.empty()) list += ',';
        list += name;
    }
    return list;
}

}  // namespace

int scaleThatFits(int requested, int usableWidth, int usableHeight) {
    const int fits = std::min(usableWidth / ScreenWidth, (usableHeight - TitleBarAllowance) / ScreenHeight);
    const int largest = std::max(1, fits);
    return requested > 0 ? std::min(requested, largest) : largest;
}

struct WindowHost::Window {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int pictureWidth = 0;
    int pictureHeight = 0;

    std::deque<pc::InputEvent> events;
    WindowKeyboard keyboard{events};
    std::unique_ptr<ScriptPlayer> script;
    ScreenImage textImage;

    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    double refreshPeriod = 1 / DefaultRefreshRate;
    double lastPresent = -std::numeric_limits<double>::infinity();
    // A moment at which the display refreshed, as far as the host can tell: a
    // presentation that had to wait for vsync returned just after one.
    double refreshPhase = 0;
    double lastPump = -std::numeric_limits<double>::infinity();
    bool fullscreen = false;
    bool closeRequested = false;
    bool needsRedraw = false;   // the window changed: show the picture again
    bool needsRepaint = false;  // the renderer lost the picture: render the screen anew
    // A device woke the machine from another thread; the event that says so only ends
    // the window system's wait.
    std::atomic<bool> woken{false};
    Uint32 wakeEvent = static_cast<Uint32>(-1);

    ~Window() {
        script.reset();
        // Without its connection the window system's library would end the process at
        // the first word to it; the process ends soon enough without that word.
        if (windowConnectionLost()) return;
        if (texture) SDL_DestroyTexture(texture);
        if (renderer) SDL_DestroyRenderer(renderer);
        if (window) SDL_DestroyWindow(window);
        // The sound output, which outlives the window, may still be playing.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
    }

    double now() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    void toggleFullscreen() {
        fullscreen = !fullscreen;
        SDL_SetWindowFullscreen(window, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
        needsRedraw = true;
    }

    void addMotion(int dx, int dy) {
        if (!events.empty() && events.back().kind == pc::InputEvent::Kind::MouseMotion) {
            events.back().mouseDx += dx;
            events.back().mouseDy += dy;
            return;
        }
        events.push_back(pc::InputEvent::motion(dx, dy));
    }

    void handleKeyDown(const SDL_KeyboardEvent& key) {
        const SDL_Keymod modifiers = SDL_GetModState();
        keyboard.setModifiers(shiftStateFromSdl(modifiers));
        const SDL_Scancode code = key.keysym.scancode;
        const bool enter = code == SDL_SCANCODE_RETURN || code == SDL_SCANCODE_KP_ENTER;
        if (code == SDL_SCANCODE_F11 || (enter && (modifiers & KMOD_LALT))) {
            if (!key.repeat) toggleFullscreen();
            return;
        }
        if (isModifierOrLock(code)) return;
        keyboard.keyDown(pcKeyFromUsbUsage(code));
    }

    void handleWindowEvent(const SDL_WindowEvent& event) {
        switch (event.event) {
            case SDL_WINDOWEVENT_CLOSE:
                closeRequested = true;
                break;
            case SDL_WINDOWEVENT_FOCUS_GAINED:
                // Relative motion only while the window has focus, so that the mouse is
                // free for other windows otherwise.
                SDL_SetRelativeMouseMode(SDL_TRUE);
                keyboard.setModifiers(shiftStateFromSdl(SDL_GetModState()));
                break;
            case SDL_WINDOWEVENT_FOCUS_LOST:
                SDL_SetRelativeMouseMode(SDL_FALSE);
                keyboard.setModifiers(shiftStateFromSdl(SDL_GetModState()));
                break;
            case SDL_WINDOWEVENT_EXPOSED:
            case SDL_WINDOWEVENT_SIZE_CHANGED:
            case SDL_WINDOWEVENT_RESTORED:
            case SDL_WINDOWEVENT_MAXIMIZED:
                needsRedraw = true;
                break;
            default:
                break;
        }
    }

    void handleEvent(const SDL_Event& event) {
        switch (event.type) {
            case SDL_QUIT:
                closeRequested = true;
                break;
            case SDL_WINDOWEVENT:
                handleWindowEvent(event.window);
                break;
            case SDL_KEYDOWN:
                handleKeyDown(event.key);
                break;
            case SDL_KEYUP:
                keyboard.setModifiers(shiftStateFromSdl(SDL_GetModState()));
                break;
            case SDL_TEXTINPUT:
                keyboard.textInput(event.text.text);
                break;
            case SDL_MOUSEMOTION:
                if (SDL_GetRelativeMouseMode()) addMotion(event.motion.xrel, event.motion.yrel);
                break;
            case SDL_RENDER_DEVICE_RESET:
                // Every texture of the renderer is gone.
                texture = nullptr;
                needsRepaint = true;
                break;
            case SDL_RENDER_TARGETS_RESET:
                needsRepaint = true;
                break;
            default:
                break;
        }
    }

    bool upload(const std::uint32_t* pixels, int width, int height) {
        if (!texture || width != pictureWidth || height != pictureHeight) {
            if (texture) SDL_DestroyTexture(texture);
            texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888,
                                        SDL_TEXTUREACCESS_STREAMING, width, height);
            if (!texture) return false;
            pictureWidth = width;
            pictureHeight = height;
        }
        void* target = nullptr;
        int pitch = 0;
        if (SDL_LockTexture(texture, nullptr, &target, &pitch) != 0) return false;
        const std::size_t rowBytes = static_cast<std::size_t>(width) * sizeof(std::uint32_t);
        for (int y = 0; y < height; ++y) {
            std::memcpy(static_cast<std::uint8_t*>(target) + static_cast<std::size_t>(y) * pitch,
                        pixels + static_cast<std::size_t>(y) * width, rowBytes);
        }
        SDL_UnlockTexture(texture);
        return true;
    }

    // The picture at the largest whole scale that fits, centred; in a window smaller
    // than the picture, shrunk to fit as a last resort.
    SDL_Rect placement() const {
        int outputWidth = 0;
        int outputHeight = 0;
        SDL_GetRendererOutputSize(renderer, &outputWidth, &outputHeight);
        const int scale = std::min(outputWidth / pictureWidth, outputHeight / pictureHeight);
        int width = pictureWidth * scale;
        int height = pictureHeight * scale;
        if (scale < 1) {
            const double fraction = std::min(static_cast<double>(outputWidth) / pictureWidth,
                                             static_cast<double>(outputHeight) / pictureHeight);
            width = std::max(1, static_cast<int>(pictureWidth * fraction));
            height = std::max(1, static_cast<int>(pictureHeight * fraction));
        }
        return {(outputWidth - width) / 2, (outputHeight - height) / 2, width, height};
    }

    void draw() {
        needsRedraw = false;
        if (windowConnectionLost()) return;
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        if (texture) {
            const SDL_Rect where = placement();
            SDL_RenderCopy(renderer, texture, nullptr, &where);
        }
        SDL_RenderPresent(renderer);
    }
};

Result<std::unique_ptr<WindowHost>> WindowHost::open(const WindowSettings& settings,
                                                     KeyScript script, SoundOutput* sound) {
    // The host catches the stop signals itself, so that the program can end in order.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Whole-pixel scaling keeps every VGA pixel a crisp square.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    // A magnifier in full screen stays visible when the user turns to another window.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // Without a display SDL falls back to drivers that draw nowhere; a window that nobody
    // can see would leave the user waiting in front of nothing. Only a driver that the
    // user names in SDL_VIDEODRIVER is taken as it is.
    const bool driverNamed = std::getenv("SDL_VIDEODRIVER") != nullptr;
    const std::string drivers = driverNamed ? std::string() : visibleVideoDrivers();
    if (!driverNamed) SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
    if ((!driverNamed && drivers.empty()) || SDL_Init(SDL_INIT_VIDEO) != 0) {
        const std::string reason = driverNamed ? std::string("cannot open a window: ") + SDL_GetError()
                                               : std::string("cannot open a window: no display was found");
        return fail(reason + " (without a display, run with --video=headless)");
    }
    std::unique_ptr<WindowHost> host(new WindowHost(sound));
    Window& w = *host->window_;

    SDL_DisplayMode mode = {};
    if (SDL_GetCurrentDisplayMode(0, &mode) == 0 && mode.refresh_rate > 0) {
        w.refreshPeriod = 1.0 / mode.refresh_rate;
    }
    SDL_Rect usable = {0, 0, ScreenWidth, ScreenHeight + TitleBarAllowance};
    SDL_GetDisplayUsableBounds(0, &usable);
    const int scale = scaleThatFits(settings.scale, usable.w, usable.h);
    if (settings.scale > scale) {
        host->notes_ = "--scale=" + std::to_string(settings.scale) + " does not fit the screen (" +
                       std::to_string(usable.w) + " x " + std::to_string(usable.h) +
                       " pixels); the window is drawn at --scale=" + std::to_string(scale);
    }
    w.fullscreen = settings.start == WindowStart::Fullscreen;
    const Uint32 flags = SDL_WINDOW_RESIZABLE | (w.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    w.window = SDL_CreateWindow("KAVIN", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                ScreenWidth * scale, ScreenHeight * scale, flags);
    if (!w.window) return fail(std::string("cannot open a window: ") + SDL_GetError());
    watchWindowConnection(w.window);
    w.renderer = SDL_CreateRenderer(w.window, -1, SDL_RENDERER_PRESENTVSYNC);
    if (!w.renderer) w.renderer = SDL_CreateRenderer(w.window, -1, SDL_RENDERER_SOFTWARE);
    if (!w.renderer) return fail(std::string("cannot draw in the window: ") + SDL_GetError());
    if (!script.commands.empty()) {
        WindowHost* self = host.get();
        w.script = std::make_unique<ScriptPlayer>(
            std::move(script),
            [self](const std::function<void(const pc::Frame&)>& use) { self->withCurrentFrame(use); });
    }
    w.wakeEvent = SDL_RegisterEvents(1);
    SDL_StartTextInput();
    w.draw();
    return host;
}

WindowHost::WindowHost(SoundOutput* sound) : window_(std::make_unique<Window>()), sound_(sound) {}

WindowHost::~WindowHost() = default;

double WindowHost::now() { return window_->now(); }

void WindowHost::pumpWindowEvents() {
    Window& w = *window_;
    w.lastPump = w.now();
    if (windowConnectionLost()) return;
    SDL_Event event;
    while (SDL_PollEvent(&event)) w.handleEvent(event);
    repaintIfNeeded();
}

void WindowHost::repaintIfNeeded() {
    Window& w = *window_;
    if (w.needsRepaint) {
        w.needsRepaint = false;
        withCurrentFrame([this](const pc::Frame& frame) { present(frame); });
    }
    if (w.needsRedraw) w.draw();
}

bool WindowHost::pollEvent(pc::InputEvent& event) {
    Window& w = *window_;
    if (w.events.empty() && w.now() - w.lastPump >= EventPumpInterval) pumpWindowEvents();
    if (w.events.empty()) return false;
    event = w.events.front();
    w.events.pop_front();
    return true;
}

void WindowHost::inputWanted() {
    Window& w = *window_;
    if (w.script) w.script->inputWanted(w.now(), w.events);
}

void WindowHost::idle(double deadline, pc::PollKind) {
    Window& w = *window_;
    if (w.script) {
        if (const double waitEnd = w.script->waitingUntil(w.now()); waitEnd > 0) {
            deadline = std::min(deadline, waitEnd);
        }
    }
    pumpWindowEvents();
    while (w.events.empty() && !shutdownRequested()) {
        if (w.woken.exchange(false)) return;
        const double remaining = std::min(deadline - w.now(), LongestWait);
        if (remaining <= 0) return;
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, static_cast<int>(std::ceil(remaining * 1000)))) {
            w.handleEvent(event);
            pumpWindowEvents();
        }
    }
}

void WindowHost::wake() {
    Window& w = *window_;
    w.woken = true;
    if (w.wakeEvent == static_cast<Uint32>(-1)) return;
    SDL_Event event{};
    event.type = w.wakeEvent;
    SDL_PushEvent(&event);
}

double WindowHost::nextRetrace() {
    const Window& w = *window_;
    const double sincePhase = w.now() - w.refreshPhase;
    return w.refreshPhase + (std::floor(sincePhase / w.refreshPeriod) + 1) * w.refreshPeriod;
}

void WindowHost::waitForRetrace() {
    const double wait = nextRetrace() - now();
    if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
}

void WindowHost::present(const pc::Frame& frame) {
    Window& w = *window_;
    if (windowConnectionLost()) return;
    bool uploaded = false;
    if (frame.kind == pc::Frame::Kind::Graphics && frame.pixels) {
        uploaded = w.upload(frame.pixels, frame.width, frame.height);
    } else {
        drawScreen(frame, w.textImage);
        if (w.textImage.width > 0) {
            uploaded = w.upload(w.textImage.pixels.data(), w.textImage.width, w.textImage.height);
        }
    }
    const double before = w.now();
    if (uploaded) w.draw();
    w.lastPresent = w.now();
    if (w.lastPresent - before > VsyncWaitThreshold) w.refreshPhase = w.lastPresent;
}

// With vsync the presentation itself waits for the display's refresh. Allowing the next
// one half a refresh after the last keeps to one a refresh without making the program
// wait more than half a refresh in it. The retrace that the program waits for is kept in
// step with the refresh that the last presentation waited for, so that a program that
// moves the picture once a retrace is presented at every refresh, not at every other.
double WindowHost::nextPresentTime() { return window_->lastPresent + window_->refreshPeriod / 2; }

void WindowHost::tone(double hertz) {
    if (sound_) sound_->tone(hertz);
}

bool WindowHost::shutdownRequested() {
    const Window& w = *window_;
    return w.closeRequested || stopSignalled() || windowConnectionLost() ||
           (w.script && !w.script->status());
}

Status WindowHost::scriptStatus() const {
    return window_->script ? window_->script->status() : Status();
}

}  // namespace host
