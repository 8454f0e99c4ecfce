#include "acquisition/hand_scanner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "acquisition/greyscale.h"
#include "codepage/kamenicky.h"
#include "document/acquired_page.h"
#include "display/vga_display.h"
#include "document/page_view.h"
#include "pc/io.h"
#include "pc/machine.h"
#include "pc/memory.h"
#include "pc/memory_calls.h"
#include "pc/port_bus.h"
#include "picture/straighten.h"
#include "support/picture_files.h"
#include "support/fake_host.h"
#include "support/pattern_feed.h"
#include "support/recording_display.h"
#include "support/recording_interface.h"
#include "ui/key_input.h"

namespace {

using kavin::BwHandScanner;
using kavin::DocumentTemplate;
using kavin::PageView;
using test::RecordingOutput;

constexpr std::uint16_t Esc = kavin::key::Esc;
const std::string NotReady = "Skener není připraven, zkontrolujte jeho připojení."_kam;

using test::PatternFeed;

DocumentTemplate shape(float pageWidth, float pageHeight, const char* name = "Dopis") {
    DocumentTemplate result;
    std::snprintf(result.name, sizeof result.name, "%s", name);
    result.pageWidth = pageWidth;
    result.pageHeight = pageHeight;
    result.cropX = 0;
    return result;
}

class HandScannerTest : public ::testing::Test {
protected:
    // Fits the card with a page, or no card at all when `dotsPerCm` is 0.
    void fit(int dotsPerCm, double linesPerSecond = 1000, int rows = 0) {
        // A case of a table starts on a machine of its own.
        mouse.reset();
        machine.reset();
        feed.reset();
        if (dotsPerCm != 0) feed = std::make_unique<PatternFeed>(dotsPerCm, linesPerSecond, rows);
        machine = std::make_unique<test::TestMachine>(feed.get());
        // Keys come only from the test: asking for more is no reason to end.
        machine->host.shutdownWhenInputSpent = false;
        kavin::AppGlobals.display = &display;
        mouse = std::make_unique<kavin::MouseDevice>();
    }
    pc::Machine& pc() { return *machine->machine; }
    test::FakeHost& host() { return machine->host; }

    std::vector<std::uint8_t> expectedRows(int first, int count, std::size_t bytes) const {
        std::vector<std::uint8_t> rows;
        for (int row = first; row < first + count; ++row) {
            for (std::size_t i = 0; i < bytes; ++i) rows.push_back(PatternFeed::byteAt(row, i));
        }
        return rows;
    }

    std::unique_ptr<PatternFeed> feed;
    std::unique_ptr<test::TestMachine> machine;
    test::RecordingDisplay display;
    RecordingOutput output;
    std::unique_ptr<kavin::MouseDevice> mouse;
    BwHandScanner scanner;
};

// Every port access as "W27A=0F" or "R273=20".
std::vector<std::string> recordAccesses(pc::PortBus& ports, const std::function<void()>& work) {
    std::vector<std::string> trace;
    ports.setAccessObserver([&trace](pc::PortBus::Access access, std::uint16_t port, std::uint8_t value) {
        char text[16];
        std::snprintf(text, sizeof text, "%c%03X=%02X", access == pc::PortBus::Access::Write ? 'W' : 'R',
                      port, value);
        trace.emplace_back(text);
    });
    work();
    ports.setAccessObserver(nullptr);
    return trace;
}

TEST_F(HandScannerTest, ReadsEachLineThroughChannel3InTheDriversPortOrder) {
    fit(78, 50, 5);
    std::vector<std::uint8_t> buffer(200);
    std::uint16_t lines = 0;
    const std::vector<std::string> trace = recordAccesses(pc().ports, [&] {
        lines = scanner.readLines(buffer.data(), 2, [](const std::uint8_t*, std::uint16_t) { return true; });
    });
    ASSERT_EQ(lines, 2);
    // The one extra byte of each transfer is not part of the line.
    EXPECT_EQ(buffer, expectedRows(0, 2, 100));

    // lineWidth asks the card for its switch: on, the ready status, off. Then on for the scan.
    const std::vector<std::string> start = {"W27A=0F", "R273=20", "W27A=00", "W27A=0F"};
    ASSERT_GE(trace.size(), start.size());
    EXPECT_EQ(std::vector<std::string>(trace.begin(), trace.begin() + 4), start);

    std::size_t at = start.size();
    std::string page;
    std::string addressLow;
    std::string addressHigh;
    for (int line = 0; line < 2; ++line) {
        SCOPED_TRACE(line);
        ASSERT_LE(at + 11, trace.size());
        const std::vector<std::string> programming(trace.begin() + static_cast<long>(at),
                                                   trace.begin() + static_cast<long>(at + 11));
        // Line start, mask, mode, page, flip-flop, address, flip-flop, count 100, unmask.
        EXPECT_EQ(programming[0], "W27B=00");
        EXPECT_EQ(programming[1], "W00A=07");
        EXPECT_EQ(programming[2], "W00B=47");
        EXPECT_EQ(programming[3].substr(0, 5), "W082=");
        EXPECT_EQ(programming[4], "W00C=00");
        EXPECT_EQ(programming[5].substr(0, 5), "W006=");
        EXPECT_EQ(programming[6].substr(0, 5), "W006=");
        EXPECT_EQ(programming[7], "W00C=00");
        EXPECT_EQ(programming[8], "W007=64");
        EXPECT_EQ(programming[9], "W007=00");
        EXPECT_EQ(programming[10], "W00A=03");
        if (line == 0) {
            page = programming[3];
            addressLow = programming[5];
            addressHigh = programming[6];
        }
        // The same buffer for every line.
        EXPECT_EQ(programming[3], page);
        EXPECT_EQ(programming[5], addressLow);
        EXPECT_EQ(programming[6], addressHigh);
        at += 11;

        // The count is polled, flip-flop first, until it reads FFFFh, and not once more.
        int polls = 0;
        for (;; at += 3, ++polls) {
            ASSERT_LE(at + 3, trace.size());
            EXPECT_EQ(trace[at], "W00C=00");
            EXPECT_EQ(trace[at + 1].substr(0, 5), "R007=");
            EXPECT_EQ(trace[at + 2].substr(0, 5), "R007=");
            if (trace[at + 1] == "R007=FF" && trace[at + 2] == "R007=FF") break;
        }
        at += 3;
        // At 50 lines a second the second line is waited for.
        if (line == 1) {
            EXPECT_GT(polls, 0);
        }
    }
    EXPECT_EQ(std::vector<std::string>(trace.begin() + static_cast<long>(at), trace.end()),
              std::vector<std::string>{"W27A=00"});

    // The page and address bytes name the buffer that the card filled: its first byte,
    // the card's own, then the last line.
    const std::uint32_t physical = std::stoul(page.substr(5), nullptr, 16) << 16 |
                                   std::stoul(addressHigh.substr(5), nullptr, 16) << 8 |
                                   std::stoul(addressLow.substr(5), nullptr, 16);
    const std::uint8_t* transfer = pc().conventionalMemory.at(physical);
    EXPECT_EQ(transfer[0], 0x00);
    EXPECT_EQ(std::vector<std::uint8_t>(transfer + 1, transfer + 101), expectedRows(1, 1, 100));
}

TEST_F(HandScannerTest, AKeyEndsTheScanWithTheLinesCompletedAndMouseMotionDoesNot) {
    for (const int keyAt : {1, 500}) {
        SCOPED_TRACE(keyAt);
        fit(78, 200, 2000);
        feed->onRow = [this, keyAt](int row) {
            if (row == 3) host().moveMouse(5, -2);
            // Motion still waiting when the key comes must not hide the key.
            if (row == keyAt) {
                host().moveMouse(1, 1);
                host().pressKey(Esc);
            }
        };
        std::vector<std::uint8_t> buffer(100 * 1000);
        const std::uint16_t lines = scanner.readLines(buffer.data(), 1000, kavin::previewLine);
        EXPECT_EQ(lines, keyAt);
        // The scan took the hand's time: a line every 5 ms, the first at once, and the
        // key seen as soon as the last one was in.
        EXPECT_NEAR(host().clock, (keyAt - 1) * 0.005, 1e-6);
        EXPECT_EQ(std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + keyAt * 100),
                  expectedRows(0, keyAt, 100));
        // The key was taken, and the scanner is off again.
        EXPECT_EQ(kavin::peekKey(), 0);
        EXPECT_FALSE(scanner.scannerOn);
        EXPECT_TRUE(pc::inByte(0x273) & 0x80);
    }
}

TEST_F(HandScannerTest, EachPreviewShowsTheLineBeforeWhileTheNextIsTransferred) {
    fit(39, 1000, 10);
    std::vector<std::vector<std::uint8_t>> shown;
    std::vector<std::uint8_t> buffer(50 * 4);
    scanner.readLines(buffer.data(), 4, [&shown](const std::uint8_t* line, std::uint16_t index) {
        EXPECT_EQ(index, shown.size());
        shown.emplace_back(line, line + 50);
        return false;
    });
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[0], std::vector<std::uint8_t>(50, 0));  // nothing has come yet: paper
    for (int index = 1; index < 4; ++index) EXPECT_EQ(shown[index], expectedRows(index - 1, 1, 50));
}

TEST_F(HandScannerTest, TheSwitchGivesResolutionAndLineWidth) {
    struct Case {
        int dotsPerCm;
        std::uint16_t lineWidth;
    };
    for (const Case& position : {Case{156, 1016}, Case{117, 1016}, Case{78, 800}, Case{39, 400}}) {
        SCOPED_TRACE(position.dotsPerCm);
        fit(position.dotsPerCm);
        EXPECT_EQ(scanner.resolution(), position.dotsPerCm);
        EXPECT_EQ(scanner.lineWidth(), position.lineWidth);
        EXPECT_EQ(scanner.lineCount(), 0);
        EXPECT_FALSE(scanner.scannerOn);
        EXPECT_TRUE(pc::inByte(0x273) & 0x80);
    }
}

TEST_F(HandScannerTest, WithoutAScannerAKeyEndsTheWaitAndTheUserIsTold) {
    fit(0);
    host().scriptKeys({Esc});
    EXPECT_EQ(scanner.resolution(), 0);
    EXPECT_EQ(kavin::peekKey(), 0);  // the key was taken
    EXPECT_FALSE(scanner.scannerOn);

    host().scriptKeys({Esc});
    EXPECT_EQ(scanner.acquire(shape(21.5f, 29.5f)), nullptr);
    EXPECT_EQ(output.ui.texts(), std::vector<std::string>{RecordingOutput::error(NotReady)});
    EXPECT_TRUE(host().tones.empty());  // no signal to start scanning
}

TEST_F(HandScannerTest, ThePageWidthDecidesTheDirectionAndTheTemplateTheLines) {
    struct Case {
        int dotsPerCm;
        DocumentTemplate documentTemplate;
        const char* notice;
        std::uint16_t scanLines;
        std::uint16_t bytesPerLine;
        std::uint16_t pageWidth8;
        std::uint16_t pageHeight;
    };
    // 800 / 78 = 10.26 cm of strip: a 21.5 cm page lies across, trunc(78 x 21.5 x 1.25)
    // lines; 400 / 39 cm holds a 9 cm page standing, trunc(39 x 29.5 x 1.25) lines.
    const Case cases[] = {
        {78, shape(21.5f, 29.5f, "Dopis A4"), "Skenujte naležato \n78 bodů na cm\nvzor : Dopis A4", 2096,
         100, 262, 800},
        {39, shape(9.0f, 29.5f, "Kniha"), "Skenujte nastojato \n39 bodů na cm\nvzor : Kniha", 1438, 50, 50,
         1438},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dotsPerCm);
        fit(c.dotsPerCm, 1000, 3000);
        display.calls.clear();
        output.ui.presented.clear();
        const std::unique_ptr<PageView> page(scanner.acquire(c.documentTemplate));
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->width8, c.pageWidth8);
        EXPECT_EQ(page->height, c.pageHeight);
        EXPECT_EQ(page->bitsPerPixel, 1);

        std::vector<std::string> notices = {codepage::utf8ToKamenicky(c.notice)};
        if (c.pageHeight == 800) notices.push_back("Dokument se otáčí."_kam);
        EXPECT_EQ(output.ui.texts(), notices);
        EXPECT_EQ(output.ui.presented[0].mode, 1);
        ASSERT_EQ(host().tones.size(), 1u);  // the low beep: go
        EXPECT_NEAR(host().tones[0], 1193182.0 / 8192, 0.01);

        // The first line clears the instructions away. Then each line on screen line
        // index mod 480, with the 8 lines of its seam below it, round to the top; at the
        // end the screen is cleared.
        EXPECT_EQ(kavin::previewLines, 480);
        EXPECT_EQ(kavin::previewStride, 80);
        EXPECT_EQ(kavin::previewBytes, c.bytesPerLine);
        const std::string line = "," + std::to_string(c.bytesPerLine) + ")";
        const std::vector<std::string> previews = display.callsOf("putBytes");
        ASSERT_EQ(previews.size(), (c.scanLines - 1u) * 9u);
        EXPECT_EQ(display.calls.front(), "clearArea(0,0,80,60)");
        EXPECT_EQ(display.calls[1], "putBytes(80" + line);  // line 1, which shows line 0
        for (std::size_t call = 0; call < previews.size(); call += 9) {
            const std::size_t index = call / 9 + 1;
            ASSERT_EQ(previews[call], "putBytes(" + std::to_string(index % 480 * 80) + line) << index;
            for (std::size_t row = 1; row <= 8; ++row) {
                ASSERT_EQ(previews[call + row], "putBytes(" + std::to_string((index + row) % 480 * 80) + ",80)")
                    << index;
            }
        }
        EXPECT_EQ(display.calls.back(), "clearArea(0,0,80,60)");
    }
}

TEST_F(HandScannerTest, ALandscapeScanIsTurnedWithTheFirstLineAtTheLeftEdge) {
    struct Case {
        int scanLines;
        std::uint16_t width8;
    };
    // Only a last group of fewer than 8 lines is dropped.
    for (const Case& c : {Case{100, 12}, Case{804, 100}, Case{800, 100}}) {
        SCOPED_TRACE(c.scanLines);
        fit(78, 1000, 2000);
        feed->onRow = [this, c](int row) {
            if (row == c.scanLines) host().pressKey(Esc);
        };
        const std::unique_ptr<PageView> page(scanner.acquire(shape(21.5f, 29.5f)));
        ASSERT_NE(page, nullptr);
        ASSERT_EQ(page->width8, c.width8);
        ASSERT_EQ(page->height, 800);
        int wrong = 0;
        for (int y = 0; y < 800; ++y) {
            for (int x = 0; x < 8 * c.width8; ++x) {
                const bool turned = (page->pixels[y * c.width8 + x / 8] >> (7 - x % 8)) & 1;
                if (turned != PatternFeed::pixelAt(x, static_cast<std::size_t>(799 - y))) ++wrong;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(RotateBlock, MovesEveryPixelAQuarterTurnCounterClockwise) {
    // Strides unlike 1 and unlike each other; bytes between the strides stay untouched.
    constexpr std::size_t SourceStride = 3;
    constexpr std::size_t DestinationStride = 5;
    for (int oldY = 0; oldY < 8; ++oldY) {
        for (int oldX = 0; oldX < 8; ++oldX) {
            std::uint8_t source[8 * SourceStride] = {};
            source[oldY * SourceStride] = static_cast<std::uint8_t>(0x80 >> oldX);
            std::uint8_t destination[8 * DestinationStride];
            std::memset(destination, 0xEE, sizeof destination);
            kavin::rotateBlock(source, SourceStride, destination, DestinationStride);
            // New pixel (x, y) is old pixel (7 - y, x).
            const int newX = oldY;
            const int newY = 7 - oldX;
            for (int k = 0; k < 8; ++k) {
                const std::uint8_t expected = k == newY ? static_cast<std::uint8_t>(0x80 >> newX) : 0;
                EXPECT_EQ(destination[k * DestinationStride], expected) << oldX << "," << oldY << " k " << k;
                for (std::size_t gap = 1; gap < DestinationStride && k < 7; ++gap) {
                    EXPECT_EQ(destination[k * DestinationStride + gap], 0xEE);
                }
            }
        }
    }
}

TEST_F(HandScannerTest, AKeyBeforeTheFirstLineGivesNoPageAndAClearedScreen) {
    fit(78, 1000, 0);  // the hand never moves
    host().scriptKeys({Esc});
    EXPECT_EQ(scanner.acquire(shape(21.5f, 29.5f)), nullptr);
    EXPECT_EQ(display.calls.back(), "clearArea(0,0,80,60)");
    EXPECT_EQ(output.ui.texts().size(), 1u);  // only the prompt
}

TEST_F(HandScannerTest, ShortMemoryGivesTheLinesItHoldsOrSaysSo) {
    struct Case {
        std::size_t budget;
        std::uint16_t lines;  // 0: no page, and the shortage said
    };
    // Half of 50,000 bytes holds 250 lines of 100 bytes; a heap for one line gives one,
    // since half a line is no line; a heap for none gives no page.
    for (const Case& c : {Case{50000, 250}, Case{150, 1}, Case{50, 0}}) {
        SCOPED_TRACE(c.budget);
        fit(78, 1000, 1000);
        pc().farHeap.setBudget(c.budget);
        output.ui.presented.clear();
        const std::unique_ptr<PageView> page(scanner.acquire(shape(9.0f, 29.5f)));
        if (c.lines == 0) {
            EXPECT_EQ(page, nullptr);
            ASSERT_EQ(output.ui.texts().size(), 2u);
            EXPECT_EQ(output.ui.texts()[1], RecordingOutput::error(kavin::outOfMemoryText));
            EXPECT_EQ(display.calls.back(), "clearArea(0,0,80,60)");
            continue;
        }
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->height, c.lines);
        EXPECT_EQ(std::vector<std::uint8_t>(page->pixels, page->pixels + c.lines * 100),
                  expectedRows(0, c.lines, 100));
    }
}

TEST_F(HandScannerTest, ATurnWithoutMemoryKeepsThePageAsScanned) {
    fit(78, 1000, 2000);
    // Half of the heap holds 300 lines; the turn would need as much again.
    pc().farHeap.setBudget(60000);
    std::uint8_t* hog = nullptr;
    feed->onRow = [&hog](int row) {
        // Something else takes nearly all the rest while the user scans.
        if (row == 100) hog = static_cast<std::uint8_t*>(pc::farAlloc(pc::farFreeBytes() - 1000));
    };
    const std::unique_ptr<PageView> page(scanner.acquire(shape(21.5f, 29.5f)));
    pc::farFree(hog);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->width8, 100);
    EXPECT_EQ(page->height, 300);
    EXPECT_EQ(std::vector<std::uint8_t>(page->pixels, page->pixels + 300 * 100), expectedRows(0, 300, 100));
    const std::vector<std::string> texts = output.ui.texts();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[1], "Dokument se otáčí."_kam);
    EXPECT_EQ(texts[2], RecordingOutput::error(kavin::outOfMemoryText));
}

TEST_F(HandScannerTest, ARunEndedDuringTheScanLeavesTheScannerOffAndNoMemoryTaken) {
    fit(78, 1000, 2000);
    const std::size_t free = pc::farFreeBytes();
    // The window is closed: the first look at the keyboard ends the run.
    host().shutdownWhenInputSpent = true;
    EXPECT_THROW(scanner.acquire(shape(21.5f, 29.5f)), pc::ShutdownRequest);
    EXPECT_FALSE(scanner.scannerOn);
    EXPECT_TRUE(pc::inByte(0x273) & 0x80);
    EXPECT_EQ(pc::farFreeBytes(), free);
}

TEST_F(HandScannerTest, ThePreviewGoesIntoAllPlanesAtItsScreenLine) {
    fit(156);
    kavin::VgaDisplay vga;
    kavin::AppGlobals.display = &vga;
    kavin::previewLines = 480;
    kavin::previewStride = 80;
    kavin::previewBytes = 127;
    std::vector<std::uint8_t> line(127);
    for (std::size_t i = 0; i < line.size(); ++i) line[i] = static_cast<std::uint8_t>(i * 3 + 1);
    std::vector<std::uint8_t> print(80 * 11, 0x5A);
    vga.putBytes(0, print.data(), static_cast<std::uint16_t>(print.size()));
    kavin::previewLine(line.data(), 481);
    // Line 481 is screen line 1. Below it lie two lines of paper, which also cover the
    // end of a line longer than the screen's, four of dashes and two of paper again.
    std::vector<std::uint8_t> seam(80 * 8, 0);
    for (int row = 2; row < 6; ++row) {
        for (int byte = 0; byte < 80; byte += 2) seam[row * 80 + byte] = 0xFF;
    }
    for (int plane = 0; plane < 4; ++plane) {
        const std::vector<std::uint8_t> bytes = pc().vga.planeCopy(plane);
        const std::uint8_t* memory = bytes.data() + vga.startOffset;
        EXPECT_EQ(std::vector<std::uint8_t>(memory, memory + 80), std::vector<std::uint8_t>(80, 0x5A));
        EXPECT_EQ(std::vector<std::uint8_t>(memory + 80, memory + 160),
                  std::vector<std::uint8_t>(line.begin(), line.begin() + 80)) << plane;
        EXPECT_EQ(std::vector<std::uint8_t>(memory + 160, memory + 800), seam) << plane;
        EXPECT_EQ(memory[800], 0x5A);
    }
}

// A page of print fed row by row, drawn askew.
class AskewPageFeed : public pc::ScannerFeed {
public:
    AskewPageFeed(const test::BitPage& level, double degrees) : page_(level.width, level.height) {
        std::vector<std::uint8_t> grey(static_cast<std::size_t>(level.width) * level.height);
        for (int y = 0; y < level.height; ++y) {
            for (int x = 0; x < level.width; ++x) grey[static_cast<std::size_t>(y) * level.width + x] = level.print(x, y) ? 0 : 255;
        }
        picture::Picture view;
        view.width = level.width;
        view.height = level.height;
        view.bitsPerPixel = 8;
        view.stride = static_cast<std::size_t>(level.width);
        view.pixels = grey.data();
        picture::Picture turned;
        picture::turnPicture(view, degrees, std::size_t{1} << 30, turned);
        for (int y = 0; y < level.height; ++y) {
            for (int x = 0; x < level.width; ++x) {
                if (turned.row(y)[x] < 128) page_.set(x, y);
            }
        }
    }
    int dotsPerCm() const override { return 78; }
    double linesPerSecond() const override { return 1000; }
    bool nextRow(std::uint8_t* row, std::size_t bytes) override {
        if (given_ == page_.height) return false;
        std::memcpy(row, page_.bits.data() + static_cast<std::size_t>(given_) * page_.rowBytes(),
                    std::min(bytes, page_.rowBytes()));
        if (onRow) onRow(given_);
        ++given_;
        return true;
    }
    void rewind() override { given_ = 0; }

    test::BitPage page_;
    std::function<void(int row)> onRow;

private:
    int given_ = 0;
};

// A page drawn askew under the scanner is turned level, by either model, and the user is
// told; the grey model's text is read from its dots at their own resolution.
TEST(HandScanning, APageScannedAskewIsStraightened) {
    const test::BitPage level = test::printedPage(800, 900, 21);
    struct Case {
        const char* name;
        bool grey;
        double degrees;
    };
    for (const Case& c : {Case{"black and white", false, 2.5}, Case{"grey", true, -1.5}}) {
        AskewPageFeed feed(level, c.degrees);
        test::TestMachine machine(&feed);
        machine.host.shutdownWhenInputSpent = false;
        feed.onRow = [&machine, &feed](int row) {
            if (row == feed.page_.height - 1) machine.host.pressKey(kavin::key::Esc);
        };
        test::RecordingDisplay display;
        kavin::AppGlobals.display = &display;
        RecordingOutput output;
        const kavin::MouseDevice mouse;
        std::unique_ptr<BwHandScanner> scanner(c.grey ? new kavin::GreyHandScanner : new BwHandScanner);
        const std::unique_ptr<PageView> page(scanner->acquire(shape(9.5f, 12.0f)));
        kavin::AppGlobals.display = nullptr;
        ASSERT_NE(page, nullptr) << c.name;
        const std::vector<std::string> texts = output.ui.texts();
        EXPECT_NE(std::find(texts.begin(), texts.end(), "Dokument se narovnává."_kam), texts.end()) << c.name;
        EXPECT_NEAR(scanner->scanSkew, -c.degrees, 0.2) << c.name;
        const auto* acquired = dynamic_cast<const kavin::AcquiredPageView*>(page.get());
        ASSERT_NE(acquired, nullptr);
        if (c.grey) {
            ASSERT_NE(acquired->readingPicture, nullptr);
            EXPECT_EQ(acquired->readingPicture->dotsPerCm, 78);
            continue;
        }
        picture::Picture bits;
        bits.width = page->width8 * 8;
        bits.height = page->height;
        bits.bitsPerPixel = 1;
        bits.stride = page->width8;
        bits.pixels = page->pixels;
        EXPECT_EQ(picture::skewOfPrint(bits), 0.0) << c.name;
        EXPECT_LT(test::differenceToPrint(level, page->pixels, page->width8, page->height),
                  test::differenceToPrint(level, feed.page_.bits.data(), static_cast<int>(feed.page_.rowBytes()),
                                          feed.page_.height) / 3)
            << c.name;
    }
}

}  // namespace
