// kavin-sane: one SANE session in a process of its own, for the scanner feed of kavin.
//
// It opens a scanner, or scans one page from it, writes its answer to standard output in
// the form that host/sane_helper.h describes, and ends. It never ends SANE and never
// returns from main: a backend's cancelled reader thread may have left the dynamic
// loader's lock held, and unloading the backends or running the exit handlers would then
// wait for ever. _exit needs no lock, and the system takes back what SANE still holds.
// Should the helper hang anyway, kavin kills it.
//
// SIGTERM asks it to stop: a scan under way is cancelled and the device closed, so that
// a real scanner is left idle.
#include <sane/sane.h>
#include <sane/saneopts.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "host/sane_helper.h"

namespace {

namespace protocol = host::sane_helper;

constexpr std::size_t ReadBytes = 64 * 1024;

volatile std::sig_atomic_t stopRequested = 0;

extern "C" void onStopSignal(int) { stopRequested = 1; }

void installSignals() {
    struct sigaction action = {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a read from the scanner that waits is interrupted by the request.
    sigaction(SIGTERM, &action, nullptr);
    // kavin gone: the write fails and the scan is cancelled instead of cut off.
    std::signal(SIGPIPE, SIG_IGN);
}

// The answer, written to standard output in pieces of a useful size.
class Answer {
public:
    void text(std::string_view line) { buffer_.insert(buffer_.end(), line.begin(), line.end()); }
    void record(char tag, const std::uint8_t* bytes = nullptr, std::size_t count = 0) {
        buffer_.push_back(tag);
        buffer_.insert(buffer_.end(), bytes, bytes + count);
        if (buffer_.size() >= ReadBytes) flush();
    }
    // False once kavin no longer reads.
    bool flush() {
        std::size_t written = 0;
        while (ok_ && written < buffer_.size()) {
            const ssize_t count =
                ::write(STDOUT_FILENO, buffer_.data() + written, buffer_.size() - written);
            if (count > 0) {
                written += static_cast<std::size_t>(count);
            } else if (count < 0 && errno != EINTR) {
                ok_ = false;
            }
        }
        buffer_.clear();
        return ok_;
    }
    bool ok() const { return ok_; }

private:
    std::vector<char> buffer_;
    bool ok_ = true;
};

[[noreturn]] void end(Answer& answer, int status) {
    answer.flush();
    ::_exit(status);
}

[[noreturn]] void fail(Answer& answer, const std::string& reason) {
    answer.text(std::string(protocol::ErrorAnswer) + reason + "\n");
    end(answer, 1);
}

// An option that can be set now, by its name; -1 when the device has none.
int settableOption(SANE_Handle handle, const char* name) {
    SANE_Int count = 0;
    if (sane_control_option(handle, 0, SANE_ACTION_GET_VALUE, &count, nullptr) !=
        SANE_STATUS_GOOD) {
        return -1;
    }
    for (SANE_Int index = 1; index < count; ++index) {
        const SANE_Option_Descriptor* option = sane_get_option_descriptor(handle, index);
        if (!option || !option->name || std::strcmp(option->name, name) != 0) continue;
        const bool usable =
            SANE_OPTION_IS_ACTIVE(option->cap) && SANE_OPTION_IS_SETTABLE(option->cap);
        return usable ? static_cast<int>(index) : -1;
    }
    return -1;
}

bool isNumber(const SANE_Option_Descriptor* option) {
    return (option->type == SANE_TYPE_INT || option->type == SANE_TYPE_FIXED) &&
           option->size == static_cast<SANE_Int>(sizeof(SANE_Word));
}

double fromWord(const SANE_Option_Descriptor* option, SANE_Word word) {
    return option->type == SANE_TYPE_FIXED ? SANE_UNFIX(word) : static_cast<double>(word);
}

SANE_Word toWord(const SANE_Option_Descriptor* option, double value) {
    return option->type == SANE_TYPE_FIXED ? SANE_FIX(value)
                                           : static_cast<SANE_Word>(std::lround(value));
}

// The value nearest `wanted` that the option allows.
double allowedValue(const SANE_Option_Descriptor* option, double wanted) {
    if (option->constraint_type == SANE_CONSTRAINT_RANGE) {
        const SANE_Range* range = option->constraint.range;
        const double lowest = fromWord(option, range->min);
        const double highest = fromWord(option, range->max);
        const double step = fromWord(option, range->quant);
        double value = std::clamp(wanted, lowest, highest);
        if (step > 0)
            value = std::min(highest, lowest + std::round((value - lowest) / step) * step);
        return value;
    }
    if (option->constraint_type == SANE_CONSTRAINT_WORD_LIST &&
        option->constraint.word_list[0] > 0) {
        const SANE_Word* list = option->constraint.word_list;
        double best = fromWord(option, list[1]);
        for (SANE_Int i = 2; i <= list[0]; ++i) {
            const double value = fromWord(option, list[i]);
            if (std::fabs(value - wanted) < std::fabs(best - wanted)) best = value;
        }
        return best;
    }
    return wanted;
}

// Sets a number option as near `wanted` as it allows; the value the device took, or
// NaN when it has no such option.
double setNumber(SANE_Handle handle, const char* name, double wanted) {
    const int index = settableOption(handle, name);
    if (index < 0) return NAN;
    const SANE_Option_Descriptor* option = sane_get_option_descriptor(handle, index);
    if (!isNumber(option)) return NAN;
    SANE_Word word = toWord(option, allowedValue(option, wanted));
    sane_control_option(handle, index, SANE_ACTION_SET_VALUE, &word, nullptr);
    if (sane_control_option(handle, index, SANE_ACTION_GET_VALUE, &word, nullptr) !=
        SANE_STATUS_GOOD) {
        return NAN;
    }
    return fromWord(option, word);
}

// The lowest or highest value of a number option measured in millimetres; NaN when the
// device has none.
double rangeEnd(SANE_Handle handle, const char* name, bool highest) {
    const int index = settableOption(handle, name);
    if (index < 0) return NAN;
    const SANE_Option_Descriptor* option = sane_get_option_descriptor(handle, index);
    if (!isNumber(option) || option->unit != SANE_UNIT_MM ||
        option->constraint_type != SANE_CONSTRAINT_RANGE) {
        return NAN;
    }
    return fromWord(option,
                    highest ? option->constraint.range->max : option->constraint.range->min);
}

bool setChoice(SANE_Handle handle, const char* name, const char* value) {
    const int index = settableOption(handle, name);
    if (index < 0) return false;
    const SANE_Option_Descriptor* option = sane_get_option_descriptor(handle, index);
    if (option->type != SANE_TYPE_STRING ||
        option->constraint_type != SANE_CONSTRAINT_STRING_LIST) {
        return false;
    }
    for (const SANE_String_Const* choice = option->constraint.string_list; *choice; ++choice) {
        if (std::strcmp(*choice, value) != 0) continue;
        std::vector<char> text(static_cast<std::size_t>(std::max<SANE_Int>(option->size, 1)), '\0');
        std::strncpy(text.data(), value, text.size() - 1);
        return sane_control_option(handle, index, SANE_ACTION_SET_VALUE, text.data(), nullptr) ==
               SANE_STATUS_GOOD;
    }
    return false;
}

// The scan area: from the scanner's top left corner, `stripMillimetres` wide and as long
// as the scanner reaches.
void placeStrip(SANE_Handle handle, double stripMillimetres) {
    const double left = rangeEnd(handle, SANE_NAME_SCAN_TL_X, false);
    const double top = rangeEnd(handle, SANE_NAME_SCAN_TL_Y, false);
    if (!std::isnan(left)) setNumber(handle, SANE_NAME_SCAN_TL_X, left);
    if (!std::isnan(top)) setNumber(handle, SANE_NAME_SCAN_TL_Y, top);
    const double right = rangeEnd(handle, SANE_NAME_SCAN_BR_X, true);
    const double bottom = rangeEnd(handle, SANE_NAME_SCAN_BR_Y, true);
    if (!std::isnan(right)) {
        setNumber(handle, SANE_NAME_SCAN_BR_X,
                  std::min(right, (std::isnan(left) ? 0 : left) + stripMillimetres));
    }
    if (!std::isnan(bottom)) setNumber(handle, SANE_NAME_SCAN_BR_Y, bottom);
}

// One sample of a scanned line, 0 black to 255 white.
int sampleAt(const std::uint8_t* line, const SANE_Parameters& parameters, int x, int channel) {
    const int channels = parameters.format == SANE_FRAME_RGB ? 3 : 1;
    const int index = x * channels + channel;
    switch (parameters.depth) {
        case 1:  // a set bit is black
            return (line[index / 8] >> (7 - index % 8)) & 1 ? 0 : 255;
        case 16: {
            std::uint16_t value = 0;
            std::memcpy(&value, line + 2 * index, 2);
            return value >> 8;
        }
        default: return line[index];
    }
}

// A scanned line as grey, one byte a pixel.
void greyOf(const std::uint8_t* line, const SANE_Parameters& parameters,
            std::vector<std::uint8_t>& grey) {
    for (int x = 0; x < parameters.pixels_per_line; ++x) {
        const int value =
            parameters.format == SANE_FRAME_RGB
                ? (299 * sampleAt(line, parameters, x, 0) + 587 * sampleAt(line, parameters, x, 1) +
                   114 * sampleAt(line, parameters, x, 2)) /
                      1000
                : sampleAt(line, parameters, x, 0);
        grey[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(value);
    }
}

std::string statusText(SANE_Status status) { return sane_strstatus(status); }

std::string numberText(double value) {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

bool readNumber(const char* text, double& value) {
    const char* last = text + std::strlen(text);
    const auto result = std::from_chars(text, last, value);
    return result.ec == std::errc() && result.ptr == last && std::isfinite(value) && value > 0;
}

// Starts SANE and opens `device`, or the first scanner it finds; fails with the reason.
SANE_Handle openDevice(Answer& answer, std::string& name) {
    SANE_Int version = 0;
    const SANE_Status initialised = sane_init(&version, nullptr);
    if (initialised != SANE_STATUS_GOOD) {
        fail(answer, "SANE cannot be started (" + statusText(initialised) + ")");
    }
    if (name.empty()) {
        const SANE_Device** devices = nullptr;
        if (sane_get_devices(&devices, SANE_FALSE) == SANE_STATUS_GOOD && devices && devices[0] &&
            devices[0]->name) {
            name = devices[0]->name;
        }
        if (name.empty()) fail(answer, "SANE finds no scanner");
    }
    SANE_Handle handle = nullptr;
    const SANE_Status opened = sane_open(name.c_str(), &handle);
    if (opened != SANE_STATUS_GOOD) {
        fail(answer, "the scanner " + name + " cannot be opened (" + statusText(opened) + ")");
    }
    return handle;
}

[[noreturn]] void answerOpen(Answer& answer, std::string name) {
    SANE_Handle handle = openDevice(answer, name);
    // The name goes back on one line; a name that would break it is no device of SANE's.
    if (name.find('\n') != std::string::npos || name.size() + 16 > protocol::LongestLine) {
        fail(answer, "the scanner " + name + " cannot be opened (its name is not usable)");
    }
    answer.text(std::string(protocol::DeviceAnswer) + name + "\n");
    // The answer first, so that nothing after it can keep kavin waiting.
    answer.flush();
    sane_close(handle);
    end(answer, 0);
}

// Ends a scan that went wrong or was stopped: the record that says why, when there is a
// reason, and the device left idle.
[[noreturn]] void breakOff(Answer& answer, SANE_Handle handle, const std::string& reason) {
    if (!reason.empty()) {
        answer.record(protocol::ErrorRecord);
        answer.text(reason + "\n");
    }
    answer.flush();
    sane_cancel(handle);
    sane_close(handle);
    end(answer, 1);
}

[[noreturn]] void answerScan(Answer& answer, std::string name, double dotsPerInch,
                             double stripMillimetres) {
    SANE_Handle handle = openDevice(answer, name);
    // Grey of 8 bits, or colour where there is no grey: the threshold in kavin does better
    // than most scanners' line art.
    if (!setChoice(handle, SANE_NAME_SCAN_MODE, SANE_VALUE_SCAN_MODE_GRAY)) {
        setChoice(handle, SANE_NAME_SCAN_MODE, SANE_VALUE_SCAN_MODE_COLOR);
    }
    setNumber(handle, SANE_NAME_BIT_DEPTH, 8);
    double took = setNumber(handle, SANE_NAME_SCAN_RESOLUTION, dotsPerInch);
    if (!(took > 0)) took = dotsPerInch;
    placeStrip(handle, stripMillimetres);
    if (stopRequested) breakOff(answer, handle, "");

    const SANE_Status started = sane_start(handle);
    if (started != SANE_STATUS_GOOD) {
        sane_close(handle);
        fail(answer, "the scan did not start (" + statusText(started) + ")");
    }
    SANE_Parameters parameters{};
    if (sane_get_parameters(handle, &parameters) != SANE_STATUS_GOOD) {
        sane_cancel(handle);
        sane_close(handle);
        fail(answer, "the scanner gave no picture format");
    }
    const bool format = parameters.format == SANE_FRAME_GRAY || parameters.format == SANE_FRAME_RGB;
    const bool depth = parameters.depth == 1 || parameters.depth == 8 || parameters.depth == 16;
    const int channels = parameters.format == SANE_FRAME_RGB ? 3 : 1;
    const long long neededBytes =
        (static_cast<long long>(parameters.pixels_per_line) * channels * parameters.depth + 7) / 8;
    if (!format || !depth || !parameters.last_frame || parameters.pixels_per_line <= 0 ||
        parameters.pixels_per_line > protocol::WidestRow ||
        parameters.bytes_per_line < neededBytes) {
        sane_cancel(handle);
        sane_close(handle);
        fail(answer, "the scanner gives its picture in a form not read here");
    }
    answer.text(std::string(protocol::PageAnswer) + std::to_string(parameters.pixels_per_line) +
                " " + numberText(took) + "\n");

    // sane_read hands over pieces of any length; rows go out as they fill up.
    const auto lineBytes = static_cast<std::size_t>(parameters.bytes_per_line);
    std::vector<std::uint8_t> line(lineBytes);
    std::vector<std::uint8_t> grey(static_cast<std::size_t>(parameters.pixels_per_line));
    std::vector<std::uint8_t> buffer(ReadBytes);
    std::size_t filled = 0;
    std::size_t rows = 0;
    while (rows < protocol::LongestPage) {
        SANE_Int got = 0;
        const SANE_Status status =
            sane_read(handle, buffer.data(), static_cast<SANE_Int>(buffer.size()), &got);
        if (stopRequested || !answer.ok()) breakOff(answer, handle, "");
        if (status == SANE_STATUS_EOF) break;
        if (status != SANE_STATUS_GOOD) {
            breakOff(answer, handle, "the scan failed (" + statusText(status) + ")");
        }
        std::size_t at = 0;
        const auto count = static_cast<std::size_t>(std::max<SANE_Int>(got, 0));
        while (at < count && rows < protocol::LongestPage) {
            const std::size_t piece = std::min(count - at, lineBytes - filled);
            std::memcpy(line.data() + filled, buffer.data() + at, piece);
            filled += piece;
            at += piece;
            if (filled < lineBytes) break;
            filled = 0;
            greyOf(line.data(), parameters, grey);
            answer.record(protocol::RowRecord, grey.data(), grey.size());
            ++rows;
        }
    }
    answer.record(protocol::EndRecord);
    // The page first; closing the device may take a real scanner a while.
    if (!answer.flush()) breakOff(answer, handle, "");
    sane_cancel(handle);
    sane_close(handle);
    end(answer, 0);
}

}  // namespace

int main(int argc, char** argv) {
    installSignals();
    Answer answer;
    const std::string_view command = argc > 1 ? argv[1] : "";
    if (argc == 3 && command == protocol::OpenCommand) answerOpen(answer, argv[2]);
    double dotsPerInch = 0;
    double stripMillimetres = 0;
    if (argc == 5 && command == protocol::ScanCommand && readNumber(argv[3], dotsPerInch) &&
        readNumber(argv[4], stripMillimetres)) {
        answerScan(answer, argv[2], dotsPerInch, stripMillimetres);
    }
    std::fprintf(stderr,
                 "kavin-sane is started by kavin for its scanner:\n"
                 "  kavin-sane open DEVICE\n"
                 "  kavin-sane scan DEVICE DOTS_PER_INCH STRIP_MILLIMETRES\n");
    ::_exit(2);
}
