// The sample pages of the program directory, drawn on the emulated VGA as the program
// draws them, and compared through the PNG that a screenshot writes with the screen that
// the page's image, the zoom, the scroll position and the colours must give.
//
// Each page is loaded through the bitmap source with a template that crops it to its
// own page width, so the cropping runs and must give the file's picture back. It is then
// shown at every zoom at several scroll positions and scrolled by every kind of step: the
// incremental move with its two strips, the move put off while a movement key waits and
// then drawn in one step, and the jump that redraws everything. The same image is also
// shown in narrow and short windows, as pages narrower or shorter than the screen are,
// and in a cut-out band.
#include <png.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "acquisition/bitmap_source.h"
#include "display/vga_display.h"
#include "document/page_view.h"
#include "host/png_writer.h"
#include "host/screen_image.h"
#include "pc/machine.h"
#include "pc/memory.h"
#include "pc/memory_calls.h"
#include "pc/video_memory.h"
#include "support/app_globals_guard.h"
#include "support/fake_host.h"
#include "support/reference_rendering.h"
#include "support/temporary_directory.h"
#include "ui/key_input.h"

namespace {

using kavin::PageView;
using test::CellRect;
using test::Screen;

constexpr int ScreenColumns = 80;
constexpr int ScreenRows = 60;

// A sample page as the file holds it, decoded here without the program's reader.
struct FilePicture {
    std::uint16_t width8 = 0;
    std::uint16_t height = 0;
    std::uint16_t bitsPerPixel = 0;
    std::vector<std::uint8_t> lines;  // top line first, width8 x bits bytes each
    std::uint8_t palette[48] = {};    // the colour table as 6-bit DAC triples

    std::size_t lineBytes() const { return static_cast<std::size_t>(width8) * bitsPerPixel; }
};

std::uint32_t littleEndian(const std::string& bytes, std::size_t at, int count) {
    std::uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = value << 8 | static_cast<std::uint8_t>(bytes[at + i]);
    return value;
}

FilePicture decodeBitmap(const std::string& hostPath) {
    std::ifstream in(hostPath, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    FilePicture picture;
    if (bytes.size() < 54) return picture;
    const std::uint32_t offset = littleEndian(bytes, 10, 4);
    const std::uint32_t width = littleEndian(bytes, 18, 4);
    picture.height = static_cast<std::uint16_t>(littleEndian(bytes, 22, 4));
    picture.bitsPerPixel = static_cast<std::uint16_t>(littleEndian(bytes, 28, 2));
    picture.width8 = static_cast<std::uint16_t>((width + 7) / 8);
    const std::size_t stride = (picture.lineBytes() + 3) / 4 * 4;
    for (int line = picture.height - 1; line >= 0; --line) {
        const std::size_t at = offset + static_cast<std::size_t>(line) * stride;
        picture.lines.insert(picture.lines.end(), bytes.begin() + static_cast<long>(at),
                             bytes.begin() + static_cast<long>(at + picture.lineBytes()));
    }
    for (int colour = 0; colour < 16 && picture.bitsPerPixel == 4; ++colour) {
        for (int component = 0; component < 3; ++component) {
            // The table holds blue, green, red; the DAC takes red, green, blue.
            picture.palette[colour * 3 + component] =
                static_cast<std::uint8_t>(bytes[54 + colour * 4 + 2 - component]) / 4;
        }
    }
    return picture;
}

Screen readPng(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return {};
    Screen screen(static_cast<std::size_t>(image.width) * image.height);
    for (std::size_t i = 0; i < screen.size(); ++i) {
        screen[i] = static_cast<std::uint32_t>(rgb[3 * i] << 16 | rgb[3 * i + 1] << 8 | rgb[3 * i + 2]);
    }
    return screen;
}

// Where a page of this size must be shown at this zoom, worked out from the screen's
// size alone: a picture narrower or shorter than the screen is centred, and a cut-out
// band is centred on the screen and made smaller by the margins.
struct Layout {
    CellRect window;
    std::uint32_t maxScrollX;
    std::uint32_t maxScrollY;
};

Layout expectedLayout(std::uint16_t width8, std::uint16_t height, std::uint16_t zoom, float cutOut) {
    const int columns = std::min<int>(zoom * width8, ScreenColumns);
    const int rows = std::min<int>(height / 8 * zoom, ScreenRows);
    const int marginX = (ScreenColumns - columns) / 2;
    const int marginY = (ScreenRows - rows) / 2;
    Layout layout;
    layout.window = CellRect{marginX, marginY, ScreenColumns - 2 * marginX, ScreenRows - 2 * marginY};
    if (cutOut < 1.0f) {
        const int band = static_cast<int>(ScreenRows * cutOut);
        layout.window.top = (ScreenRows - band) / 2 + marginY;
        layout.window.rows = band - 2 * marginY;
    }
    layout.maxScrollX = static_cast<std::uint32_t>(std::max(zoom * width8 - (ScreenColumns - 2 * marginX), 0));
    layout.maxScrollY =
        static_cast<std::uint32_t>(std::max(zoom * height / 8 - (ScreenRows - 2 * marginY), 0));
    return layout;
}

class SamplePages : public ::testing::Test {
protected:
    SamplePages() {
        machine.host.shutdownWhenInputSpent = false;
        kavin::AppGlobals.display = &display;
        // A scheme of the user's, so that the colours of a black-and-white page are not
        // merely the defaults: yellow print on dark blue.
        colours.foregroundRed = 1.0f;
        colours.foregroundGreen = 1.0f;
        colours.foregroundBlue = 0.0f;
        colours.backgroundRed = 0.0f;
        colours.backgroundGreen = 0.0f;
        colours.backgroundBlue = 0.4f;
    }

    static std::string programDirectory(const std::string& name) {
        std::string path = "C:" + std::string(KAVIN_PROGRAM_DIR) + "/" + name;
        std::replace(path.begin(), path.end(), '/', '\\');
        return path;
    }

    std::unique_ptr<PageView> load(const std::string& name, const kavin::DocumentTemplate& shape) {
        kavin::BitmapFileSource source;
        return std::unique_ptr<PageView>(source.loadBitmap(programDirectory(name).c_str(), shape));
    }

    // How a check looks at the screen: as the headless runner's screenshot takes it, or
    // also written as that PNG file and read back. The file costs more than the drawing,
    // so one check of each zoom goes through it.
    enum class Capture { Screenshot, PngFile };

    Screen screenshot(Capture capture) {
        Screen screen;
        machine.host.capture([&](const pc::Frame& frame) {
            host::ScreenImage image;
            host::drawScreen(frame, image);
            if (capture == Capture::Screenshot) {
                screen = std::move(image.pixels);
                return;
            }
            const std::string path = folder.hostPath("shot.png");
            if (host::writePng(path, image)) screen = readPng(path);
        });
        return screen;
    }

    // Video memory beyond the visible screen holds what earlier drawing left there. A
    // pattern put there before every refresh shows any of it that a move brings onto the
    // screen without clearing it, which memory of colour 0 would hide.
    void refresh(PageView& page, bool allowDefer) {
        const auto end = static_cast<std::uint16_t>(display.startOffset + ScreenColumns * ScreenRows * 8);
        pc::videoFill(end, 0x5A, 65536 - ScreenColumns * ScreenRows * 8);
        page.refresh(allowDefer);
    }

    // Refreshes the page and compares the screen with the one its image must give at
    // this scroll position.
    ::testing::AssertionResult refreshAndCompare(PageView& page, const FilePicture& picture,
                                                 Capture capture = Capture::Screenshot) {
        refresh(page, false);
        return compare(page, picture, page.scrollX, page.scrollY, capture);
    }

    ::testing::AssertionResult compare(PageView& page, const FilePicture& picture,
                                       std::uint32_t originX, std::uint32_t originY,
                                       Capture capture = Capture::Screenshot) {
        const Layout layout = expectedLayout(picture.width8, picture.height, page.zoom, page.cutOut);
        const test::PageImage image{picture.lines.data(), picture.width8, picture.height,
                                    picture.bitsPerPixel};
        const Screen expected = test::referenceScreen(image, test::View{page.zoom, originX, originY},
                                                      layout.window, expectedColours(picture));
        return test::sameScreen(screenshot(capture), expected)
               << " at zoom " << page.zoom << ", origin (" << originX << ", " << originY
               << "), cut-out " << page.cutOut;
    }

    kavin::ColourScheme expectedColours(const FilePicture& picture) const {
        if (picture.bitsPerPixel == 1) return colours;
        kavin::ColourScheme own;
        own.mode = 1;
        std::memcpy(own.palette(), picture.palette, 48);
        return own;
    }

    void scrollTo(PageView& page, std::uint32_t x, std::uint32_t y) {
        page.scrollX = static_cast<std::uint16_t>(std::min<std::uint32_t>(x, page.maxScrollX));
        page.scrollY = static_cast<std::uint16_t>(std::min<std::uint32_t>(y, page.maxScrollY));
    }

    // Each zoom at three origins, then the scroll steps from the last of them.
    void showAtZooms(PageView& page, const FilePicture& picture, const std::vector<int>& zooms,
                     float cutOut) {
        for (const int zoom : zooms) {
            page.setZoom(static_cast<std::uint16_t>(zoom));
            if (cutOut < 1.0f) page.setCutOut(cutOut);
            const Layout layout = expectedLayout(picture.width8, picture.height, page.zoom, page.cutOut);
            ASSERT_EQ(page.maxScrollX, layout.maxScrollX) << "zoom " << zoom;
            ASSERT_EQ(page.maxScrollY, layout.maxScrollY) << "zoom " << zoom;

            // Where the zoom change left the view, the far corner, then an odd place.
            ASSERT_TRUE(refreshAndCompare(page, picture, Capture::PngFile));
            scrollTo(page, layout.maxScrollX, layout.maxScrollY);
            ASSERT_TRUE(refreshAndCompare(page, picture));
            scrollTo(page, layout.maxScrollX / 3 + 1, layout.maxScrollY * 2 / 5 + 3);
            ASSERT_TRUE(refreshAndCompare(page, picture));
            scrollSteps(page, picture, layout);
        }
    }

    void scrollSteps(PageView& page, const FilePicture& picture, const Layout& layout) {
        const CellRect shown = test::pictureArea(
            test::PageImage{nullptr, picture.width8, picture.height, picture.bitsPerPixel}, page.zoom,
            layout.window);
        // Incremental steps in every direction, each drawing its strips.
        const int steps[][2] = {{3, 5}, {-2, 0}, {1, -7}, {-1, -3}};
        for (const auto& step : steps) {
            scrollTo(page, static_cast<std::uint32_t>(std::max(0, page.scrollX + step[0])),
                     static_cast<std::uint32_t>(std::max(0, page.scrollY + step[1])));
            ASSERT_TRUE(refreshAndCompare(page, picture));
        }

        // Steps put off while a movement key waits: the screen stays as it was, until a
        // refresh without a waiting key draws the whole distance in one step.
        const std::uint16_t fromX = page.scrollX;
        const std::uint16_t fromY = page.scrollY;
        machine.host.pressKey(kavin::key::Down);
        ASSERT_TRUE(kavin::movementKeyPending());
        for (int i = 0; i < 2; ++i) {
            scrollTo(page, page.scrollX + 1u, page.scrollY + 3u);
            refresh(page, true);
        }
        if (page.scrollX != fromX || page.scrollY != fromY) {
            EXPECT_TRUE(compare(page, picture, fromX, fromY));
        }
        pc::machine().bios.clearKeyboard();
        ASSERT_TRUE(refreshAndCompare(page, picture));

        // A jump of the whole shown width and height redraws everything.
        scrollTo(page, page.scrollX >= shown.columns ? page.scrollX - shown.columns : page.scrollX + shown.columns,
                 page.scrollY >= shown.rows ? page.scrollY - shown.rows : page.scrollY + shown.rows);
        ASSERT_TRUE(refreshAndCompare(page, picture));
    }

    // A page of part of the picture: `width8` columns from the left and `height` lines
    // from the top, as a narrow or a short page.
    static std::unique_ptr<PageView> partOf(const FilePicture& picture, std::uint16_t width8,
                                            std::uint16_t height, FilePicture& part) {
        part.width8 = width8;
        part.height = height;
        part.bitsPerPixel = picture.bitsPerPixel;
        std::memcpy(part.palette, picture.palette, sizeof part.palette);
        auto* block = static_cast<std::uint8_t*>(pc::farAlloc(part.lineBytes() * height));
        for (std::size_t line = 0; line < height; ++line) {
            const std::uint8_t* from = picture.lines.data() + line * picture.lineBytes();
            part.lines.insert(part.lines.end(), from, from + part.lineBytes());
        }
        std::memcpy(block, part.lines.data(), part.lines.size());
        return std::make_unique<PageView>(block, width8, height, 1, picture.bitsPerPixel);
    }

    enum class Window { Whole, CutOutBand };

    void checkSample(const std::string& name, const kavin::DocumentTemplate& shape, Window window) {
        const FilePicture picture = decodeBitmap(std::string(KAVIN_PROGRAM_DIR) + "/" + name + ".BMP");
        ASSERT_GT(picture.height, 0) << name << " is missing from the program directory";
        std::unique_ptr<PageView> page = load(name, shape);
        ASSERT_NE(page, nullptr);
        ASSERT_EQ(page->width8, picture.width8);
        ASSERT_EQ(page->height, picture.height);
        ASSERT_EQ(0, std::memcmp(page->pixels, picture.lines.data(), picture.lines.size()));
        if (picture.bitsPerPixel == 1) page->colours = colours;

        std::vector<int> everyZoom;
        for (int zoom = 1; zoom <= kavin::MaxZoom; ++zoom) everyZoom.push_back(zoom);
        if (window == Window::Whole) {
            showAtZooms(*page, picture, everyZoom, 1.0f);
        } else {
            showAtZooms(*page, picture, {1, 2, 3, 5, 8, 13, 20}, 0.5f);
        }
        page.reset();

        // Narrow and short windows: the left 37 columns of the page, and its top 23 rows
        // and a few lines, which fill the screen's width or height only from zoom 3.
        const std::pair<int, int> parts[] = {{37, picture.height}, {picture.width8, 23 * 8 + 5}};
        for (const auto& [width8, height] : parts) {
            FilePicture part;
            std::unique_ptr<PageView> smaller = partOf(picture, static_cast<std::uint16_t>(width8),
                                                       static_cast<std::uint16_t>(height), part);
            smaller->colours = expectedColours(picture);
            if (window == Window::Whole) {
                showAtZooms(*smaller, part, {1, 2, 3}, 1.0f);
            } else {
                showAtZooms(*smaller, part, {1, 2}, 0.8f);
            }
        }
    }

    test::TestMachine machine;
    kavin::VgaDisplay display;
    test::TemporaryDirectory folder;
    kavin::ColourScheme colours;
    test::AppGlobalsGuard globals;  // last, so that it is put back before the display goes
};

kavin::DocumentTemplate croppingTemplate(float pageWidth, float textWidth, std::int16_t columns,
                                         float gap) {
    kavin::DocumentTemplate shape;
    shape.pageWidth = pageWidth;
    shape.textWidth = textWidth;
    shape.columns = columns;
    shape.columnGap = gap;
    shape.cropX = 1;
    return shape;
}

// Each sample with a template of its own page width: the letter on A4, the newspaper in
// two columns, the leaflet on A5.
struct Sample {
    const char* name;
    kavin::DocumentTemplate shape;
};

const Sample Samples[] = {
    {"DOPIS", croppingTemplate(21.0f, 16.0f, 1, 0.0f)},
    {"NOVINY", croppingTemplate(28.0f, 12.2f, 2, 1.0f)},
    {"BAREVNA", croppingTemplate(14.8f, 11.8f, 1, 0.0f)},
};

TEST_F(SamplePages, AreDrawnExactlyAtEveryZoomAndScrollStep) {
    for (const Sample& sample : Samples) {
        SCOPED_TRACE(sample.name);
        checkSample(sample.name, sample.shape, Window::Whole);
        if (HasFatalFailure()) return;
    }
}

TEST_F(SamplePages, TheStartUpPictureFillsTheScreenAtZoomOne) {
    const FilePicture picture = decodeBitmap(std::string(KAVIN_PROGRAM_DIR) + "/logo.bmp");
    std::unique_ptr<PageView> page = load("logo", kavin::DocumentTemplate{});
    ASSERT_NE(page, nullptr);
    page->colours = colours;
    page->setZoom(1);
    EXPECT_EQ(page->marginX + page->marginY + page->maxScrollX + page->maxScrollY, 0);
    EXPECT_TRUE(refreshAndCompare(*page, picture, Capture::PngFile));
}

TEST_F(SamplePages, AreDrawnExactlyInACutOutBandAndScrolledThere) {
    // A move that is both vertical and sideways carries one line of memory from outside
    // the old screen into the blank rows beside the band (the bottom right of the row
    // above the cleared strip, or the top left of the row below it); the display must
    // clear that row too.
    for (const Sample& sample : Samples) {
        SCOPED_TRACE(sample.name);
        checkSample(sample.name, sample.shape, Window::CutOutBand);
        if (HasFatalFailure()) return;
    }
}

}  // namespace
