// The window's pacing, on a clock of the test's own: the retraces keep the display's
// schedule whatever a pass of the program or a presentation costs, at most one frame
// goes to the display a refresh, and the frame log shows it. The reading glide paced so
// moves at the speed set, one step at every refresh, none shown twice or left out.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "acquisition/bitmap_source.h"
#include "display/vga_display.h"
#include "document/page_view.h"
#include "host/frame_log.h"
#include "host/refresh_schedule.h"
#include "pc/machine.h"
#include "support/app_globals_guard.h"
#include "support/fake_host.h"
#include "support/recording_interface.h"
#include "support/temporary_directory.h"
#include "ui/key_input.h"

namespace {

constexpr double Period = 1.0 / 60.0;

TEST(RefreshSchedule, RetracesKeepTheirScheduleWhateverThePassesCost) {
    host::RefreshSchedule schedule(Period);
    double now = 5.0;
    // Nothing was waited for before: the display retraces as the program asks.
    const double first = schedule.retraceFor(now);
    EXPECT_EQ(first, now);
    // Passes that take all but nothing or nearly a whole refresh: ten seconds later the
    // retraces are where the display's rate puts them, not a microsecond later.
    const double costs[] = {0.0001, 0.009, 0.0165, 0.004};
    for (int pass = 1; pass <= 600; ++pass) {
        now += costs[pass % 4];
        const double at = schedule.retraceFor(now);
        ASSERT_NEAR(at, first + pass * Period, 1e-9) << "pass " << pass;
        ASSERT_GE(at, now) << "pass " << pass;
        now = at;
    }
    EXPECT_EQ(schedule.refreshAt(now) - schedule.refreshAt(first), 600);
}

TEST(RefreshSchedule, APassThatRanLongTakesNothingFromTheNext) {
    host::RefreshSchedule schedule(Period);
    const double first = schedule.retraceFor(1.0);
    // The pass ran for 1.4 refreshes: the retrace it is owed came while it ran, so it
    // goes on at once, and the one after keeps the schedule.
    double now = first + 1.4 * Period;
    EXPECT_NEAR(schedule.retraceFor(now), first + Period, 1e-9);
    now += 0.1 * Period;
    EXPECT_NEAR(schedule.retraceFor(now), first + 2 * Period, 1e-9);
    // Behind by more than a refresh, the program does not race through the retraces it
    // missed: the display retraces as it asks, and the schedule goes on from there.
    now = first + 2 * Period + 2.5 * Period;
    EXPECT_EQ(schedule.retraceFor(now), now);
    EXPECT_NEAR(schedule.retraceFor(now + 0.001), now + Period, 1e-9);
}

TEST(RefreshSchedule, AfterAPauseTheFirstRetraceIsAtOnceAndTheRefreshesCountOn) {
    host::RefreshSchedule schedule(Period);
    double now = schedule.retraceFor(2.0);
    now = schedule.retraceFor(now + 0.002);
    const std::int64_t before = schedule.refreshAt(now);
    // A key after half a second of waiting for it: its move is shown at once.
    now += 0.5;
    EXPECT_EQ(schedule.retraceFor(now), now);
    const std::int64_t after = schedule.refreshAt(now);
    EXPECT_GT(after, before + 29);
    EXPECT_EQ(schedule.refreshAt(now - 0.001), after - 1);
    EXPECT_EQ(schedule.refreshAt(now + Period), after + 1);
}

TEST(RefreshSchedule, OneFrameARefresh) {
    host::RefreshSchedule schedule(Period);
    EXPECT_EQ(schedule.nextFrameTime(), -std::numeric_limits<double>::infinity());
    const double retrace = schedule.retraceFor(3.0);
    const std::int64_t refresh = schedule.frameShown(retrace + 0.004);
    EXPECT_EQ(refresh, schedule.refreshAt(retrace));
    // The next frame waits for the next refresh, not for a refresh after this frame.
    EXPECT_NEAR(schedule.nextFrameTime(), retrace + Period, 1e-9);
    EXPECT_EQ(schedule.frameShown(retrace + Period), refresh + 1);
    // A new start of the schedule begins a new refresh, which may show a frame at once.
    const double later = retrace + 10 * Period + 0.003;
    const double restarted = schedule.retraceFor(later);
    EXPECT_EQ(restarted, later);
    EXPECT_LE(schedule.nextFrameTime(), restarted);
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            result.push_back(text.substr(start));
            break;
        }
        result.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return result;
}

TEST(FrameLog, OneLineOfThreeNumbersAFrameWrittenAtOnce) {
    test::TemporaryDirectory directory;
    const std::string path = directory.hostPath("frames.txt");
    auto created = host::FrameLog::create(path);
    ASSERT_TRUE(created) << created.error();
    host::FrameLog& log = **created;
    using Clock = host::FrameLog::Clock;
    const Clock::time_point at{std::chrono::microseconds(123456789)};
    log.frameShown(at, 7, std::chrono::microseconds(2300));
    // Readable while the run goes on.
    EXPECT_EQ(directory.read("frames.txt"), "123456789 7 2300\n");
    log.frameShown(at + std::chrono::microseconds(16667), 8, std::chrono::nanoseconds(999));
    EXPECT_EQ(directory.read("frames.txt"), "123456789 7 2300\n123473456 8 0\n");
    EXPECT_TRUE(log.status());
}

TEST(FrameLog, AFileThatCannotBeWrittenIsReported) {
    const auto missing = host::FrameLog::create("/nonexistent-directory/frames.txt");
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().find("cannot create the frame log /nonexistent-directory/frames.txt"),
              std::string::npos)
        << missing.error();
    // A disk that fills up: the run goes on, and the log says at the end that it is incomplete.
    auto full = host::FrameLog::create("/dev/full");
    ASSERT_TRUE(full) << full.error();
    (*full)->frameShown(host::FrameLog::Clock::now(), 1, {});
    (*full)->frameShown(host::FrameLog::Clock::now(), 2, {});
    const host::Status status = (*full)->status();
    ASSERT_FALSE(status);
    EXPECT_NE(status.error().find("the frame log /dev/full is incomplete"), std::string::npos) << status.error();
}

// A host that paces as the window does, on the test's clock: the retraces on the window's
// schedule, one frame a refresh, each frame shown by the window's own thread a fixed time
// after it was handed over, and every pass of the program costing time of its own.
class WindowPacedHost : public test::FakeHost {
public:
    explicit WindowPacedHost(host::FrameLog& log) : log_(log) {}

    static constexpr double PresentSeconds = 0.005;

    void waitForRetrace() override {
        ++retraces;
        clock = std::max(clock, schedule_.retraceFor(clock));
        if (firstRetrace < 0) firstRetrace = clock;
        // The program looks at the keyboard, and hands over the frame, soon after.
        clock += 0.0003;
    }
    double nextPresentTime() override { return schedule_.nextFrameTime(); }
    void present(const pc::Frame& frame) override {
        FakeHost::present(frame);
        const std::int64_t refresh = schedule_.frameShown(clock);
        const auto shown = host::FrameLog::Clock::time_point(
            std::chrono::duration_cast<host::FrameLog::Clock::duration>(
                std::chrono::duration<double>(100 + clock + PresentSeconds)));
        log_.frameShown(shown, refresh, std::chrono::milliseconds(5));
        positions.push_back({clock, 8 * vga->startAddress() + vga->pixelPanning()});
        // The rest of the pass, from next to nothing to most of a refresh.
        clock += PassSeconds[static_cast<std::size_t>(presents) % std::size(PassSeconds)];
    }

    struct Position {
        double time;
        int pixels;
    };
    const pc::VgaAdapter* vga = nullptr;
    std::vector<Position> positions;
    double firstRetrace = -1;

private:
    static constexpr double PassSeconds[] = {0.002, 0.011, 0.015, 0.0005, 0.007};
    host::FrameLog& log_;
    host::RefreshSchedule schedule_{Period};
};

TEST(WindowPacing, TheGlideShowsOneStepAtEveryRefreshAtTheSpeedSet) {
    test::TemporaryDirectory directory;
    const std::string logPath = directory.hostPath("frames.txt");
    auto log = host::FrameLog::create(logPath);
    ASSERT_TRUE(log) << log.error();

    WindowPacedHost paced(**log);
    paced.shutdownWhenInputSpent = false;
    paced.onInputWanted = [&paced] {
        if (paced.firstRetrace >= 0 && paced.clock >= paced.firstRetrace + 11 && paced.events.empty()) {
            paced.pressKey(kavin::key::Esc);
        }
    };
    pc::Machine machine(paced, pc::MachineOptions{});
    pc::MachineScope scope(machine);
    paced.vga = &machine.vga;
    test::AppGlobalsGuard guard;
    test::RecordingOutput output;
    kavin::VgaDisplay display;
    kavin::AppGlobals.display = &display;

    // The letter at zoom 2, one line longer than the glide, at the default speed of 0.4
    // columns, 3.2 pixels, a frame.
    std::string name = "C:" + std::string(KAVIN_PROGRAM_DIR) + "/DOPIS";
    std::replace(name.begin(), name.end(), '/', '\\');
    kavin::DocumentTemplate shape;
    shape.pageWidth = 21.0f;
    shape.textWidth = 21.0f;
    kavin::BitmapFileSource source;
    std::unique_ptr<kavin::PageView> page(source.loadBitmap(name.c_str(), shape));
    ASSERT_NE(page, nullptr);
    page->setZoom(2);
    page->textLeft = 0;
    page->textRight = page->width8;
    page->lineHeight = 40;
    page->readingMode(false, false);
    ASSERT_GE(paced.firstRetrace, 0);
    const double start = paced.firstRetrace;
    page.reset();
    log->reset();

    // The frame log, read back: the frames of the ten seconds after the first second.
    std::vector<std::int64_t> times;
    std::vector<std::int64_t> refreshes;
    for (const std::string& line : lines(directory.read("frames.txt"))) {
        long long at = 0;
        long long refresh = 0;
        long long took = 0;
        char more = 0;
        ASSERT_EQ(std::sscanf(line.c_str(), "%lld %lld %lld%c", &at, &refresh, &took, &more), 3) << line;
        EXPECT_EQ(took, 5000);
        const double seconds = static_cast<double>(at) / 1e6 - 100;
        if (seconds >= start + 0.5 && seconds < start + 10.5) {
            times.push_back(at);
            refreshes.push_back(refresh);
        }
    }
    ASSERT_NEAR(static_cast<double>(times.size()), 600, 1);
    for (std::size_t i = 1; i < times.size(); ++i) {
        ASSERT_NEAR(static_cast<double>(times[i] - times[i - 1]), 1e6 * Period, 1.0) << "frame " << i;
        ASSERT_EQ(refreshes[i], refreshes[i - 1] + 1) << "frame " << i;
    }

    // Every frame one step of 3 or 4 pixels on, 3.2 on average: the speed set.
    std::vector<WindowPacedHost::Position> glide;
    for (const auto& position : paced.positions) {
        if (position.time >= start + 0.5 && position.time < start + 10.5) glide.push_back(position);
    }
    ASSERT_GE(glide.size(), 599u);
    for (std::size_t i = 1; i < glide.size(); ++i) {
        const int moved = glide[i].pixels - glide[i - 1].pixels;
        ASSERT_TRUE(moved == 3 || moved == 4) << "frame " << i << " moved " << moved << " pixels";
    }
    const double perFrame = static_cast<double>(glide.back().pixels - glide.front().pixels) /
                            static_cast<double>(glide.size() - 1);
    EXPECT_NEAR(perFrame, 3.2, 0.032);
}

}  // namespace
