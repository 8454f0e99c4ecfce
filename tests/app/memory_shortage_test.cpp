// The readers short of memory: each allocation of a path fails in turn, from the first
// until the path needs no more, and every time the program must report the shortage in
// its own words (or leave it to the caller where that is the rule), give no other,
// misleading message, and hold nothing afterwards: no far block, no open file, no
// half-written kavin.cfg. Leaks of the objects themselves show in the sanitizer build.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "acquisition/bitmap_source.h"
#include "app/czech_text.h"
#include "codepage/kamenicky.h"
#include "config/config_file.h"
#include "config/settings.h"
#include "document/page_view.h"
#include "document/screen_font.h"
#include "document/text_view.h"
#include "pc/machine.h"
#include "support/allocation_failure.h"
#include "support/app_globals_guard.h"
#include "support/fake_host.h"
#include "support/recording_interface.h"
#include "support/temporary_directory.h"
#include "support/test_font.h"

namespace {

using test::FailingAllocation;

class MemoryShortageTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(directory.created());
        const std::string programDir = directory.dosPath();
        ASSERT_LT(programDir.size(), sizeof kavin::AppGlobals.programDir);
        std::snprintf(kavin::AppGlobals.programDir, sizeof kavin::AppGlobals.programDir, "%s",
                      programDir.c_str());
    }

    // The messages of the run so far (what waited for a key, not the notices that only
    // went by), and a fresh start for the next.
    std::vector<std::string> takeMessages() {
        std::vector<std::string> texts;
        for (const auto& each : output.ui.presented) {
            if (each.mode == 2) texts.push_back(each.text);
        }
        output.ui.presented.clear();
        return texts;
    }
    static std::string shortage() { return test::RecordingOutput::error(kavin::outOfMemoryText); }

    // Nothing of the program is left: far memory all free, no DOS handle open.
    void expectNothingHeld(std::size_t n) {
        EXPECT_EQ(pc::farFreeBytes(), machine.machine->farHeap.budget()) << "allocation " << n;
        EXPECT_EQ(machine.machine->farHeap.blockCount(), 0u) << "allocation " << n;
        EXPECT_TRUE(pc::dosImpl().files.empty()) << "allocation " << n;
    }

    test::TestMachine machine;
    test::TemporaryDirectory directory;
    test::RecordingOutput output;
    test::AppGlobalsGuard globals;
};

std::string shippedConfiguration() {
    std::ifstream in(std::string(KAVIN_SOURCE_DIR) + "/data/kavin.cfg", std::ios::binary);
    const std::string utf8{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return codepage::utf8ToKamenicky(utf8);
}

TEST_F(MemoryShortageTest, LoadingTheSettingsReportsEveryShortage) {
    const std::string original = shippedConfiguration();
    ASSERT_FALSE(original.empty());
    const std::string path = directory.write("kavin.cfg", original);
    const std::size_t needed = test::failEachAllocation([&](std::size_t n) {
        bool failed = false;
        bool loaded = false;
        {
            const FailingAllocation failing(n);
            kavin::Settings* settings = kavin::loadSettings(path.c_str());
            failed = failing.happened();
            // As the entry point checks them: settings that could not be made at all are a
            // shortage to report, settings that could not be loaded are destroyed.
            if (!kavin::constructionFailed(settings)) {
                loaded = true;
                settings->valid = false;  // not saved: the shortage may have cost a value
                delete settings;
            }
        }
        const std::vector<std::string> messages = takeMessages();
        if (failed) {
            EXPECT_FALSE(messages.empty()) << "allocation " << n;
            for (const std::string& message : messages) EXPECT_EQ(message, shortage()) << "allocation " << n;
        } else {
            EXPECT_TRUE(loaded && messages.empty());
        }
        EXPECT_EQ(directory.read("kavin.cfg"), original) << "allocation " << n;
        expectNothingHeld(n);
        return failed;
    });
    EXPECT_GT(needed, 50u);
}

TEST_F(MemoryShortageTest, SavingTheSettingsShortOfMemoryLeavesAFileThatLoads) {
    const std::string original = shippedConfiguration();
    const std::size_t needed = test::failEachAllocation([&](std::size_t n) {
        const std::string path = directory.write("kavin.cfg", original);
        std::unique_ptr<kavin::Settings> settings(kavin::loadSettings(path.c_str()));
        EXPECT_TRUE(settings && settings->valid);
        settings->stepX = 5;
        bool failed = false;
        {
            const FailingAllocation failing(n);
            settings.reset();  // saves
            failed = failing.happened();
        }
        const std::vector<std::string> messages = takeMessages();
        if (failed) {
            EXPECT_FALSE(messages.empty()) << "allocation " << n;
            for (const std::string& message : messages) EXPECT_EQ(message, shortage()) << "allocation " << n;
        }
        // The old file or a whole new one, never a part of one, and nothing beside it.
        EXPECT_EQ(directory.listing(), "kavin.cfg ") << "allocation " << n;
        settings.reset(kavin::loadSettings(path.c_str()));
        EXPECT_TRUE(settings && settings->valid) << "allocation " << n;
        if (!failed) {
            EXPECT_EQ(settings->stepX, 5);
        }
        settings->valid = false;
        takeMessages();
        expectNothingHeld(n);
        return failed;
    });
    EXPECT_GT(needed, 10u);
}

void putLittleEndian(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

// A bitmap of `width` x `height` pixels with a column of print in its middle third.
std::string bitmap(std::uint32_t width, std::uint32_t height, std::uint16_t bits) {
    const std::uint32_t rowBytes = (width * bits + 7) / 8;
    const std::uint32_t stride = (rowBytes + 3) / 4 * 4;
    std::string out = "BM";
    putLittleEndian(out, 0, 4);  // file size, not read
    putLittleEndian(out, 0, 4);
    putLittleEndian(out, 118, 4);
    putLittleEndian(out, 40, 4);
    putLittleEndian(out, width, 4);
    putLittleEndian(out, height, 4);
    putLittleEndian(out, 1, 2);
    putLittleEndian(out, bits, 2);
    out.resize(54, '\0');
    for (int colour = 0; colour < 16; ++colour) putLittleEndian(out, colour * 0x111111u, 4);
    for (std::uint32_t row = 0; row < height; ++row) {
        for (std::uint32_t i = 0; i < stride; ++i) {
            const bool print = i >= rowBytes / 3 && i < 2 * rowBytes / 3 && row % 3 != 0;
            out.push_back(print ? '\xFF' : '\0');
        }
    }
    return out;
}

TEST_F(MemoryShortageTest, ABitmapShortOfMemoryGivesNoPageOrAnUncutOne) {
    kavin::DocumentTemplate shape;
    shape.cropX = 1;
    shape.pageWidth = 4.0f;  // 312 dots of the 400 the pictures are wide
    shape.textWidth = 2.0f;
    for (const std::uint16_t bits : {1, 4}) {
        directory.write("PAGE.BMP", bitmap(400, 60, bits));
        const std::size_t needed = test::failEachAllocation([&](std::size_t n) {
            bool failed = false;
            {
                kavin::BitmapFileSource source;
                const FailingAllocation failing(n);
                const std::unique_ptr<kavin::PageView> page(
                    source.loadBitmap(directory.dosPath("PAGE").c_str(), shape));
                failed = failing.happened();
                const std::vector<std::string> messages = takeMessages();
                // The source says nothing of its own; a page that could not be made at all,
                // or one that could not be cut, is reported as a shortage.
                for (const std::string& message : messages) EXPECT_EQ(message, shortage()) << "allocation " << n;
                if (page) {
                    EXPECT_TRUE(page->valid);
                    EXPECT_EQ(page->width8 == 50, failed) << "uncut only when short, allocation " << n;
                    EXPECT_EQ(messages.size(), failed ? 1u : 0u) << "allocation " << n;
                } else {
                    EXPECT_TRUE(failed);
                }
            }
            expectNothingHeld(n);
            return failed;
        });
        EXPECT_GE(needed, 4u) << bits << " bits";
    }
}

TEST_F(MemoryShortageTest, AScreenFontShortOfMemoryIsReported) {
    const std::string path = directory.write("font.def", std::string(kavin::FontFileBytes, '\x55'));
    const std::size_t needed = test::failEachAllocation([&](std::size_t n) {
        bool failed = false;
        {
            const FailingAllocation failing(n);
            kavin::FileFont* font = new (std::nothrow) kavin::FileFont(path.c_str());
            failed = failing.happened();
            if (!kavin::constructionFailed(font)) delete font;
        }
        EXPECT_EQ(takeMessages(), failed ? std::vector<std::string>{shortage()} : std::vector<std::string>{})
            << "allocation " << n;
        expectNothingHeld(n);
        return failed;
    });
    EXPECT_EQ(needed, 2u);  // the object and its glyph table
}

TEST_F(MemoryShortageTest, ATextPictureShortOfMemoryIsLeftToItsCreator) {
    const test::TestFont font;
    const std::size_t needed = test::failEachAllocation([&](std::size_t n) {
        bool failed = false;
        {
            const FailingAllocation failing(n);
            kavin::TextView* view =
                new (std::nothrow) kavin::TextView("Operaci nelze uskutečnit,\nneboť není dostatek paměti."_kam, true);
            failed = failing.happened();
            // Its creator reports a view that could not be made; one without its picture is
            // destroyed, and the creator, which may be the one that shows messages, decides
            // what the user is told.
            if (!kavin::constructionFailed(view)) delete view;
        }
        const std::vector<std::string> messages = takeMessages();
        for (const std::string& message : messages) EXPECT_EQ(message, shortage()) << "allocation " << n;
        if (!failed) {
            EXPECT_TRUE(messages.empty());
        }
        expectNothingHeld(n);
        return failed;
    });
    EXPECT_EQ(needed, 2u);  // the object and its picture
}

}  // namespace
