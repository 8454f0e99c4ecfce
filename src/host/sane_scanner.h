// A real scanner behind the hand-scanner card, through SANE.
//
// When the program switches the card on for a pass, the scanner reads a page in the
// background: a strip as wide as the hand scanner's line, down the whole length of the
// scanner, in grey at the switch's resolution (a third of it for the greyscale model).
// The page is then thresholded, or turned into the greyscale model's dot patterns, as a
// page image is, and the card delivers its rows at the hand's pace, so that the program's
// scan, its preview, the turn of a page scanned lying across and the layout all run as
// they do with the hand scanner. Until the page is there the card holds its first line;
// the machine waits for it in real time, which a headless run's virtual clock does not
// see, so that a scripted scan gives the same page however long the scanner takes.
//
// SANE itself runs in the helper kavin-sane (host/sane_helper.h), one process a page,
// which is killed when it hangs or is no longer wanted.
#pragma once

#include <memory>
#include <string>

#include "host/page_image.h"
#include "host/result.h"
#include "pc/peripherals.h"

namespace host {

// Where the helper is and how long it may take.
struct SaneHelper {
    std::string path;
    // It is given up when it writes nothing for this long: a scanner warming up its lamp
    // may be silent for a good while.
    double silenceSeconds = 60;
    // How long it may take to end when it is done or asked to stop, before it is killed.
    double graceSeconds = 2;
};

// The helper that belongs to the executable at `executable`: the one beside it.
std::string saneHelperBeside(const std::string& executable);

// Opens the SANE device named `device`, or the first one SANE finds when it is empty, for
// a card whose switch stands at `dotsPerCm` and whose user delivers `linesPerSecond` rows a
// second. Fails with the reason for the user when there is no such scanner, it cannot be
// opened or the helper does not answer.
Result<std::unique_ptr<pc::ScannerFeed>> openSaneScanner(const SaneHelper& helper,
                                                         const std::string& device, int dotsPerCm,
                                                         double linesPerSecond, PageImageKind kind);

}  // namespace host
