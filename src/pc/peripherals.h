// The back-ends behind the PC's peripheral devices, declared by the PC itself: the voice
// behind the DOS device MLUV and the page that the hand scanner's card reads.
//
// They are no part of the host that gives the PC its clock, its input and its screen
// (pc/host_interface.h). The process entry builds them once from its options and hands
// them to the machine as one bundle, so that a new device needs its pc/ file pair, one
// line where the machine is assembled, its back-end and its option, and the window and
// the headless runner never hear of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace pc {

// The device behind the DOS character device MLUV.
class SpeechDevice {
public:
    virtual ~SpeechDevice() = default;
    // Takes bytes of Kamenický text; returns how many were accepted.
    virtual std::size_t write(const std::uint8_t* data, std::size_t count) = 0;
    // The voice behind the device is still speaking what it was given. A device that
    // only passes the bytes on (a file) is never busy.
    virtual bool speaking() const { return false; }
    // Whether the voice tells which word it is saying; a file cannot.
    virtual bool tellsWords() const { return false; }
    // The word the listener hears now: the offset of its first byte among all the bytes
    // this device has been given, counted from 0. False when the voice is silent, says
    // none of these bytes, or does not tell.
    virtual bool spokenWord(std::uint64_t& offset) const {
        (void)offset;
        return false;
    }
};

// The positions of the hand scanner's resolution switch, in dots per centimetre.
inline constexpr int ScannerSwitchPositions[] = {39, 78, 117, 156};
constexpr bool isScannerSwitchPosition(int dotsPerCm) {
    for (const int position : ScannerSwitchPositions) {
        if (position == dotsPerCm) return true;
    }
    return false;
}

// What the hand scanner's interface card reads: one row of print after another.
class ScannerFeed {
public:
    virtual ~ScannerFeed() = default;
    // Position of the resolution switch: one of ScannerSwitchPositions.
    virtual int dotsPerCm() const = 0;
    // How many rows the user's hand delivers in a second.
    virtual double linesPerSecond() const = 0;
    // Fills `bytes` bytes (8 pixels each, leftmost in the most significant bit, a set bit
    // is print) with the next row: a narrower image is padded with paper, a wider one cut.
    // Returns false when the image has no more rows: the user has stopped moving.
    virtual bool nextRow(std::uint8_t* row, std::size_t bytes) = 0;
    // The scanner was switched on for a new pass: the user starts again at the top.
    virtual void rewind() {}
    // Whether the next row can be had now. A real scanner first reads its whole page,
    // which takes it a while after the pass begins; until then the card holds its line.
    virtual bool rowReady() { return true; }
    // Waits in real time until a row can be had, at most `seconds`.
    virtual void waitForRow(double seconds) { (void)seconds; }
};

// Everything the machine's peripheral devices are connected to. Each part may be
// missing: the device then behaves as one that is not fitted.
struct Peripherals {
    // A device for one open of MLUV, or none when there is no voice.
    std::function<std::unique_ptr<SpeechDevice>()> openSpeechDevice;
    // The page of the scanner card; without one no card is fitted. It must outlive the
    // machine.
    ScannerFeed* scannerFeed = nullptr;
    // Told of every key press as the machine takes it from the host, before the program
    // sees it: a voice falls silent at once, as the user expects of a key.
    std::function<void()> keyPressed;
};

}  // namespace pc
