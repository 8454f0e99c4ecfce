/*
 * Turns the command line into a HostOptions and produces the help and version texts. parseOptions
 * walks the arguments once, splits each host option at its first equals sign and hands name and
 * value to parseOption, which stores simple values itself and passes the structured ones to a
 * parser of their own. Those parsers write into the same HostOptions and report a mistake as a
 * failed Status, which ends the walk at once. Scanner and camera values are read from their right
 * end, since a path or pipeline may hold commas itself. A check that involves two options waits
 * until the walk is over, so the order of the options does not matter to it.
 */
#include "host/options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "pc/peripherals.h"

namespace host {

namespace {

// The limits below are passed to the number parsers, and most are also printed in the error
// messages. The whole-number ones fit an int, so the casts after a successful parse lose nothing.
constexpr int LargestScale = 16;
constexpr std::size_t LargestMemoryMiB = 65536;
constexpr long long LargestMonitorSide = 16384;
constexpr double FastestScanner = 100000;
constexpr long long LargestCameraSide = 4096;
constexpr double FastestCamera = 240;

// Accepts plain decimal digits only, so a sign, a space or a unit is refused, while leading zeros
// pass: "007" gives 7. Eighteen digits give at most 999999999999999999, which a long long holds,
// so the conversion cannot overflow and needs no errno check. `value` is also written when the
// number is out of range, so callers may use it only after true.
bool parseInteger(std::string_view text, long long lowest, long long highest, long long& value) {
    if (text.empty() || text.size() > 18) return false;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
    }
    // strtoll needs a terminated string, which a string_view into the middle of an argument does
    // not promise, hence the copy.
    value = std::strtoll(std::string(text).c_str(), nullptr, 10);
    return value >= lowest && value <= highest;
}

// Leaves the syntax to strtod, so "12.5" and "1e2" both pass, and then narrows the result to above
// 0 and at most `highest`. `value` is overwritten even when the answer is false.
bool parsePositiveNumber(std::string_view text, double highest, double& value) {
    if (text.empty()) return false;
    const std::string copy(text);
    char* end = nullptr;
    // strtod sets errno on overflow or underflow but does not clear it on success, so an older
    // error would otherwise be taken for its own.
    errno = 0;
    value = std::strtod(copy.c_str(), &end);
    // The end pointer must have reached the end of the copy, which refuses "30fps", where strtod
    // stops after 30. The isfinite test refuses "inf" and "nan", which strtod reads without an
    // error.
    return errno == 0 && end == copy.c_str() + copy.size() && std::isfinite(value) && value > 0 &&
           value <= highest;
}

// The words must match exactly, in lower case. A repeated option simply overwrites the earlier
// choice.
Status parseVideo(std::string_view value, HostOptions& options) {
    if (value == "window") options.video = VideoChoice::Window;
    else if (value == "fullscreen") options.video = VideoChoice::Fullscreen;
    else if (value == "headless") options.video = VideoChoice::Headless;
    else {
        return fail("--video must be window, fullscreen or headless, not \"" + std::string(value) + "\"");
    }
    return {};
}

// The two forms with a path are recognised by their prefix, and the size tests demand at least one
// character after it, so a bare "file:" or "espeak:wav:" ends in the error below. Everything after
// the prefix is the path, further colons included.
Status parseSpeech(std::string_view value, HostOptions& options) {
    constexpr std::string_view Recording = "espeak:wav:";
    if (value == "auto") options.speech = SpeechChoice::Auto;
    else if (value == "speechd") options.speech = SpeechChoice::Speechd;
    else if (value == "espeak") options.speech = SpeechChoice::Espeak;
    else if (value == "none") options.speech = SpeechChoice::None;
    else if (value.starts_with("file:") && value.size() > 5) {
        options.speech = SpeechChoice::File;
        options.speechPath = std::string(value.substr(5));
    } else if (value.starts_with(Recording) && value.size() > Recording.size()) {
        options.speech = SpeechChoice::Espeak;
        options.speechWavPath = std::string(value.substr(Recording.size()));
    } else {
        return fail("--speech must be auto, speechd, espeak, espeak:wav:PATH, file:PATH or none, "
                    "not \"" + std::string(value) + "\"");
    }
    return {};
}

// image:PATH[,grey][,dpcm=N][,speed=LINES]. The settings are the last comma-separated
// parts: "grey", or NAME=VALUE with a name of letters, so that a path may itself hold
// commas; a name that is not a setting is refused rather than taken as part of the path.
bool looksLikeSetting(std::string_view part) {
    const std::size_t equals = part.find('=');
    // A part without an equals sign, or with nothing before it, has no setting name. With the
    // letter test below, "sped=9" looks like a setting, but "v1.2=b.png" does not, because of its
    // digits and dot.
    if (equals == 0 || equals == std::string_view::npos) return false;
    for (const char c : part.substr(0, equals)) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
    }
    return true;
}

// Takes the settings off the end of `rest`: grey, dpcm=N and speed=LINES.
Status takeScannerSettings(std::string_view& rest, HostOptions& options) {
    // Each round looks at the part after the last comma and cuts it off if it is a setting. From
    // "a,b.png,grey,dpcm=117" it takes dpcm=117, then grey, then meets "b.png" and stops with
    // "a,b.png" left in `rest`. As the walk goes from right to left, the leftmost of two equal
    // settings is stored last and wins.
    while (true) {
        const std::size_t comma = rest.find_last_of(',');
        // Text before the first comma is never tried as a setting, so image:grey names a file
        // called "grey".
        if (comma == std::string_view::npos) return {};
        const std::string_view part = rest.substr(comma + 1);
        if (part == "grey") {
            options.scannerGrey = true;
        } else if (part.starts_with("dpcm=")) {
            long long dotsPerCm = 0;
            // The range check comes first and keeps the number small enough for the cast to int;
            // only then is it compared with the positions that the scanner's switch has.
            if (!parseInteger(part.substr(5), 1, 1000, dotsPerCm) ||
                !pc::isScannerSwitchPosition(static_cast<int>(dotsPerCm))) {
                return fail("--scanner: dpcm must be 39, 78, 117 or 156 (the scanner's switch positions)");
            }
            options.scannerDotsPerCm = static_cast<int>(dotsPerCm);
        } else if (part.starts_with("speed=")) {
            if (!parsePositiveNumber(part.substr(6), FastestScanner, options.scannerLinesPerSecond)) {
                return fail("--scanner: speed must be a number of lines a second above 0");
            }
        } else if (looksLikeSetting(part)) {
            // Without this case a misspelt setting would silently become the end of the file name,
            // and the user would be told of a missing file instead.
            return fail("--scanner: unknown setting \"" + std::string(part) +
                        "\" (the settings are grey, dpcm=N and speed=LINES)");
        } else {
            // The first part that is no setting belongs to the path, and so does everything to its
            // left, even a "grey" standing there.
            return {};
        }
        rest = rest.substr(0, comma);
    }
}

// The source fields are cleared first, so that a later --scanner replaces the source of an earlier
// one, and "none" leaves no scanner at all.
Status parseScanner(std::string_view value, HostOptions& options) {
    options.scannerImagePath.clear();
    options.scannerSane = false;
    options.scannerDevice.clear();
    if (value == "none") return {};
    const std::string usage =
        "--scanner must be image:PATH[,grey][,dpcm=N][,speed=LINES], sane[:DEVICE][,...] or none";
    // sane, sane:DEVICE, each with the settings after it.
    if (value == "sane" || value.starts_with("sane:") || value.starts_with("sane,")) {
        // Dropping the four letters of "sane" leaves nothing, ":DEVICE" or ",SETTING...". For
        // "sane,grey" the rest is ",grey", and taking grey off leaves it empty, which means the
        // first scanner found.
        std::string_view rest = value.substr(4);
        if (Status settings = takeScannerSettings(rest, options); !settings) return settings;
        // What remains after the settings must be a colon with at least one character behind it.
        // This also catches "sane,foo", whose rest still starts with the comma.
        if (!rest.empty() && (rest.front() != ':' || rest.size() == 1)) {
            return fail(usage + ": the device name is missing after sane:");
        }
        options.scannerSane = true;
        if (!rest.empty()) options.scannerDevice = std::string(rest.substr(1));
        return {};
    }
    if (!value.starts_with("image:")) {
        return fail(usage + ", not \"" + std::string(value) + "\"");
    }
    std::string_view rest = value.substr(6);
    if (Status settings = takeScannerSettings(rest, options); !settings) return settings;
    // Tested after the settings are gone, so that "image:,grey" is also reported as lacking its
    // path.
    if (rest.empty()) {
        return fail(usage + ": the image path is missing");
    }
    options.scannerImagePath = std::string(rest);
    return {};
}

// v4l2[:DEVICE] or gst:PIPELINE, each with width=N, height=N and fps=N after commas. A
// pipeline holds commas of its own (caps such as video/x-raw,format=GRAY8), so only these
// three names are taken off its end; anything else stays part of it.
Status takeCameraSettings(std::string_view& rest, CameraRequest& request) {
    // Works from the right like takeScannerSettings, but leaves an unknown name in place without
    // an error. In "videotestsrc ! video/x-raw,format=GRAY8,fps=25" it takes fps=25, then stops at
    // format=GRAY8, and the caps stay whole.
    while (true) {
        const std::size_t comma = rest.find_last_of(',');
        if (comma == std::string_view::npos) return {};
        const std::string_view part = rest.substr(comma + 1);
        // A setting is one word; caps followed by more elements belong to the pipeline.
        if (part.find_first_of(" !") != std::string_view::npos) return {};
        long long number = 0;
        if (part.starts_with("width=") || part.starts_with("height=")) {
            const bool width = part.starts_with("width=");
            // The offsets 6 and 7 are the lengths of "width=" and "height=". The lower limit of 1
            // keeps 0 free for its meaning in CameraRequest, the camera's own size.
            if (!parseInteger(part.substr(width ? 6 : 7), 1, LargestCameraSide, number)) {
                return fail(std::string("--camera: ") + (width ? "width" : "height") +
                            " must be a whole number of pixels from 1 to " + std::to_string(LargestCameraSide));
            }
            (width ? request.width : request.height) = static_cast<int>(number);
        } else if (part.starts_with("fps=")) {
            if (!parsePositiveNumber(part.substr(4), FastestCamera, request.framesPerSecond)) {
                return fail("--camera: fps must be a number of frames a second above 0, at most " +
                            std::to_string(static_cast<int>(FastestCamera)));
            }
        } else {
            return {};
        }
        rest = rest.substr(0, comma);
    }
}

// The request is built in a local and stored only once the whole value has been checked, so after
// a failure or "none" `options.camera` is empty.
Status parseCamera(std::string_view value, HostOptions& options) {
    options.camera.reset();
    if (value == "none") return {};
    const std::string usage = "--camera must be v4l2[:DEVICE][,width=N][,height=N][,fps=N], gst:PIPELINE[,...] or none";
    CameraRequest request;
    if (value.starts_with("gst:")) {
        std::string_view rest = value.substr(4);
        if (Status settings = takeCameraSettings(rest, request); !settings) return settings;
        // A pipeline of nothing but spaces counts as missing; any other is kept exactly as
        // written, spaces included.
        if (rest.find_first_not_of(' ') == std::string_view::npos) return fail(usage + ": the pipeline is missing after gst:");
        request.kind = CameraRequest::Kind::Pipeline;
        request.pipeline = std::string(rest);
        options.camera = request;
        return {};
    }
    // The word must stand alone or be followed by a colon or comma, so "v4l2x" is refused here
    // rather than read as a device.
    if (value != "v4l2" && !value.starts_with("v4l2:") && !value.starts_with("v4l2,")) {
        return fail(usage + ", not \"" + std::string(value) + "\"");
    }
    std::string_view rest = value.substr(4);
    if (Status settings = takeCameraSettings(rest, request); !settings) return settings;
    // The same rule as for sane: "v4l2,fps=30" leaves an empty rest and so the first camera, while
    // "v4l2:" alone is an error.
    if (!rest.empty() && (rest.front() != ':' || rest.size() == 1)) {
        return fail(usage + ": the device is missing after v4l2:");
    }
    if (!rest.empty()) request.device = std::string(rest.substr(1));
    options.camera = request;
    return {};
}

// WIDTHxHEIGHT, each from 1 to 16384.
Status parseMonitor(std::string_view value, HostOptions& options) {
    const std::size_t cross = value.find('x');
    long long width = 0;
    long long height = 0;
    // The test for a missing "x" must come first, since the calls after it cut the value at that
    // position. "1280x800" gives 1280 and 800; in "1x2x3" the height would be "2x3", which the
    // digit test refuses. Zero is refused because 0 x 0 in HostOptions stands for the host's own
    // monitor.
    if (cross == std::string_view::npos || !parseInteger(value.substr(0, cross), 1, LargestMonitorSide, width) ||
        !parseInteger(value.substr(cross + 1), 1, LargestMonitorSide, height)) {
        return fail("--monitor must be WIDTHxHEIGHT in pixels, each from 1 to " + std::to_string(LargestMonitorSide) +
                    ", not \"" + std::string(value) + "\"");
    }
    options.monitorWidth = static_cast<int>(width);
    options.monitorHeight = static_cast<int>(height);
    return {};
}

// DEVICE[,DEVICE...], or all.
Status parseTrace(std::string_view value, HostOptions& options) {
    const std::string known = "the devices are " + pc::deviceNames() + ", or all";
    if (value.empty()) return fail("--trace needs the devices to trace (" + known + ")");
    // The set is gathered here and stored only when every name was known, so a repeated --trace
    // replaces the earlier list instead of adding to it.
    pc::DeviceSet devices = 0;
    while (true) {
        const std::size_t comma = value.find(',');
        const std::string_view name = value.substr(0, comma);
        if (name == "all") {
            // Devices are joined as bits, so naming one twice, or beside "all", changes nothing.
            devices |= pc::AllDevices;
        } else if (const auto device = pc::deviceNamed(name)) {
            devices |= pc::deviceBit(*device);
        } else {
            return fail("--trace: unknown device \"" + std::string(name) + "\" (" + known + ")");
        }
        // This must leave the loop before the next line: npos + 1 wraps to 0, which would keep the
        // whole value and read the last name forever.
        if (comma == std::string_view::npos) break;
        value = value.substr(comma + 1);
    }
    options.tracedDevices = devices;
    return {};
}

// Stores one option whose value has already been split off; `value` may be empty, and each branch
// or its parser decides whether that is a mistake. A name added here must also go into the list in
// parseOptions that words the error for a missing value.
Status parseOption(std::string_view name, std::string_view value, HostOptions& options) {
    long long number = 0;
    if (name == "video") return parseVideo(value, options);
    if (name == "speech") return parseSpeech(value, options);
    if (name == "scanner") return parseScanner(value, options);
    if (name == "camera") return parseCamera(value, options);
    if (name == "trace") return parseTrace(value, options);
    if (name == "keys") {
        // An empty path is refused because main takes an empty `keysPath` to mean that no script
        // was given; the frame log below follows the same rule.
        if (value.empty()) {
            return fail("--keys needs the path of a key script");
        }
        options.keysPath = std::string(value);
        return {};
    }
    if (name == "frame-log") {
        if (value.empty()) return fail("--frame-log needs the path of the file to write");
        options.frameLogPath = std::string(value);
        return {};
    }
    if (name == "scale") {
        // The range starts at 1 because a scale of 0 in HostOptions means the largest that fits.
        if (!parseInteger(value, 1, LargestScale, number)) {
            return fail("--scale must be a whole number from 1 to " + std::to_string(LargestScale));
        }
        options.scale = static_cast<int>(number);
        return {};
    }
    if (name == "monitor") return parseMonitor(value, options);
    if (name == "memory") {
        // The number is a count of MiB, which main multiplies by 1024 * 1024 to get bytes; the
        // upper limit of 65536 comes to 2^36 bytes.
        if (!parseInteger(value, 1, static_cast<long long>(LargestMemoryMiB), number)) {
            return fail("--memory must be a whole number of MiB from 1 to " +
                        std::to_string(LargestMemoryMiB));
        }
        options.memoryMiB = static_cast<std::size_t>(number);
        return {};
    }
    return fail("unknown option --" + std::string(name));
}

}  // namespace

// Reads from left to right and stops at the first mistake or request for help or version, so
// whatever stands after that is not looked at. In those cases `options` is only partly filled, and
// only the outcome Run means that it is complete.
Result<ParseOutcome> parseOptions(const std::vector<std::string>& arguments,
                                  HostOptions& options) {
    // Starting from the defaults means that nothing the caller had set before survives the call.
    options = HostOptions{};
    if (!arguments.empty()) options.programArguments.push_back(arguments[0]);
    bool hostOptionsEnded = false;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        // -h needs a test of its own ahead of the next one, which would pass it to the program for
        // having a single dash.
        if (!hostOptionsEnded && argument == "-h") return ParseOutcome::Help;
        // Once "--" has been seen, everything lands here, so a second "--" reaches the program as
        // an ordinary argument.
        if (hostOptionsEnded || !argument.starts_with("--")) {
            options.programArguments.emplace_back(argument);
            continue;
        }
        if (argument == "--") {
            hostOptionsEnded = true;
            continue;
        }
        if (argument == "--help") return ParseOutcome::Help;
        if (argument == "--version") return ParseOutcome::Version;
        const std::string_view body = argument.substr(2);
        // Only the first equals sign splits, so "--speech=file:a=b" has the name "speech" and the
        // value "file:a=b". Without one, `name` is the whole body, as substr takes npos for the
        // rest of the text.
        const std::size_t equals = body.find('=');
        const std::string_view name = body.substr(0, equals);
        if (equals == std::string_view::npos) {
            // Options are not joined with the argument after them: "--scale 2" fails here. The
            // list serves only to tell a known option that lacks its value from a name that does
            // not exist.
            const bool known = name == "video" || name == "scale" || name == "keys" ||
                               name == "speech" || name == "scanner" || name == "memory" ||
                               name == "trace" || name == "monitor" || name == "frame-log" || name == "camera";
            return fail(known ? "--" + std::string(name) + " needs a value: --" + std::string(name) + "=..."
                        : "unknown option " + std::string(argument));
        }
        if (Status parsed = parseOption(name, body.substr(equals + 1), options); !parsed) {
            return parsed.failure();
        }
    }
    // Checked after the loop because --video may come before or after --frame-log, and the last
    // --video decides.
    if (!options.frameLogPath.empty() && options.video == VideoChoice::Headless) {
        return fail("--frame-log needs a window: headless no frame is shown");
    }
    return ParseOutcome::Run;
}

// The limits, defaults and device names in this text are typed by hand. A change to the constants
// above, to the defaults in HostOptions or to the traced devices has to be repeated here.
std::string optionsHelp() {
    return "Options of the host (the program sees the other arguments):\n"
           "  --video=window|fullscreen|headless   where the screen goes (default window)\n"
           "  --scale=N                            window pixels per VGA pixel, 1 to 16, at\n"
           "                                       most what fits (default the largest)\n"
           "  --keys=FILE                          scripted input: a key script\n"
           "  --speech=auto|speechd|espeak|espeak:wav:PATH|file:PATH|none\n"
           "                                       the speech device MLUV: speech-dispatcher\n"
           "                                       (your own voice and rate), espeak-ng's\n"
           "                                       Czech voice on the sound card or recorded\n"
           "                                       into a WAV file, or a file or FIFO that\n"
           "                                       receives the bytes (default auto: in a\n"
           "                                       window speech-dispatcher when it is\n"
           "                                       running, else espeak-ng when there is\n"
           "                                       sound; none headless)\n"
           "  --scanner=image:PATH[,grey][,dpcm=N][,speed=LINES]|none\n"
           "                                       the hand scanner reads a page image at\n"
           "                                       N dots/cm (39, 78, 117, 156; default 78),\n"
           "                                       a grey one (PGM, 8-bit BMP) with grey,\n"
           "                                       LINES lines a second (default 200);\n"
           "                                       PNG, JPEG, TIFF and PDF (its first page)\n"
           "                                       are read in either; default none (no\n"
           "                                       scanner card)\n"
           "  --scanner=sane[:DEVICE][,grey][,dpcm=N][,speed=LINES]\n"
           "                                       the hand scanner reads pages from a real\n"
           "                                       scanner through SANE (default the first\n"
           "                                       one SANE finds)\n"
           "  --camera=v4l2[:DEVICE][,width=N][,height=N][,fps=N]\n"
           "                                       the camera card shows a V4L2 camera\n"
           "                                       (default the first /dev/video* that\n"
           "                                       captures), its pictures N pixels wide\n"
           "                                       and high and N frames a second (default\n"
           "                                       the camera's own)\n"
           "  --camera=gst:PIPELINE[,width=N][,height=N][,fps=N]|none\n"
           "                                       the camera card shows any GStreamer\n"
           "                                       source, as gst-launch-1.0 writes it:\n"
           "                                       videotestsrc pattern=ball, a video file\n"
           "                                       (filesrc location=F ! decodebin), a\n"
           "                                       stream; default none (no camera card)\n"
           "  --memory=MIB                         far memory for the program (default 256)\n"
           "  --monitor=WIDTHxHEIGHT               the monitor that the emulated card sees and\n"
           "                                       offers a screen mode of that size for\n"
           "                                       (default the desktop's size in a window,\n"
           "                                       none headless)\n"
           "  --trace=DEVICE[,DEVICE...]|all       writes each port access and event of the\n"
           "                                       devices to standard error, a line each:\n"
           "                                       ports (those no device decodes), vga,\n"
           "                                       dma, pit, keyboard, mouse, scanner, dos,\n"
           "                                       speech, camera (default none)\n"
           "  --frame-log=FILE                     writes a line for every frame the window\n"
           "                                       shows: the time in microseconds of the\n"
           "                                       monotonic clock, the number of the\n"
           "                                       display's refresh, and the microseconds\n"
           "                                       that showing it took (default none)\n"
           "  --help, -h                           this list\n"
           "  --version                            the version of kavin\n"
           "  --                                   the rest goes to the program\n";
}

// The std::string in front makes each + join text; two bare literals could not be added.
std::string versionText() { return std::string("kavin ") + KAVIN_VERSION + "\n"; }

// An explicit choice is returned as it is, even headless; only Auto depends on where the screen
// goes, and fullscreen counts as a window. `options` itself stays unchanged, so a caller that
// needs the resolved choice must use the result and not `options.speech`.
SpeechChoice effectiveSpeech(const HostOptions& options) {
    if (options.speech != SpeechChoice::Auto) return options.speech;
    return options.video == VideoChoice::Headless ? SpeechChoice::None : SpeechChoice::Auto;
}

}  // namespace host
