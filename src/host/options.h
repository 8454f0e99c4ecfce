// The host's command-line options. They start with "--" and are taken out of the
// arguments before the program sees them, the way toolkits take their own options, so
// that the program still sees "no argument" or "exactly one argument". A lone "--" ends
// the host's options: everything after it goes to the program as it is.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "host/result.h"
#include "pc/device_trace.h"

namespace host {

enum class VideoChoice { Window, Fullscreen, Headless };
enum class SpeechChoice { Auto, Speechd, Espeak, File, None };

// The camera of --camera: which one, and what it is asked for.
struct CameraRequest {
    enum class Kind { V4l2, Pipeline };
    Kind kind = Kind::V4l2;
    // V4L2: the device, or empty for the first camera among /dev/video*.
    std::string device;
    // Pipeline: GStreamer's description of the source, as gst-launch-1.0 takes it.
    std::string pipeline;
    // The size of the pictures in pixels; 0 for the camera's own.
    int width = 0;
    int height = 0;
    // Frames a second asked of the camera; 0 for its own pace.
    double framesPerSecond = 0;
};

struct HostOptions {
    VideoChoice video = VideoChoice::Window;
    int scale = 0;  // window pixels per VGA pixel; 0: the largest that fits
    std::string keysPath;  // a key script, or empty
    SpeechChoice speech = SpeechChoice::Auto;
    std::string speechPath;  // for SpeechChoice::File
    std::string speechWavPath;  // for SpeechChoice::Espeak: a recording instead of the sound card
    std::string scannerImagePath;  // empty: no scanner card, unless scannerSane
    bool scannerSane = false;      // a real scanner through SANE feeds the card
    std::string scannerDevice;     // the SANE device; empty: the first one found
    bool scannerGrey = false;      // the image is grey, sent as the greyscale scanner's dots
    int scannerDotsPerCm = 78;
    double scannerLinesPerSecond = 200;
    std::size_t memoryMiB = 256;
    // The camera of the camera card; none without.
    std::optional<CameraRequest> camera;
    std::string frameLogPath;  // a line for every frame the window shows, or empty
    // The monitor the emulated card sees, 0 x 0 for the host's own: the desktop's size in
    // a window, none headless.
    int monitorWidth = 0;
    int monitorHeight = 0;
    // The devices whose port accesses and events go to standard error; none by default.
    pc::DeviceSet tracedDevices = 0;
    // What the program sees: argument 0 and every argument that is not the host's.
    std::vector<std::string> programArguments;
};

enum class ParseOutcome { Run, Help, Version };

// Reads the host's options out of `arguments` (argument 0 first); a mistake fails with
// what is wrong, in one line. -h asks for the help as --help does; a file of that name
// goes to the program after "--".
Result<ParseOutcome> parseOptions(const std::vector<std::string>& arguments,
                                  HostOptions& options);

// The list of options, for --help (or -h) and after an error.
std::string optionsHelp();

// What --version writes: the program's name and version, one line.
std::string versionText();

// The speech that a run gets when the user chose "auto": none headless; in a window
// still Auto, which tries speech-dispatcher, then espeak-ng.
SpeechChoice effectiveSpeech(const HostOptions& options);

}  // namespace host
