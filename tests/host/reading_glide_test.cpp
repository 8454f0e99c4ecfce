// The reading glide on the headless runner, counted frame by frame through its virtual
// clock: over a sample page the glide shows a new picture at every refresh of the
// display, 60 a second, none shown twice and none left out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "acquisition/bitmap_source.h"
#include "display/vga_display.h"
#include "document/page_view.h"
#include "host/headless_host.h"
#include "host/key_script.h"
#include "pc/machine.h"
#include "support/app_globals_guard.h"
#include "support/recording_interface.h"

namespace {

constexpr double Frame = host::HeadlessHost::FramePeriod;

// The headless runner, taking every frame that changed and noting when it came and
// where it shows the picture (in pixels of the start address and the panning), and the
// time of the first wait for a retrace once asked to.
class FrameCountingHost : public host::HeadlessHost {
public:
    using HeadlessHost::HeadlessHost;

    double nextPresentTime() override { return 0; }
    void present(const pc::Frame&) override {
        shown.push_back({now(), 8 * vga->startAddress() + vga->pixelPanning()});
    }
    void waitForRetrace() override {
        HeadlessHost::waitForRetrace();
        if (watching && firstRetrace < 0) firstRetrace = now();
    }

    struct Shown {
        double time;
        int position;
    };
    const pc::VgaAdapter* vga = nullptr;
    std::vector<Shown> shown;
    bool watching = false;
    double firstRetrace = -1;
};

TEST(ReadingGlide, ShowsANewPictureAtEveryFrameOfTenSeconds) {
    // The script's wait begins at the reading's first look at the keyboard.
    auto script = host::parseKeyScript("wait 11\nkey Esc\nwait 1\n", "glide.keys");
    ASSERT_TRUE(script) << script.error();
    FrameCountingHost headless(std::move(*script));
    pc::Machine machine(headless, pc::MachineOptions{});
    pc::MachineScope scope(machine);
    headless.vga = &machine.vga;
    test::AppGlobalsGuard guard;
    test::RecordingOutput output;
    kavin::VgaDisplay display;
    kavin::AppGlobals.display = &display;

    // The letter, at zoom 2: 410 columns magnified, 330 to glide along a line at the
    // default speed of 0.4 columns a frame, longer than the ten seconds counted.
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
    ASSERT_GE(page->maxScrollX, 300);

    headless.watching = true;
    page->readingMode(false, false);
    ASSERT_GT(headless.firstRetrace, 0);

    // The frames of the ten seconds from the first retrace of the glide on.
    std::vector<FrameCountingHost::Shown> counted;
    for (const auto& frame : headless.shown) {
        if (frame.time >= headless.firstRetrace - 1e-9 && frame.time < headless.firstRetrace + 10 - 1e-6) {
            counted.push_back(frame);
        }
    }
    ASSERT_EQ(counted.size(), 600u);
    // Each frame one refresh after the last, the picture 3.2 pixels further on.
    for (std::size_t i = 1; i < counted.size(); ++i) {
        EXPECT_NEAR(counted[i].time - counted[i - 1].time, Frame, 1e-9) << "frame " << i;
        const int moved = counted[i].position - counted[i - 1].position;
        EXPECT_TRUE(moved == 3 || moved == 4) << "frame " << i << " moved " << moved << " pixels";
    }
    page.reset();
}

}  // namespace
