// Document files (.KVD) as the program opens them: saved pages, the history and the
// manual. A file is refused with one message that names it, or it gives a page that
// agrees with its header, holds exactly the file's image and saves and loads again
// unchanged. The page is then shown and worked with a few viewer keys, since a header
// sets what the viewer trusts: the zoom, the colours, the text area and the line height.
//
// The end of an input chooses an allocation to fail while the file is read, whether the
// page is shown, and four viewer commands; the front is the file.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/report.h"
#include "codepage/kamenicky.h"
#include "display/vga_display.h"
#include "document/document_file.h"
#include "document/page_view.h"
#include "fuzz/harness.h"
#include "pc/memory_calls.h"
#include "ui/key_input.h"

namespace {

namespace key = kavin::key;
using Keys = std::vector<std::uint16_t>;

// Where the header keeps what the page is; the format is the program's own.
constexpr std::size_t Width8At = 39;
constexpr std::size_t HeightAt = 41;
constexpr std::size_t BitsPerPixelAt = 43;
constexpr std::size_t ZoomAt = 45;
constexpr std::size_t ColoursAt = 47;
constexpr std::size_t TextAreaAt = 97;  // left, top, right, bottom
constexpr std::size_t LineHeightAt = 105;

std::uint16_t word(std::string_view file, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(file[at]) |
                                      static_cast<std::uint8_t>(file[at + 1]) << 8);
}

bool inUnitRange(float component) { return component >= 0.0f && component <= 1.0f; }

// Mode 0 shows six components, each of which the colour keys move between 0 and 1.
bool componentsInRange(const kavin::ColourScheme& colours) {
    return colours.mode != 0 ||
           (inUnitRange(colours.foregroundRed) && inUnitRange(colours.foregroundGreen) &&
            inUnitRange(colours.foregroundBlue) && inUnitRange(colours.backgroundRed) &&
            inUnitRange(colours.backgroundGreen) && inUnitRange(colours.backgroundBlue));
}

bool samePage(const kavin::PageView& a, const kavin::PageView& b) {
    const std::size_t bytes = std::size_t{a.width8} * a.height * a.bitsPerPixel;
    return a.width8 == b.width8 && a.height == b.height && a.bitsPerPixel == b.bitsPerPixel &&
           a.zoom == b.zoom && a.textLeft == b.textLeft && a.textTop == b.textTop &&
           a.textRight == b.textRight && a.textBottom == b.textBottom &&
           a.lineHeight == b.lineHeight &&
           std::memcmp(&a.colours, &b.colours, sizeof a.colours) == 0 &&
           std::memcmp(a.pixels, b.pixels, bytes) == 0;
}

// What a loaded page must be: the header's page, with the file's image.
void checkAgainstFile(const kavin::PageView& page, std::string_view file, std::size_t farTaken) {
    fuzz::check(page.width8 == word(file, Width8At) && page.height == word(file, HeightAt) &&
                    page.bitsPerPixel == word(file, BitsPerPixelAt) && page.zoom == word(file, ZoomAt),
                "the page has the sizes and the zoom of its header");
    fuzz::check(page.width8 >= 1 && page.height >= 1 && (page.bitsPerPixel == 1 || page.bitsPerPixel == 4),
                "a page has pixels of 1 or 4 bits");
    fuzz::check(page.zoom >= 1 && page.zoom <= kavin::MaxZoom, "the zoom is 1 to 20");
    const std::size_t bytes = std::size_t{page.width8} * page.height * page.bitsPerPixel;
    fuzz::check(file.size() == kavin::DocumentHeaderSize + bytes, "the file holds the header and the image exactly");
    fuzz::check(farTaken == bytes, "the page holds exactly one block of its size");
    fuzz::check(std::memcmp(page.pixels, file.data() + kavin::DocumentHeaderSize, bytes) == 0,
                "the image is the file's");
    fuzz::check(page.textLeft == word(file, TextAreaAt) && page.textTop == word(file, TextAreaAt + 2) &&
                    page.textRight == word(file, TextAreaAt + 4) &&
                    page.textBottom == word(file, TextAreaAt + 6) &&
                    page.lineHeight == word(file, LineHeightAt),
                "the text area and the line height are the header's");
    // Colours are the file's, whatever they are: the display and the colour keys hold
    // what they show to 0 to 1.
    kavin::ColourScheme stored;
    std::memcpy(&stored, file.data() + ColoursAt, sizeof stored);
    fuzz::check(std::memcmp(&stored, &page.colours, sizeof stored) == 0, "the colours are the file's");
}

// The viewer commands an input may choose, each with the keys that the level bar or the
// reading mode then reads.
const Keys Commands[] = {
    {key::Right}, {key::Down}, {key::End}, {key::PgDn}, {key::CtrlEnd}, {key::CtrlPgDn}, {key::Home},
    {key::GreyPlus}, {key::GreyMinus}, {0x0231 /* 1 */}, {0x0938 /* 8 */}, {key::F9}, {key::F10},
    {0x186F /* o */}, {0x1769 /* i */},
    {0x2E63 /* c */, key::Right, key::Enter}, {0x2C7A /* z */, key::Left, key::Left, key::Enter},
    {0x326D /* m */, key::End, key::Esc}, {0x256B /* k */, key::Right, key::Right, key::Enter},
    {0x1F73 /* s */, key::Home, key::CtrlEnter, key::Left, key::Enter},
    {key::GreyStar, key::Right, key::Enter, key::Down, key::Esc},
};
constexpr std::size_t CommandCount = std::size(Commands);
// A further choice reads the page from the corner of its text area, as Shift+Grey* does.
constexpr std::size_t ReadFromStart = CommandCount;

void showAndUse(kavin::PageView& page, const std::uint8_t* choices, std::size_t count) {
    kavin::VgaDisplay display;
    kavin::AppGlobals.display = &display;
    const bool coloursInRange = componentsInRange(page.colours);
    page.refresh(false);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t choice = choices[i] % (CommandCount + 1);
        if (choice == ReadFromStart) {
            fuzz::withKeys({key::Down, key::Enter, key::Esc}, [&] { page.readingMode(true, false); });
            continue;
        }
        const Keys& keys = Commands[choice];
        fuzz::withKeys(Keys(keys.begin() + 1, keys.end()),
                       [&] { fuzz::check(page.handleCommand(keys.front()), "a viewer key is taken"); });
        page.refresh(false);
        fuzz::check(page.zoom >= 1 && page.zoom <= kavin::MaxZoom, "the zoom stays 1 to 20");
        fuzz::check(page.scrollX <= page.maxScrollX && page.scrollY <= page.maxScrollY,
                    "the view stays on the page");
        // Zooming out narrows a band below the tenth that the band keys stop at: it keeps
        // showing the same lines of the page.
        fuzz::check(page.cutOut > 0.0f && page.cutOut <= 1.0f, "the band is a part of the screen");
        fuzz::check(!coloursInRange || componentsInRange(page.colours),
                    "colour components of 0 to 1 stay so");
    }
    kavin::AppGlobals.display = nullptr;
}

}  // namespace

KAVIN_FUZZ_TARGET(document_file) {
    fuzz::ProgramWorld& world = fuzz::programWorld();
    fuzz::InputTail tail(data, size);
    const std::size_t failing = tail.byte();
    const std::uint8_t flags = tail.byte();
    std::uint8_t choices[4];
    for (std::uint8_t& choice : choices) choice = tail.byte();
    const std::string_view file = tail.front();
    world.writeFile("IN.KVD", file);

    const std::size_t freeBefore = pc::farFreeBytes();
    fuzz::failAllocation(failing);
    std::unique_ptr<kavin::PageView> page(kavin::loadDocument(world.dosPath("IN").c_str()));
    const bool failed = fuzz::allocationFailed();
    fuzz::failAllocation(0);
    if (!page) {
        const std::string name = world.dosPath("IN.KVD");
        const std::string texts[] = {
            kavin::outOfMemoryText,
            "Chyba při čtení ze souboru "_kam + name + ".",
            "Soubor "_kam + name + " není vytvořen programem KAVIN."_kam,
            "Soubor "_kam + name + " byl vytvořen jinou verzí programu."_kam,
        };
        fuzz::check(world.messages.size() == 1, "a file refused says why, once");
        fuzz::check(std::find(std::begin(texts), std::end(texts), world.messages.front()) != std::end(texts),
                    "a refused file gets the message for what is wrong with it");
        fuzz::check(!failed || world.messages.front() == kavin::outOfMemoryText,
                    "a shortage is reported as one");
        fuzz::checkNothingHeld();
        return;
    }
    fuzz::check(world.messages.empty(), "a page that loads says nothing");
    checkAgainstFile(*page, file, freeBefore - pc::farFreeBytes());

    // Saved and loaded again, the page comes back as it was, and no temporary file stays.
    fuzz::check(kavin::saveDocument(page.get(), world.dosPath("AGAIN").c_str(), "fuzz"), "a loaded page saves");
    {
        const std::unique_ptr<kavin::PageView> again(kavin::loadDocument(world.dosPath("AGAIN").c_str()));
        fuzz::check(again && samePage(*page, *again), "a saved page loads as it was");
    }
    fuzz::check(world.listing() == "AGAIN.KVD IN.KVD ", "nothing is left beside the saved file");

    if (flags & 1) showAndUse(*page, choices, std::size(choices));
    page.reset();
    for (const std::string& message : world.messages) {
        fuzz::check(message == "Není známa výška řádky. Doplňte ji do příslušnéhjo vzoru."_kam,
                    "viewing a page reports only a missing line height");
    }
    fuzz::checkNothingHeld();
}
