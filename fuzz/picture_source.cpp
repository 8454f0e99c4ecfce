// Pictures and PDF documents as the program opens them from its file menu: any bytes,
// read through the DOS services and decoded within the far memory left. A file gives a
// page laid out by the template, or one message that names it. The end of an input says
// whether the template is the greyscale scanner's and cuts the page, which page of a
// PDF the user picks, and now and then which allocation fails; the front is the file.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "acquisition/picture_source.h"
#include "app/czech_text.h"
#include "app/report.h"
#include "codepage/kamenicky.h"
#include "document/page_view.h"
#include "fuzz/harness.h"
#include "pc/memory_calls.h"
#include "ui/user_interface.h"

namespace {

// Little far memory, so that the fuzzer spends its time on many small pictures.
constexpr std::size_t FarMemoryBytes = 512u << 10;

// Answers a PDF's menu of pages and its prompt for a page's number with the user's
// choice, and shows nothing.
class ChoosingInterface : public kavin::UserInterface {
public:
    explicit ChoosingInterface(std::uint8_t choice) : choice_(choice) { valid = true; }
    void present(int) override {}
    char* inputText(const char*, std::uint16_t, const char*) override {
        return choice_ == 0 ? nullptr : kavin::duplicateString(std::to_string(choice_).c_str());
    }
    int menu(const char* const* items, int) override {
        int count = 0;
        while (items[count] != nullptr) ++count;
        return count == 0 ? 0 : choice_ % (count + 1);
    }

private:
    std::uint8_t choice_;
};

}  // namespace

KAVIN_FUZZ_TARGET(picture_source) {
    fuzz::ProgramWorld& world = fuzz::programWorld();
    fuzz::InputTail tail(data, size);
    const std::size_t failing = tail.byte();
    const std::uint8_t flags = tail.byte();
    const std::uint8_t choice = tail.byte();
    const std::uint8_t pageSixteenths = tail.byte();
    world.writeFile("IN.PIC", tail.front());

    kavin::DocumentTemplate shape;
    const bool grey = flags & 1;
    if (grey) shape.scannerName = "GS4500G";
    shape.cropX = (flags >> 1) & 1;
    shape.cropY = (flags >> 2) & 1;
    shape.pageWidth = pageSixteenths / 16.0f;
    shape.textWidth = shape.pageWidth * 2 / 3;

    ChoosingInterface output(choice);
    kavin::UserInterface* const previous = kavin::AppGlobals.output;
    kavin::AppGlobals.output = &output;
    {
        const fuzz::FarMemoryLimit limit(FarMemoryBytes);
        kavin::PictureFileSource source;
        const std::size_t freeBefore = pc::farFreeBytes();
        fuzz::failAllocation(failing);
        const std::unique_ptr<kavin::PageView> page(source.loadPicture(world.dosPath("IN.PIC").c_str(), shape));
        fuzz::failAllocation(0);
        if (page) {
            // A picture of mostly tones is grey for any template.
            fuzz::check(page->bitsPerPixel == 4 || (!grey && page->bitsPerPixel == 1),
                        "a page is grey for the greyscale scanner, else grey or 1 bit");
            fuzz::check(page->width8 >= 1 && page->width8 <= source.lineWidth(),
                        "the page is at most as wide as the picture");
            fuzz::check(page->height >= 1 && page->height <= source.lineCount(),
                        "the page is at most as high as the picture");
            const std::size_t bytes = std::size_t{page->width8} * page->bitsPerPixel * page->height;
            fuzz::check(freeBefore - pc::farFreeBytes() == bytes, "the page holds exactly one block of its size");
            fuzz::check(page->textLeft <= page->textRight && page->textRight <= page->width8 &&
                            page->textTop <= page->textBottom && page->textBottom <= page->height,
                        "the text area lies on the page");
            fuzz::check(page->zoom >= 1 && page->zoom <= kavin::MaxZoom, "the zoom is 1 to 20");
            fuzz::touch(page->pixels, bytes);
        }
    }
    kavin::AppGlobals.output = previous;

    const std::string name = "IN.PIC";
    const std::string texts[] = {
        kavin::outOfMemoryText,
        "Soubor "_kam + name + " nelze přečíst, je poškozený nebo neznámého druhu."_kam,
        "Soubor "_kam + name + " je chráněn heslem."_kam,
        "Obrázek v souboru "_kam + name + " je příliš velký, není pro něj dostatek paměti."_kam,
        "Sejmutý obraz je příliš úzký, nelze jej oříznout."_kam,
    };
    const std::string noSuchPage = "Soubor "_kam + name + " nemá stránku "_kam;
    fuzz::check(world.messages.size() <= 1, "a picture gives at most one message");
    for (const std::string& message : world.messages) {
        fuzz::check(std::find(std::begin(texts), std::end(texts), message) != std::end(texts) ||
                        message.starts_with(noSuchPage),
                    "a picture that gives no page says what is wrong with the file");
    }
    fuzz::checkNothingHeld();
}
