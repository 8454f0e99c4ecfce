// The recogniser's life with the program: a page read in the background while the
// machine waits, a page replaced while it is being read, the recogniser destroyed in the
// middle of work, and the language data missing.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "codepage/kamenicky.h"
#include "document/page_view.h"
#include "pc/memory_calls.h"
#include "recognition/recognition_support.h"
#include "recognition/recognizer.h"
#include "support/thread_count.h"
#include "support/fake_host.h"
#include "support/temporary_directory.h"

namespace {

using kavin::Recognizer;

// A white page of 1 bit a pixel with a few black bars, as big as a letter, so that the
// work on it lasts long enough to be caught in the middle.
std::unique_ptr<kavin::PageView> barPage() {
    constexpr std::uint16_t Width8 = 205;
    constexpr std::uint16_t Height = 2300;
    auto* pixels = static_cast<std::uint8_t*>(pc::farAlloc(std::size_t{Width8} * Height));
    for (std::size_t y = 0; y < Height; ++y) {
        for (std::size_t x = 0; x < Width8; ++x) {
            const bool bar = (y / 20) % 3 == 0 && (x / 6) % 2 == 0 && x > 20 && x < 180;
            pixels[y * Width8 + x] = bar ? 0xFF : 0x00;
        }
    }
    return std::make_unique<kavin::PageView>(pixels, Width8, Height, 1, 1);
}

TEST(Recognizer, ReplacingOrDroppingAPageInTheMiddleLeavesNoThreadBehind) {
    test::TestMachine machine;
    const std::unique_ptr<kavin::PageView> page = barPage();
    const int before = test::threadCount();
    {
        Recognizer recognizer;
        recognizer.start(*page);
        const Recognizer::State state = recognizer.state();
        ASSERT_TRUE(state == Recognizer::State::Working || state == Recognizer::State::Unavailable);
        // A new page replaces the first one at once, and then goes away itself.
        recognizer.start(*page);
        recognizer.cancel();
        EXPECT_EQ(recognizer.state(), Recognizer::State::Idle);
        EXPECT_EQ(recognizer.text(), nullptr);
        EXPECT_EQ(test::settledThreadCount(before), before);
        EXPECT_FALSE(machine.machine->workerActivity()->busy());

        // Destroyed while it reads.
        recognizer.start(*page);
    }
    EXPECT_EQ(test::settledThreadCount(before), before);
    EXPECT_FALSE(machine.machine->workerActivity()->busy());
}

TEST(Recognizer, AFinishedPageIsTakenUpBetweenPollsWithoutTheClockRunningAhead) {
    test::TestMachine machine;
    const std::unique_ptr<kavin::PageView> page = barPage();
    Recognizer recognizer;
    recognizer.start(*page);
    const double started = machine.host.clock;
    test::waitForRecognition(recognizer);
    if (recognizer.state() == Recognizer::State::Unavailable) GTEST_SKIP() << "no language data";
    // The virtual clock waited for the worker instead of running on in frames.
    EXPECT_LE(machine.host.clock - started, 2 * test::FakeHost::FramePeriod);
    ASSERT_TRUE(recognizer.ready());
    // Bars are no text: nothing is made up from them.
    EXPECT_TRUE(recognizer.text()->lines.empty()) << recognizer.text()->utf8();
    EXPECT_FALSE(machine.machine->workerActivity()->busy());
}

TEST(Recognizer, MissingLanguageDataIsToldOnceAndNothingIsStartedAfterwards) {
    test::TestMachine machine;
    test::TemporaryDirectory empty;
    ASSERT_TRUE(empty.created());
    const std::unique_ptr<kavin::PageView> page = barPage();
    Recognizer recognizer(empty.hostPath());
    EXPECT_FALSE(recognizer.takeMissingNotice());

    recognizer.start(*page);
    test::waitForRecognition(recognizer);
    EXPECT_EQ(recognizer.state(), Recognizer::State::Unavailable);
    EXPECT_EQ(recognizer.text(), nullptr);
    EXPECT_TRUE(recognizer.takeMissingNotice());
    EXPECT_FALSE(recognizer.takeMissingNotice());
    EXPECT_NE(std::string(Recognizer::missingDataText()).find("tesseract-ocr-ces"), std::string::npos);

    const int before = test::threadCount();
    recognizer.start(*page);
    EXPECT_EQ(recognizer.state(), Recognizer::State::Unavailable);
    EXPECT_EQ(test::settledThreadCount(before), before);
    EXPECT_FALSE(recognizer.takeMissingNotice());
}

}  // namespace
