// The SANE scanner feed.
//
// One SANE session lasts as long as the feed: SANE is initialised and the device opened
// when the host starts, each page is scanned on a thread of its own, and the device is
// closed when the feed goes. A pass of the card asks for a page, but the program switches
// the card on and off a few times before it reads a line (to learn the resolution), so a
// new scan starts only when no page is coming or waiting for a reader: the page of a scan
// is read by the first pass that asks for its lines, and the pass after that scans anew.
//
// The scanner is asked for grey of 8 bits (or colour, where it has no grey), whatever the
// card's model, because the threshold here does better than most scanners' line art; it
// gives what it can, and the page is scaled from the resolution it took to the one wanted.
#include "host/sane_scanner.h"

#include <sane/sane.h>
#include <sane/saneopts.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "picture/picture_file.h"

namespace host {

namespace {

constexpr double CentimetresPerInch = 2.54;
constexpr double MillimetresPerCm = 10;
// The hand scanner's strip: its widest line, at the switch's resolution.
constexpr double StripDots = static_cast<double>(WidestScanLineBytes) * 8;
// The longest page kept, in rows; what a scanner gives beyond it is left out.
constexpr std::size_t LongestPage = 0xFFFF;
constexpr std::size_t ReadBytes = 64 * 1024;
constexpr std::size_t LargestDecodingBytes = std::size_t{1} << 30;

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

// The scanned lines as grey, one byte a pixel.
std::vector<std::uint8_t> greyOf(const std::vector<std::uint8_t>& data,
                                 const SANE_Parameters& parameters, std::size_t lines) {
    const auto width = static_cast<std::size_t>(parameters.pixels_per_line);
    std::vector<std::uint8_t> grey(width * lines);
    for (std::size_t y = 0; y < lines; ++y) {
        const std::uint8_t* line =
            data.data() + y * static_cast<std::size_t>(parameters.bytes_per_line);
        for (std::size_t x = 0; x < width; ++x) {
            const int at = static_cast<int>(x);
            const int value = parameters.format == SANE_FRAME_RGB
                                  ? (299 * sampleAt(line, parameters, at, 0) +
                                     587 * sampleAt(line, parameters, at, 1) +
                                     114 * sampleAt(line, parameters, at, 2)) /
                                        1000
                                  : sampleAt(line, parameters, at, 0);
            grey[y * width + x] = static_cast<std::uint8_t>(value);
        }
    }
    return grey;
}

class SaneScannerFeed final : public pc::ScannerFeed {
public:
    SaneScannerFeed(SANE_Handle handle, std::string device, int dotsPerCm, double linesPerSecond,
                    PageImageKind kind)
        : handle_(handle),
          device_(std::move(device)),
          dotsPerCm_(dotsPerCm),
          linesPerSecond_(linesPerSecond),
          kind_(kind) {}

    // SANE itself is not ended: its exit unloads the backends, and that has been seen to
    // wait for ever on the dynamic loader's lock after a test backend's scan. The process
    // ends soon after the feed, and the system takes back what SANE still holds.
    ~SaneScannerFeed() override {
        stopScan();
        sane_close(handle_);
    }

    int dotsPerCm() const override { return dotsPerCm_; }
    double linesPerSecond() const override { return linesPerSecond_; }

    void rewind() override {
        std::unique_lock lock(mutex_);
        // A page that no pass has asked for yet is this pass's page.
        if (state_ != State::NoPage && !rowsWanted_) {
            if (state_ == State::PageReady && page_) page_->rewind();
            return;
        }
        lock.unlock();
        stopScan();
        lock.lock();
        state_ = State::Scanning;
        rowsWanted_ = false;
        page_.reset();
        worker_ = std::thread([this] { scan(); });
    }

    bool rowReady() override {
        const std::lock_guard lock(mutex_);
        rowsWanted_ = true;
        return state_ != State::Scanning;
    }

    void waitForRow(double seconds) override {
        std::unique_lock lock(mutex_);
        pageDone_.wait_for(lock, std::chrono::duration<double>(seconds),
                           [this] { return state_ != State::Scanning; });
    }

    bool nextRow(std::uint8_t* row, std::size_t bytes) override {
        std::unique_lock lock(mutex_);
        rowsWanted_ = true;
        pageDone_.wait(lock, [this] { return state_ != State::Scanning; });
        return page_ && page_->nextRow(row, bytes);
    }

private:
    enum class State { NoPage, Scanning, PageReady };

    // Ends a scan still running, and waits for its thread.
    void stopScan() {
        bool running = false;
        {
            const std::lock_guard lock(mutex_);
            running = state_ == State::Scanning;
        }
        if (running) sane_cancel(handle_);
        if (worker_.joinable()) worker_.join();
    }

    void scan() {
        std::string error;
        std::unique_ptr<pc::ScannerFeed> page = scanPage(error);
        if (!page) std::fprintf(stderr, "kavin: scanner %s: %s\n", device_.c_str(), error.c_str());
        const std::lock_guard lock(mutex_);
        page_ = std::move(page);
        state_ = State::PageReady;
        pageDone_.notify_all();
    }

    std::unique_ptr<pc::ScannerFeed> scanPage(std::string& error) {
        const double wantedDotsPerCm = kind_ == PageImageKind::Grey ? dotsPerCm_ / 3.0 : dotsPerCm_;
        if (!setChoice(handle_, SANE_NAME_SCAN_MODE, SANE_VALUE_SCAN_MODE_GRAY)) {
            setChoice(handle_, SANE_NAME_SCAN_MODE, SANE_VALUE_SCAN_MODE_COLOR);
        }
        setNumber(handle_, SANE_NAME_BIT_DEPTH, 8);
        double dotsPerInch =
            setNumber(handle_, SANE_NAME_SCAN_RESOLUTION, wantedDotsPerCm * CentimetresPerInch);
        if (!(dotsPerInch > 0)) dotsPerInch = wantedDotsPerCm * CentimetresPerInch;
        placeStrip(dotsPerCm_);

        const SANE_Status started = sane_start(handle_);
        if (started != SANE_STATUS_GOOD) {
            error = std::string("the scan did not start (") + sane_strstatus(started) + ")";
            return nullptr;
        }
        std::vector<std::uint8_t> data;
        SANE_Parameters parameters{};
        const bool read = readFrame(parameters, data, error);
        sane_cancel(handle_);
        if (!read) return nullptr;

        const std::size_t lines = data.size() / static_cast<std::size_t>(parameters.bytes_per_line);
        if (lines == 0) {
            error = "the scanner gave no lines";
            return nullptr;
        }
        const std::vector<std::uint8_t> grey = greyOf(data, parameters, lines);
        data = {};
        picture::Placement placement;
        placement.dotsPerCm = wantedDotsPerCm;
        placement.byteLimit = LargestDecodingBytes;
        picture::Picture placed;
        const double dotsPerCm = dotsPerInch / CentimetresPerInch;
        if (picture::placeGrey(grey.data(), parameters.pixels_per_line, static_cast<int>(lines),
                               static_cast<std::size_t>(parameters.pixels_per_line), dotsPerCm,
                               dotsPerCm, placement, placed) != picture::Outcome::Done) {
            error = "the scanned page is too large";
            return nullptr;
        }
        return feedFromPicture(placed, dotsPerCm_, linesPerSecond_, kind_);
    }

    // The scan area: from the scanner's top left corner, as wide as the hand scanner's
    // strip and as long as the scanner reaches.
    void placeStrip(double switchDotsPerCm) {
        const double left = rangeEnd(handle_, SANE_NAME_SCAN_TL_X, false);
        const double top = rangeEnd(handle_, SANE_NAME_SCAN_TL_Y, false);
        if (!std::isnan(left)) setNumber(handle_, SANE_NAME_SCAN_TL_X, left);
        if (!std::isnan(top)) setNumber(handle_, SANE_NAME_SCAN_TL_Y, top);
        const double right = rangeEnd(handle_, SANE_NAME_SCAN_BR_X, true);
        const double bottom = rangeEnd(handle_, SANE_NAME_SCAN_BR_Y, true);
        const double stripMillimetres = StripDots / switchDotsPerCm * MillimetresPerCm;
        if (!std::isnan(right)) {
            setNumber(handle_, SANE_NAME_SCAN_BR_X,
                      std::min(right, (std::isnan(left) ? 0 : left) + stripMillimetres));
        }
        if (!std::isnan(bottom)) setNumber(handle_, SANE_NAME_SCAN_BR_Y, bottom);
    }

    // Reads the one frame of grey or colour that the scan gives.
    bool readFrame(SANE_Parameters& parameters, std::vector<std::uint8_t>& data,
                   std::string& error) {
        if (sane_get_parameters(handle_, &parameters) != SANE_STATUS_GOOD) {
            error = "the scanner gave no picture format";
            return false;
        }
        const bool format =
            parameters.format == SANE_FRAME_GRAY || parameters.format == SANE_FRAME_RGB;
        const bool depth = parameters.depth == 1 || parameters.depth == 8 || parameters.depth == 16;
        const int channels = parameters.format == SANE_FRAME_RGB ? 3 : 1;
        const long long neededBytes =
            (static_cast<long long>(parameters.pixels_per_line) * channels * parameters.depth + 7) /
            8;
        if (!format || !depth || !parameters.last_frame || parameters.pixels_per_line <= 0 ||
            parameters.bytes_per_line < neededBytes) {
            error = "the scanner gives its picture in a form not read here";
            return false;
        }
        const std::size_t largest =
            static_cast<std::size_t>(parameters.bytes_per_line) * LongestPage;
        std::vector<std::uint8_t> buffer(ReadBytes);
        for (;;) {
            SANE_Int got = 0;
            const SANE_Status status =
                sane_read(handle_, buffer.data(), static_cast<SANE_Int>(buffer.size()), &got);
            if (status == SANE_STATUS_EOF) return true;
            if (status != SANE_STATUS_GOOD) {
                error = std::string("the scan failed (") + sane_strstatus(status) + ")";
                return false;
            }
            const std::size_t room = largest - data.size();
            data.insert(data.end(), buffer.data(),
                        buffer.data() + std::min<std::size_t>(static_cast<std::size_t>(got), room));
            if (data.size() >= largest) return true;
        }
    }

    SANE_Handle handle_;
    std::string device_;
    int dotsPerCm_;
    double linesPerSecond_;
    PageImageKind kind_;

    std::mutex mutex_;
    std::condition_variable pageDone_;
    State state_ = State::NoPage;
    bool rowsWanted_ = false;                // a pass asked for a row of the page coming or there
    std::unique_ptr<pc::ScannerFeed> page_;  // none when the scan failed
    std::thread worker_;
};

}  // namespace

std::unique_ptr<pc::ScannerFeed> openSaneScanner(const std::string& device, int dotsPerCm,
                                                 double linesPerSecond, PageImageKind kind,
                                                 std::string& error) {
    if (!pc::isScannerSwitchPosition(dotsPerCm)) {
        error = "scanner resolution " + std::to_string(dotsPerCm) +
                " dots per cm: the switch has 39, 78, 117 and 156";
        return nullptr;
    }
    SANE_Int version = 0;
    const SANE_Status initialised = sane_init(&version, nullptr);
    if (initialised != SANE_STATUS_GOOD) {
        error = std::string("SANE cannot be started (") + sane_strstatus(initialised) + ")";
        return nullptr;
    }
    std::string name = device;
    if (name.empty()) {
        const SANE_Device** devices = nullptr;
        if (sane_get_devices(&devices, SANE_FALSE) == SANE_STATUS_GOOD && devices && devices[0]) {
            name = devices[0]->name;
        }
        if (name.empty()) {
            sane_exit();
            error = "SANE finds no scanner";
            return nullptr;
        }
    }
    SANE_Handle handle = nullptr;
    const SANE_Status opened = sane_open(name.c_str(), &handle);
    if (opened != SANE_STATUS_GOOD) {
        sane_exit();
        error = "the scanner " + name + " cannot be opened (" + sane_strstatus(opened) + ")";
        return nullptr;
    }
    return std::make_unique<SaneScannerFeed>(handle, name, dotsPerCm, linesPerSecond, kind);
}

}  // namespace host
