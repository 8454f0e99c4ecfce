#include "host/window_host.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "host/frame_log.h"
#include "host/refresh_schedule.h"
#include "host/screen_image.h"
#include "host/script_player.h"
#include "host/sound_output.h"
#include "host/stop_signals.h"
#include "host/window_connection.h"
#include "host/window_keyboard.h"
#include "host/window_wait.h"

namespace host {

namespace {

constexpr int ScreenWidth = 640;
constexpr int ScreenHeight = 480;
// Room for the window's title bar when the largest scale that fits is chosen.
constexpr int TitleBarAllowance = 48;
constexpr double DefaultRefreshRate = 60;
// A sleep never lasts longer than this, so that a signal is noticed in good time.
constexpr double LongestWait = 0.25;
constexpr int LongestWindowWaitMs = 250;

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

// The renderer for the window: on the graphics card with vsync, or SDL's own software
// renderer where OpenGL would draw in software anyway and only cost time at the start.
// SDL_RENDER_DRIVER, when the user sets it, chooses for itself.
SDL_Renderer* createRenderer(SDL_Window* window) {
    const bool driverNamed = std::getenv("SDL_RENDER_DRIVER") != nullptr;
    SDL_Renderer* renderer = nullptr;
    if (driverNamed || directRenderingOffered(window)) {
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC);
    }
    if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    return renderer;
}

}  // namespace

int scaleThatFits(int requested, int usableWidth, int usableHeight) {
    return scaleThatFits(requested, usableWidth, usableHeight, ScreenWidth, ScreenHeight);
}

int scaleThatFits(int requested, int usableWidth, int usableHeight, int pictureWidth, int pictureHeight) {
    const int fits = std::min(usableWidth / std::max(pictureWidth, 1),
                              (usableHeight - TitleBarAllowance) / std::max(pictureHeight, 1));
    const int largest = std::max(1, fits);
    return requested > 0 ? std::min(requested, largest) : largest;
}

struct WindowHost::Window {
    // The window's own thread makes these and is the only one to use them: the window,
    // its renderer and events, the picture being shown, and the frame log. Only the
    // wait's wake() is for the other thread too.
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int pictureWidth = 0;
    int pictureHeight = 0;
    std::unique_ptr<WindowWait> wait;
    std::deque<pc::InputEvent> incoming;  // input not yet handed to the machine
    WindowKeyboard keyboard{incoming};
    ScreenImage showing;
    std::int64_t showingRefresh = 0;
    bool showingGraphics = false;
    FrameLog* frameLog = nullptr;
    int requestedScale = 0;
    // The graphics picture the window's size was chosen for.
    int fittedWidth = ScreenWidth;
    int fittedHeight = ScreenHeight;
    // The monitor the window opened on, in its pixels; 0 x 0 when the window system does
    // not tell. Read by the machine's thread once the window is open.
    int monitorWidth = 0;
    int monitorHeight = 0;
    bool fullscreen = false;
    bool needsRedraw = false;   // the window changed: show the picture again
    bool needsRepaint = false;  // the renderer lost the picture: upload it anew

    // The machine's thread alone uses these, once the window is open: the window's
    // thread itself, the clock, the refreshes, the key script and the frame it is filling
    // in. The display's refresh period is found by the window's thread as it opens the
    // window.
    std::thread thread;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    double refreshPeriod = 1 / DefaultRefreshRate;
    RefreshSchedule refresh{refreshPeriod};
    std::unique_ptr<ScriptPlayer> script;
    ScreenImage filling;

    // Between the two threads, under `lock`.
    std::mutex lock;
    std::condition_variable inputArrived;
    std::condition_variable frameTaken;
    std::deque<pc::InputEvent> events;  // input for the machine
    ScreenImage waiting;                // the newest frame, not yet taken to be shown
    std::int64_t waitingRefresh = 0;
    bool waitingGraphics = false;
    bool frameWaiting = false;
    bool stopping = false;
    bool closeRequested = false;
    bool woken = false;  // a device has news for the machine: its idle() ends
    std::optional<Status> opened;  // once the window's thread has tried to open the window
    std::condition_variable openedChanged;

    double now() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    void toggleFullscreen() {
        fullscreen = !fullscreen;
        SDL_SetWindowFullscreen(window, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
        needsRedraw = true;
    }

    void addMotion(int dx, int dy) {
        if (!incoming.empty() && incoming.back().kind == pc::InputEvent::Kind::MouseMotion) {
            incoming.back().mouseDx += dx;
            incoming.back().mouseDy += dy;
            return;
        }
        incoming.push_back(pc::InputEvent::motion(dx, dy));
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
                requestClose();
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
                requestClose();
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
            // Whole window pixels for every screen pixel keep them crisp squares; a
            // picture shrunk to fit is blended, so that no line of it is dropped.
            const bool whole = where.w % pictureWidth == 0 && where.h % pictureHeight == 0;
            SDL_SetTextureScaleMode(texture, whole ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
            SDL_RenderCopy(renderer, texture, nullptr, &where);
        }
        SDL_RenderPresent(renderer);
    }

    // On the window's thread, from here to the end of the struct.

    void requestClose() {
        {
            std::lock_guard guard(lock);
            closeRequested = true;
        }
        inputArrived.notify_all();
    }

    // Gives the machine the input that came since the last time, and wakes it.
    void handOverInput() {
        if (incoming.empty()) return;
        {
            std::lock_guard guard(lock);
            for (const pc::InputEvent& event : incoming) {
                const bool motion = event.kind == pc::InputEvent::Kind::MouseMotion;
                if (motion && !events.empty() && events.back().kind == pc::InputEvent::Kind::MouseMotion) {
                    events.back().mouseDx += event.mouseDx;
                    events.back().mouseDy += event.mouseDy;
                } else {
                    events.push_back(event);
                }
            }
        }
        incoming.clear();
        inputArrived.notify_all();
    }

    // Shows the frame that the machine handed over last, if it has not been shown, and
    // notes it in the frame log.
    void showWaitingFrame() {
        {
            std::lock_guard guard(lock);
            if (!frameWaiting) return;
            std::swap(waiting, showing);
            showingRefresh = waitingRefresh;
            showingGraphics = waitingGraphics;
            frameWaiting = false;
        }
        frameTaken.notify_all();
        const auto began = FrameLog::Clock::now();
        // The window was opened for the standard screen; text mode shows within it.
        if (showingGraphics && (showing.width != fittedWidth || showing.height != fittedHeight)) {
            fitWindowToPicture(showing.width, showing.height);
            fittedWidth = showing.width;
            fittedHeight = showing.height;
        }
        if (!uploadShowing()) return;
        draw();
        const auto shown = FrameLog::Clock::now();
        if (frameLog) frameLog->frameShown(shown, showingRefresh, shown - began);
    }

    // A picture of another size came: the window takes its size at the scale asked for or
    // the largest that fits, unless the user chose full screen.
    void fitWindowToPicture(int width, int height) {
        if (fullscreen || !window || width <= 0 || height <= 0 || windowConnectionLost()) return;
        const int display = std::max(SDL_GetWindowDisplayIndex(window), 0);
        SDL_Rect usable = {0, 0, width, height + TitleBarAllowance};
        SDL_GetDisplayUsableBounds(display, &usable);
        int windowWidth = width * scaleThatFits(requestedScale, usable.w, usable.h, width, height);
        int windowHeight = height * scaleThatFits(requestedScale, usable.w, usable.h, width, height);
        const int room = usable.h - TitleBarAllowance;
        if (windowWidth > usable.w || windowHeight > room) {
            // Not even one window pixel a screen pixel fits: the largest window of the
            // picture's shape that does.
            const double fraction = std::min(static_cast<double>(usable.w) / width, static_cast<double>(room) / height);
            windowWidth = std::max(1, static_cast<int>(width * fraction));
            windowHeight = std::max(1, static_cast<int>(height * fraction));
        }
        SDL_SetWindowSize(window, windowWidth, windowHeight);
        SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED_DISPLAY(display), SDL_WINDOWPOS_CENTERED_DISPLAY(display));
        needsRedraw = true;
    }

    bool uploadShowing() {
        if (showing.width <= 0 || windowConnectionLost()) return false;
        return upload(showing.pixels.data(), showing.width, showing.height);
    }

    // Handles the window's events and shows the machine's frames until the host ends.
    void serve() {
        while (true) {
            {
                std::lock_guard guard(lock);
                if (stopping) return;
            }
            const bool lost = windowConnectionLost();
            if (!lost) {
                SDL_Event event;
                while (SDL_PollEvent(&event)) handleEvent(event);
                handOverInput();
                if (needsRepaint) {
                    needsRepaint = false;
                    if (uploadShowing()) draw();
                }
                showWaitingFrame();
                if (needsRedraw) draw();
            }
            if (windowConnectionLost()) inputArrived.notify_all();
            {
                std::lock_guard guard(lock);
                if (stopping) return;
                if (frameWaiting && !windowConnectionLost()) continue;
            }
            wait->sleep(LongestWindowWaitMs);
        }
    }

    // Opens the video, the window and its renderer; says what the user should know in
    // `notes`.
    Status setUp(const WindowSettings& settings, std::string& notes) {
        if (SDL_Init(SDL_INIT_VIDEO) != 0) {
            const bool driverNamed = std::getenv("SDL_VIDEODRIVER") != nullptr;
            const std::string reason = driverNamed ? std::string("cannot open a window: ") + SDL_GetError()
                                                   : std::string("cannot open a window: no display was found");
            return fail(reason + " (without a display, run with --video=headless)");
        }
        SDL_DisplayMode mode = {};
        if (SDL_GetCurrentDisplayMode(0, &mode) == 0 && mode.refresh_rate > 0) {
            refreshPeriod = 1.0 / mode.refresh_rate;
        }
        SDL_Rect usable = {0, 0, ScreenWidth, ScreenHeight + TitleBarAllowance};
        SDL_GetDisplayUsableBounds(0, &usable);
        const int scale = scaleThatFits(settings.scale, usable.w, usable.h);
        if (settings.scale > scale) {
            notes = "--scale=" + std::to_string(settings.scale) + " does not fit the screen (" +
                    std::to_string(usable.w) + " x " + std::to_string(usable.h) +
                    " pixels); the window is drawn at --scale=" + std::to_string(scale);
        }
        requestedScale = settings.scale;
        fullscreen = settings.start == WindowStart::Fullscreen;
        const Uint32 flags = SDL_WINDOW_RESIZABLE | (fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
        window = SDL_CreateWindow("KAVIN", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  ScreenWidth * scale, ScreenHeight * scale, flags);
        if (!window) return fail(std::string("cannot open a window: ") + SDL_GetError());
        watchWindowConnection(window);
        SDL_DisplayMode desktop = {};
        if (SDL_GetDesktopDisplayMode(std::max(SDL_GetWindowDisplayIndex(window), 0), &desktop) == 0) {
            monitorWidth = desktop.w;
            monitorHeight = desktop.h;
        }
        renderer = createRenderer(window);
        if (!renderer) return fail(std::string("cannot draw in the window: ") + SDL_GetError());
        wait = std::make_unique<WindowWait>(window);
        frameLog = settings.frameLog;
        SDL_StartTextInput();
        return {};
    }

    void tearDown() {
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

    // The whole life of the window's thread. It tells the opener whether the window is
    // there (`opened`); once it is, the thread serves it until the host ends.
    void run(const WindowSettings& settings, std::string& notes) {
        Status status = setUp(settings, notes);
        if (!status) tearDown();
        const bool serving = status.ok();
        {
            std::lock_guard guard(lock);
            opened = std::move(status);
        }
        openedChanged.notify_all();
        if (!serving) return;
        draw();
        serve();
        tearDown();
    }

    // From the opener's thread: waits until the window's thread has opened the window or
    // failed to.
    Status awaitOpening() {
        std::unique_lock guard(lock);
        openedChanged.wait(guard, [this] { return opened.has_value(); });
        return *opened;
    }

    // From the machine's thread: ends the window's thread and waits for it.
    void stop() {
        {
            std::lock_guard guard(lock);
            stopping = true;
        }
        if (wait) wait->wake();
        if (thread.joinable()) thread.join();
    }
};

Result<std::unique_ptr<WindowHost>> WindowHost::open(const WindowSettings& settings,
                                                     KeyScript script, SoundOutput* sound) {
    // Every hint is given here, before the window's thread starts to use SDL.
    // The host catches the stop signals itself, so that the program can end in order.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Whole-pixel scaling keeps every VGA pixel a crisp square.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    // A magnifier in full screen stays visible when the user turns to another window.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // The software renderer draws into the X server's shared memory, not through an
    // OpenGL texture that would take as long to set up as OpenGL itself.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // Without a display SDL falls back to drivers that draw nowhere; a window that nobody
    // can see would leave the user waiting in front of nothing. Only a driver that the
    // user names in SDL_VIDEODRIVER is taken as it is.
    const bool driverNamed = std::getenv("SDL_VIDEODRIVER") != nullptr;
    const std::string drivers = driverNamed ? std::string() : visibleVideoDrivers();
    if (!driverNamed && drivers.empty()) {
        return fail("cannot open a window: no display was found (without a display, run with --video=headless)");
    }
    if (!driverNamed) SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());

    std::unique_ptr<WindowHost> host(new WindowHost(sound));
    Window& w = *host->window_;
    // The settings and the notes are the thread's only until it has opened the window.
    w.thread = std::thread([&w, &settings, notes = &host->notes_] { w.run(settings, *notes); });
    const Status status = w.awaitOpening();
    if (!status) {
        w.thread.join();
        return status.failure();
    }
    w.refresh = RefreshSchedule(w.refreshPeriod);
    if (!script.commands.empty()) {
        WindowHost* self = host.get();
        w.script = std::make_unique<ScriptPlayer>(
            std::move(script),
            [self](const std::function<void(const pc::Frame&)>& use) { self->withCurrentFrame(use); });
    }
    return host;
}

WindowHost::WindowHost(SoundOutput* sound) : window_(std::make_unique<Window>()), sound_(sound) {}

WindowHost::~WindowHost() { window_->stop(); }

double WindowHost::now() { return window_->now(); }

bool WindowHost::pollEvent(pc::InputEvent& event) {
    Window& w = *window_;
    std::lock_guard guard(w.lock);
    if (w.events.empty()) return false;
    event = w.events.front();
    w.events.pop_front();
    return true;
}

void WindowHost::inputWanted() {
    Window& w = *window_;
    if (!w.script) return;
    // A shot takes its time; the window's thread need not wait for it to hand over input.
    std::deque<pc::InputEvent> given;
    w.script->inputWanted(w.now(), given);
    if (given.empty()) return;
    std::lock_guard guard(w.lock);
    w.events.insert(w.events.end(), given.begin(), given.end());
}

void WindowHost::idle(double deadline, pc::PollKind) {
    Window& w = *window_;
    if (w.script) {
        if (const double waitEnd = w.script->waitingUntil(w.now()); waitEnd > 0) {
            deadline = std::min(deadline, waitEnd);
        }
    }
    std::unique_lock guard(w.lock);
    while (w.events.empty() && !w.closeRequested && !stopSignalled() && !windowConnectionLost()) {
        if (std::exchange(w.woken, false)) return;
        const double remaining = std::min(deadline - w.now(), LongestWait);
        if (remaining <= 0) return;
        w.inputArrived.wait_for(guard, std::chrono::duration<double>(remaining));
    }
}

void WindowHost::wake() {
    Window& w = *window_;
    {
        std::lock_guard guard(w.lock);
        w.woken = true;
    }
    w.inputArrived.notify_all();
}

void WindowHost::waitForRetrace() {
    Window& w = *window_;
    const double at = w.refresh.retraceFor(w.now());
    std::this_thread::sleep_until(w.start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                std::chrono::duration<double>(at)));
    // A display whose vsync is a little slower than its stated rate holds the window's
    // thread longer than the schedule: rather than let the next frame replace one that
    // is still waiting to be shown, the program waits for it to be taken, for two
    // refreshes at most, so that a display that stopped showing cannot hold it long.
    std::unique_lock guard(w.lock);
    w.frameTaken.wait_for(guard, std::chrono::duration<double>(2 * w.refreshPeriod),
                          [&w] { return !w.frameWaiting || w.stopping || windowConnectionLost(); });
}

void WindowHost::monitorSize(int& width, int& height) const {
    width = window_->monitorWidth;
    height = window_->monitorHeight;
}

void WindowHost::present(const pc::Frame& frame) {
    Window& w = *window_;
    if (windowConnectionLost()) return;
    if (frame.kind == pc::Frame::Kind::Graphics && !frame.pixels) return;
    drawScreen(frame, w.filling);
    const std::int64_t refresh = w.refresh.frameShown(w.now());
    {
        std::lock_guard guard(w.lock);
        std::swap(w.filling, w.waiting);
        w.waitingRefresh = refresh;
        w.waitingGraphics = frame.kind == pc::Frame::Kind::Graphics;
        w.frameWaiting = true;
    }
    w.wait->wake();
}

// One frame a refresh, on the window's fixed schedule of refreshes; the window's thread
// shows it, so that neither the time that takes nor a wait for vsync holds the program.
double WindowHost::nextPresentTime() { return window_->refresh.nextFrameTime(); }

void WindowHost::tone(double hertz) {
    if (sound_) sound_->tone(hertz);
}

bool WindowHost::shutdownRequested() {
    Window& w = *window_;
    bool closed = false;
    {
        std::lock_guard guard(w.lock);
        closed = w.closeRequested;
    }
    return closed || stopSignalled() || windowConnectionLost() || (w.script && !w.script->status());
}

Status WindowHost::scriptStatus() const {
    return window_->script ? window_->script->status() : Status();
}

}  // namespace host
