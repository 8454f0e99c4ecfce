// Page images for the scanner card (PBM and 1-bit BMP files), as the host loads them
// when it starts. A file is either refused with a message or gives rows of print that
// the card can read again and again from the top.
#include <algorithm>
#include <string>
#include <vector>

#include "fuzz/harness.h"
#include "host/page_image.h"

KAVIN_FUZZ_TARGET(page_image) {
    fuzz::ProgramWorld& world = fuzz::programWorld();
    world.writeFile("page.img", {reinterpret_cast<const char*>(data), size});
    const auto loaded = host::loadPageImage(world.hostPath("page.img"), 78, 200);
    const std::string& error = loaded.error();
    fuzz::check(loaded.ok() == error.empty() && (!loaded || *loaded != nullptr),
                "an image is either loaded or refused with a message");
    fuzz::check(error.find('\n') == std::string::npos, "the message is one line");
    if (!loaded) return;
    const std::unique_ptr<pc::ScannerFeed>& feed = *loaded;
    fuzz::check(feed->dotsPerCm() == 78 && feed->linesPerSecond() == 200, "the feed keeps its settings");

    // A line buffer wider than any scan line, so that the part past the image shows.
    std::vector<std::uint8_t> row(host::WidestScanLineBytes + 8, 0xAA);
    std::vector<std::uint8_t> first;
    long long rows = 0;
    while (feed->nextRow(row.data(), row.size())) {
        if (rows == 0) first = row;
        ++rows;
        fuzz::check(rows <= host::LargestPageImageSide, "an image has at most the largest height");
        if (rows > host::LargestPageImageSide) return;
        fuzz::check(std::all_of(row.begin() + host::WidestScanLineBytes, row.end(),
                                [](std::uint8_t b) { return b == 0; }),
                    "nothing is delivered past the widest scan line");
    }
    fuzz::check(rows >= 1, "a loaded image has rows");
    fuzz::check(!feed->nextRow(row.data(), row.size()), "after the last row none completes");
    feed->rewind();
    fuzz::check(feed->nextRow(row.data(), row.size()) && row == first, "the card reads the page again from its top");
}
