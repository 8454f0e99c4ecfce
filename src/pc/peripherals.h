// The back-ends behind the PC's peripheral devices, declared by the PC itself: the voice
// behind the DOS device MLUV, the page that the hand scanner's card reads and the camera
// behind the camera card.
//
// They are no part of the host that gives the PC its clock, its input and its screen
// (pc/host_interface.h). The process entry builds them once from its options and hands
// them to the machine as one bundle, so that a new device needs its pc/ file pair, one
// line where the machine is assembled, its back-end and its option, and the window and
// the headless runner never hear of it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pc/dos.h"

namespace pc {

// What came of a request to change how the voice speaks.
enum class VoiceChange {
    Done,     // text written from now on is spoken so
    NoVoice,  // the device has no voice to change (a file)
    Refused,  // the voice cannot speak so: a rate out of its range, a voice it does not have
};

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
    // Where the last key that silenced the voice cut it off: the offset of the first byte
    // of the word it was saying then, or of the next word it was about to say. False when
    // no key has cut off any of this device's bytes, or the voice does not tell.
    virtual bool cutWord(std::uint64_t& offset) const {
        (void)offset;
        return false;
    }
    // The rate (percent of the voice's normal rate, within the range that pc/dos.h gives,
    // or OwnSpeechRate) and the voice (its name in Kamenický, empty for the engine's own)
    // for the text written after the change; what was written before is spoken as it was.
    virtual VoiceChange setRate(int percent) {
        (void)percent;
        return VoiceChange::NoVoice;
    }
    virtual VoiceChange setVoice(const std::string& name) {
        (void)name;
        return VoiceChange::NoVoice;
    }
    // The names of the voices that speak the program's Czech, in Kamenický.
    virtual std::vector<std::string> voices() const { return {}; }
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

// One picture of a camera in grey: `width` x `height` bytes, row after row, top first,
// 0 black to 255 white.
struct CameraFrame {
    std::vector<std::uint8_t> grey;
    int width = 0;
    int height = 0;
    // Counts the camera's frames from 1, since the feed was made.
    std::uint64_t number = 0;
    // When the camera took it, as well as the feed can tell: for the trace that says how
    // long a frame takes to reach the screen.
    std::chrono::steady_clock::time_point taken{};
};

// The camera that the camera card shows: a document camera, a webcam, a video.
class CameraFeed {
public:
    // How frames come. Live: by themselves, at the camera's pace. Stepped: one each time
    // the machine asks for it, so that a machine on a virtual clock takes the same frames
    // at the same moments of that clock in every run.
    enum class Pace { Live, Stepped };

    virtual ~CameraFeed() = default;
    // The frames a second that the camera is asked for.
    virtual double framesPerSecond() const = 0;
    // Starts taking pictures. `news` is called from a thread of the feed's own after each
    // frame that comes live, and when the camera fails; it only wakes the machine. False
    // when the camera cannot start: failure() says why.
    virtual bool start(Pace pace, std::function<void()> news) = 0;
    // Stops taking pictures; `news` is not called after this returns.
    virtual void stop() = 0;
    // Stepped: waits in real time for the camera's next frame, which becomes the newest.
    // False when none comes: failure() says why.
    virtual bool step() = 0;
    // The number of the newest frame, 0 before the first; from any thread.
    virtual std::uint64_t newestFrame() const = 0;
    // Puts the newest frame into `frame` when it is newer than the one `frame` holds,
    // taking `frame`'s old pixels in exchange, and says whether it did.
    virtual bool takeNewest(CameraFrame& frame) = 0;
    // Why the camera gives no pictures, in one line; empty while it works.
    virtual std::string failure() const = 0;
};

// Everything the machine's peripheral devices are connected to. Each part may be
// missing: the device then behaves as one that is not fitted.
struct Peripherals {
    // A device for one open of MLUV, or none when there is no voice.
    std::function<std::unique_ptr<SpeechDevice>()> openSpeechDevice;
    // The page of the scanner card; without one no card is fitted. It must outlive the
    // machine.
    ScannerFeed* scannerFeed = nullptr;
    // The camera of the camera card; without one no card is fitted. It must outlive the
    // machine.
    CameraFeed* cameraFeed = nullptr;
    // Told of every key press as the machine takes it from the host, before the program
    // sees it: a voice falls silent at once, as the user expects of a key.
    std::function<void()> keyPressed;
};

}  // namespace pc
