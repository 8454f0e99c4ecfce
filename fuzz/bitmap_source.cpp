// Windows bitmap files as the program loads them, laid out by a document template with
// its cropping. The end of an input gives the template and, now and then, an allocation
// to fail; the front is the file.
#include <algorithm>
#include <cstring>
#include <memory>

#include "acquisition/bitmap_source.h"
#include "app/report.h"
#include "codepage/kamenicky.h"
#include "document/page_view.h"
#include "fuzz/harness.h"
#include "pc/memory_calls.h"

namespace {

// Draws a document template and an allocation to fail from the end of the input, loads the rest as
// a bitmap, and checks the resulting page against the file's own figures. The template's fields
// are taken in a fixed order, so moving one read changes what every later byte means and what
// stored inputs test. A load may end without a page; then only the messages and the held resources
// are checked.
kavin::DocumentTemplate templateFrom(fuzz::InputTail& tail) {
    kavin::DocumentTemplate shape;
    const std::uint8_t flags = tail.byte();
    shape.cropX = flags & 1;
    shape.cropY = (flags >> 1) & 1;
    const auto columns = static_cast<std::int16_t>(tail.word());
    // The word is read as signed, so 0xFFFF is -1 and becomes 1, as 0 does.
    shape.columns = std::max<std::int16_t>(1, columns);
    // Measures as a user writes them (sixteenths of a centimetre up to 16 cm), or any
    // real the configuration file can hold.
    const bool anyReal = (flags & 4) != 0;
    // A byte of 40 at a scale of 1/16 gives 2.5, and 255 gives just under 16.
    const auto measure = [&](float scale) { return anyReal ? tail.real() : tail.byte() * scale; };
    shape.pageWidth = measure(1.0f / 16);
    shape.textWidth = measure(1.0f / 16);
    shape.columnGap = measure(1.0f / 16);
    shape.fontHeight = measure(1.0f / 64);
    shape.targetZoom = measure(1.0f / 4);
    return shape;
}

}  // namespace

KAVIN_FUZZ_TARGET(bitmap_source) {
    fuzz::ProgramWorld& world = fuzz::programWorld();
    fuzz::InputTail tail(data, size);
    const std::size_t failing = tail.byte();
    const kavin::DocumentTemplate shape = templateFrom(tail);
    world.writeFile("in.BMP", tail.front());

    {
        kavin::BitmapFileSource source;
        const std::size_t freeBefore = pc::farFreeBytes();
        fuzz::failAllocation(failing);
        // The path goes in without its extension, though the file was written as in.BMP.
        const std::unique_ptr<kavin::PageView> page(
            source.loadBitmap(world.dosPath("in").c_str(), shape));
        // Disarmed before the checks, whose own allocations must not fail. An input byte of 0
        // makes the same call above, so that load runs with no failure.
        fuzz::failAllocation(0);
        if (page) {
            fuzz::check(page->bitsPerPixel == source.fileBitCount && page->bitsPerPixel >= 1 &&
                            page->bitsPerPixel <= 4,
                        "the page has the file's depth of 1 to 4 bits");
            fuzz::check(page->width8 >= 1 && page->width8 <= source.fileWidth8,
                        "the page is at most as wide as the file");
            fuzz::check(page->height >= 1 && page->height == source.fileHeight,
                        "the page has the file's lines");
            // Starting from size_t keeps the product from overflowing an int. A width8 of 10 at 4
            // bits and 100 lines gives 4000 bytes.
            const std::size_t bytes = std::size_t{page->width8} * page->bitsPerPixel * page->height;
            // The source is still alive here, so it must have given back any far memory it used
            // while loading.
            fuzz::check(freeBefore - pc::farFreeBytes() == bytes,
                        "the page holds exactly one block of its size");
            fuzz::check(page->textLeft <= page->textRight && page->textRight <= page->width8,
                        "the text area lies across the page");
            fuzz::check(page->textTop <= page->textBottom && page->textBottom <= page->height,
                        "the text area lies down the page");
            fuzz::check(page->zoom >= 1 && page->zoom <= kavin::MaxZoom, "the zoom is 1 to 20");
            fuzz::check(page->colours.mode == (page->bitsPerPixel > 1 ? 1 : 0),
                        "a colour file keeps its own palette");
            if (page->colours.mode == 1) {
                const std::uint8_t* palette = page->colours.palette();
                // All 48 bytes are checked whatever the depth, so entries that a shallow page
                // never shows must be in range too.
                fuzz::check(std::all_of(palette, palette + 48, [](std::uint8_t v) { return v < 64; }),
                            "palette levels are 0 to 63");
            }
            fuzz::touch(page->pixels, bytes);
        }
    }
    const std::string narrow = "Sejmutý obraz je příliš úzký, nelze jej oříznout."_kam;
    for (const std::string& message : world.messages) {
        // The texts are compared whole, so a change of wording in the loader has to be made here
        // as well. Having no message is also accepted.
        fuzz::check(message == kavin::outOfMemoryText || message == narrow,
                    "a bitmap gives no message but a shortage of memory or a page too narrow");
    }
    // Page and source went with the block above; inside it the page's pixels would still be held.
    fuzz::checkNothingHeld();
}
