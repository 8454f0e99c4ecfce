// The SANE scanner feed.
//
// Each page is scanned by a helper process of its own (host/sane_helper.h), started when a
// pass wants a new page and read on a thread of the feed's. A helper that falls silent,
// answers what is not understood or is no longer wanted is killed with everything it
// started, and its page is none: the card then delivers no lines, and the user is told.
//
// A pass of the card asks for a page, but the program switches the card on and off a few
// times before it reads a line (to learn the resolution), so a new scan starts only when
// no page is coming or waiting for a reader: the page of a scan is read by the first pass
// that asks for its lines, and the pass after that scans anew.
//
// The scanner is asked for grey of 8 bits (or colour, where it has no grey), whatever the
// card's model, because the threshold here does better than most scanners' line art; it
// gives what it can, and the page is scaled from the resolution it took to the one wanted.
#include "host/sane_scanner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "host/sane_helper.h"
#include "picture/picture_file.h"

extern char** environ;

namespace host {

namespace {

namespace protocol = sane_helper;
using Clock = std::chrono::steady_clock;

constexpr double CentimetresPerInch = 2.54;
constexpr double MillimetresPerCm = 10;
// The hand scanner's strip: its widest line, at the switch's resolution.
constexpr double StripDots = static_cast<double>(WidestScanLineBytes) * 8;
constexpr std::size_t LargestDecodingBytes = std::size_t{1} << 30;
constexpr std::size_t ReadBytes = 64 * 1024;
// How often the end of a helper is looked for while it is given time to end.
constexpr auto ExitCheckInterval = std::chrono::milliseconds(5);

std::string numberText(double value) {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

std::string systemText(int error) { return std::generic_category().message(error); }

// One run of the helper: its process, in a process group of its own, and the pipe of its
// standard output.
class HelperProcess {
public:
    enum class Read { Data, Ended, Silent, Stopped, Failed };

    HelperProcess() = default;
    HelperProcess(const HelperProcess&) = delete;
    HelperProcess& operator=(const HelperProcess&) = delete;
    ~HelperProcess() { end(1, true); }

    // Starts `path` with `arguments` as they stand: no shell, no search of PATH. Its
    // standard input is /dev/null, its error stream kavin's own, and it inherits no other
    // open file and no blocked or ignored signal.
    Status start(const std::string& path, const std::vector<std::string>& arguments) {
        int pipe[2];
        if (::pipe2(pipe, O_CLOEXEC) != 0) {
            return fail("the scanner helper cannot be started (" + systemText(errno) + ")");
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, pipe[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t signals;
        sigemptyset(&signals);
        posix_spawnattr_setsigmask(&attributes, &signals);
        for (const int signal : {SIGPIPE, SIGINT, SIGTERM, SIGHUP}) sigaddset(&signals, signal);
        posix_spawnattr_setsigdefault(&attributes, &signals);
        // Its own group: a terminal's Ctrl+C reaches kavin only, and killing the group
        // also ends what a backend may have started.
        posix_spawnattr_setpgroup(&attributes, 0);
        posix_spawnattr_setflags(
            &attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
        std::vector<std::string> words{path};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        pid_t pid = -1;
        const int failed =
            posix_spawn(&pid, path.c_str(), &actions, &attributes, argv.data(), environ);
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipe[1]);
        if (failed != 0) {
            ::close(pipe[0]);
            return fail("the scanner helper " + path + " cannot be started (" + systemText(failed) +
                        ")");
        }
        pid_ = pid;
        output_ = pipe[0];
        return {};
    }

    // Reads what the helper wrote, waiting up to `seconds` for it, or less when `stop`
    // (a descriptor, -1 for none) becomes readable first.
    Read read(std::uint8_t* into, std::size_t room, std::size_t& got, double seconds, int stop) {
        const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) return Read::Silent;
            pollfd watched[2] = {{output_, POLLIN, 0}, {stop, POLLIN, 0}};
            const int ready =
                ::poll(watched, 2, static_cast<int>(std::min<long long>(left.count(), INT_MAX)));
            if (ready < 0 && errno != EINTR) return Read::Failed;
            if (ready <= 0) continue;
            if (watched[1].revents != 0) return Read::Stopped;
            if (watched[0].revents == 0) continue;
            const ssize_t count = ::read(output_, into, room);
            if (count > 0) {
                got = static_cast<std::size_t>(count);
                return Read::Data;
            }
            if (count == 0) return Read::Ended;
            if (errno != EINTR && errno != EAGAIN) return Read::Failed;
        }
    }

    // Gives the helper `graceSeconds` to end, after asking it to stop when `ask`, then
    // kills its group and collects it. A helper that even then does not end (held in the
    // kernel by a device) is left to the system.
    void end(double graceSeconds, bool ask) {
        if (output_ >= 0) {
            // A helper still writing finds that nobody reads.
            if (ask) closeOutput();
        }
        if (pid_ > 0) {
            if (ask) ::kill(-pid_, SIGTERM);
            endedWithin(graceSeconds);
            // The helper, or what it left behind in its group. The helper's pid names the
            // group until it is collected below, so no other process can be hit.
            ::kill(-pid_, SIGKILL);
            if (endedWithin(graceSeconds)) {
                int status = 0;
                while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {}
            }
            pid_ = -1;
        }
        closeOutput();
    }

private:
    // Whether the helper has ended within `seconds`; it is not collected.
    bool endedWithin(double seconds) {
        const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            siginfo_t info{};
            if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
                if (errno != EINTR) return true;  // not a child of ours any more
            } else if (info.si_pid == pid_) {
                return true;
            }
            if (Clock::now() >= deadline) return false;
            std::this_thread::sleep_for(ExitCheckInterval);
        }
    }

    void closeOutput() {
        if (output_ >= 0) ::close(output_);
        output_ = -1;
    }

    pid_t pid_ = -1;
    int output_ = -1;
};

// The helper's answer, read in the pieces its form is made of.
class AnswerReader {
public:
    AnswerReader(HelperProcess& process, int stop, double silenceSeconds)
        : process_(process), stop_(stop), silenceSeconds_(silenceSeconds), buffer_(ReadBytes) {}

    // A line, without its line feed.
    bool line(std::string& text) {
        text.clear();
        for (;;) {
            if (!fill()) return false;
            const auto start = buffer_.begin() + static_cast<std::ptrdiff_t>(begin_);
            const auto stop = buffer_.begin() + static_cast<std::ptrdiff_t>(end_);
            const auto feed = std::find(start, stop, '\n');
            text.append(start, feed);
            begin_ = static_cast<std::size_t>(feed - buffer_.begin());
            if (text.size() >= protocol::LongestLine) return notUnderstood();
            if (feed != stop) {
                ++begin_;
                return true;
            }
        }
    }

    bool bytes(std::uint8_t* into, std::size_t count) {
        while (count > 0) {
            if (!fill()) return false;
            const std::size_t piece = std::min(count, end_ - begin_);
            std::copy_n(buffer_.begin() + static_cast<std::ptrdiff_t>(begin_), piece, into);
            begin_ += piece;
            into += piece;
            count -= piece;
        }
        return true;
    }

    bool byte(char& value) {
        std::uint8_t read = 0;
        if (!bytes(&read, 1)) return false;
        value = static_cast<char>(read);
        return true;
    }

    // Marks the answer as one that is not understood here; false, for the caller's return.
    bool notUnderstood() {
        breakOff_ = Break::NotUnderstood;
        return false;
    }

    bool stopped() const { return breakOff_ == Break::Stopped; }

    // Why the answer broke off, for the user.
    std::string reason() const {
        switch (breakOff_) {
            case Break::Ended:
                return anything_ ? "the scanner helper ended in the middle of its answer"
                                 : "the scanner helper ended without an answer";
            case Break::Silent:
                return "the scanner helper gave nothing for " + numberText(silenceSeconds_) +
                       " seconds";
            case Break::Stopped: return "the scan was stopped";
            case Break::NotUnderstood:
                return "the scanner helper gave an answer not understood here";
            case Break::Failed:
            case Break::None: break;
        }
        return "the scanner helper cannot be heard";
    }

private:
    enum class Break { None, Ended, Silent, Stopped, NotUnderstood, Failed };

    // Has at least one byte waiting, reading more when none is.
    bool fill() {
        if (begin_ < end_) return true;
        if (breakOff_ != Break::None) return false;
        std::size_t got = 0;
        switch (process_.read(buffer_.data(), buffer_.size(), got, silenceSeconds_, stop_)) {
            case HelperProcess::Read::Data:
                begin_ = 0;
                end_ = got;
                anything_ = true;
                return true;
            case HelperProcess::Read::Ended: breakOff_ = Break::Ended; break;
            case HelperProcess::Read::Silent: breakOff_ = Break::Silent; break;
            case HelperProcess::Read::Stopped: breakOff_ = Break::Stopped; break;
            case HelperProcess::Read::Failed: breakOff_ = Break::Failed; break;
        }
        return false;
    }

    HelperProcess& process_;
    int stop_;
    double silenceSeconds_;
    std::vector<std::uint8_t> buffer_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    bool anything_ = false;
    Break breakOff_ = Break::None;
};

// The text after `prefix` when `text` begins with it.
bool after(std::string_view text, std::string_view prefix, std::string& rest) {
    if (!text.starts_with(prefix)) return false;
    rest = text.substr(prefix.size());
    return true;
}

// "WIDTH DOTS_PER_INCH" of a page's first line.
bool readPageLine(const std::string& text, int& width, double& dotsPerInch) {
    const char* first = text.data();
    const char* last = text.data() + text.size();
    const auto widthRead = std::from_chars(first, last, width);
    if (widthRead.ec != std::errc() || widthRead.ptr == last || *widthRead.ptr != ' ') return false;
    const auto resolutionRead = std::from_chars(widthRead.ptr + 1, last, dotsPerInch);
    return resolutionRead.ec == std::errc() && resolutionRead.ptr == last && width > 0 &&
           width <= protocol::WidestRow && std::isfinite(dotsPerInch) && dotsPerInch > 0;
}

class SaneScannerFeed final : public pc::ScannerFeed {
public:
    SaneScannerFeed(SaneHelper helper, std::string device, int dotsPerCm, double linesPerSecond,
                    PageImageKind kind, const int stopPipe[2])
        : helper_(std::move(helper)),
          device_(std::move(device)),
          dotsPerCm_(dotsPerCm),
          linesPerSecond_(linesPerSecond),
          kind_(kind),
          stopRead_(stopPipe[0]),
          stopWrite_(stopPipe[1]) {}

    ~SaneScannerFeed() override {
        stopScan();
        ::close(stopRead_);
        ::close(stopWrite_);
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
        if (running) {
            const char stop = 1;
            while (::write(stopWrite_, &stop, 1) < 0 && errno == EINTR) {}
        }
        if (worker_.joinable()) worker_.join();
        char drained[16];
        while (::read(stopRead_, drained, sizeof drained) > 0) {}
    }

    void scan() {
        HelperProcess process;
        AnswerReader answer(process, stopRead_, helper_.silenceSeconds);
        bool whole = false;
        Result<std::unique_ptr<pc::ScannerFeed>> page = scanPage(process, answer, whole);
        // A scan stopped because nobody wants its page any more is no failure.
        if (!page && !answer.stopped()) {
            std::fprintf(stderr, "kavin: scanner %s: %s\n", device_.c_str(), page.error().c_str());
        }
        {
            const std::lock_guard lock(mutex_);
            if (page) page_ = std::move(*page);
            state_ = State::PageReady;
            pageDone_.notify_all();
        }
        // The page is out; the helper may now take its time to leave the scanner idle.
        process.end(helper_.graceSeconds, !whole);
    }

    // Runs the helper for a page; `whole` tells whether its answer was read to the end.
    Result<std::unique_ptr<pc::ScannerFeed>> scanPage(HelperProcess& process,
                                                      AnswerReader& answer, bool& whole) {
        const double wantedDotsPerCm = kind_ == PageImageKind::Grey ? dotsPerCm_ / 3.0 : dotsPerCm_;
        const double stripMillimetres = StripDots / dotsPerCm_ * MillimetresPerCm;
        if (Status started = process.start(
                helper_.path, {std::string(protocol::ScanCommand), device_,
                               numberText(wantedDotsPerCm * CentimetresPerInch),
                               numberText(stripMillimetres)});
            !started) {
            return started.failure();
        }
        std::string line;
        int width = 0;
        double dotsPerInch = 0;
        if (!answer.line(line)) {
            return fail(answer.reason());
        }
        if (std::string reason; after(line, protocol::ErrorAnswer, reason)) {
            whole = true;
            return fail(reason);
        }
        std::string page;
        if (!after(line, protocol::PageAnswer, page) || !readPageLine(page, width, dotsPerInch)) {
            answer.notUnderstood();
            return fail(answer.reason());
        }

        const auto rowBytes = static_cast<std::size_t>(width);
        std::vector<std::uint8_t> grey;
        std::size_t lines = 0;
        for (;;) {
            char record = 0;
            if (!answer.byte(record)) {
                return fail(answer.reason());
            }
            if (record == protocol::EndRecord) break;
            if (record == protocol::ErrorRecord) {
                std::string reason;
                whole = answer.line(reason);
                return fail(whole ? reason : answer.reason());
            }
            if (record != protocol::RowRecord || lines == protocol::LongestPage) {
                answer.notUnderstood();
                return fail(answer.reason());
            }
            if (grey.size() + rowBytes > LargestDecodingBytes) {
                return fail("the scanned page is too large");
            }
            grey.resize(grey.size() + rowBytes);
            if (!answer.bytes(grey.data() + grey.size() - rowBytes, rowBytes)) {
                return fail(answer.reason());
            }
            ++lines;
        }
        whole = true;

        if (lines == 0) {
            return fail("the scanner gave no lines");
        }
        picture::Placement placement;
        placement.dotsPerCm = wantedDotsPerCm;
        placement.byteLimit = LargestDecodingBytes;
        picture::Picture placed;
        const double dotsPerCm = dotsPerInch / CentimetresPerInch;
        if (picture::placeGrey(grey.data(), width, static_cast<int>(lines), rowBytes, dotsPerCm,
                               dotsPerCm, placement, placed) != picture::Outcome::Done) {
            return fail("the scanned page is too large");
        }
        grey = {};
        return feedFromPicture(placed, dotsPerCm_, linesPerSecond_, kind_);
    }

    SaneHelper helper_;
    std::string device_;
    int dotsPerCm_;
    double linesPerSecond_;
    PageImageKind kind_;
    // A byte here tells the scan's thread that its page is no longer wanted.
    int stopRead_;
    int stopWrite_;

    std::mutex mutex_;
    std::condition_variable pageDone_;
    State state_ = State::NoPage;
    bool rowsWanted_ = false;                // a pass asked for a row of the page coming or there
    std::unique_ptr<pc::ScannerFeed> page_;  // none when the scan failed
    std::thread worker_;
};

}  // namespace

std::string saneHelperBeside(const std::string& executable) {
    const std::filesystem::path directory = std::filesystem::path(executable).parent_path();
    const std::filesystem::path beside = directory / protocol::ExecutableName;
    // An installed kavin keeps its helper out of the commands' directory, under lib/kavin.
    const std::filesystem::path installed =
        directory.parent_path() / "lib" / "kavin" / protocol::ExecutableName;
    std::error_code ignored;
    if (directory.filename() == "bin" && !std::filesystem::exists(beside, ignored) &&
        std::filesystem::exists(installed, ignored)) {
        return installed.string();
    }
    return beside.string();
}

Result<std::unique_ptr<pc::ScannerFeed>> openSaneScanner(const SaneHelper& helper,
                                                         const std::string& device, int dotsPerCm,
                                                         double linesPerSecond,
                                                         PageImageKind kind) {
    if (!pc::isScannerSwitchPosition(dotsPerCm)) {
        return fail("scanner resolution " + std::to_string(dotsPerCm) +
                    " dots per cm: the switch has 39, 78, 117 and 156");
    }
    // The helper opens the device once now, so that a scanner that is not there is
    // reported at start; each page opens it again.
    std::string reason;
    std::string name;
    std::string error;  // the helper's own answer why it cannot open the scanner
    bool whole = false;
    {
        HelperProcess process;
        const Status started = process.start(helper.path, {std::string(protocol::OpenCommand), device});
        if (!started) reason = started.error();
        if (started) {
            AnswerReader answer(process, -1, helper.silenceSeconds);
            std::string line;
            if (!answer.line(line)) {
                reason = answer.reason();
            } else if (after(line, protocol::DeviceAnswer, name) && !name.empty()) {
                whole = true;
            } else if (after(line, protocol::ErrorAnswer, error) && !error.empty()) {
                whole = true;
            } else {
                name.clear();
                error.clear();
                answer.notUnderstood();
                reason = answer.reason();
            }
        }
        process.end(helper.graceSeconds, !whole);
    }
    if (name.empty()) {
        if (!error.empty()) return fail(error);
        const std::string named =
            device.empty() ? "the first scanner SANE finds" : "the scanner " + device;
        return fail(named + " cannot be opened (" + reason + ")");
    }
    int stopPipe[2];
    if (::pipe2(stopPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return fail("the scanner " + name + " cannot be opened (" + systemText(errno) + ")");
    }
    return std::make_unique<SaneScannerFeed>(helper, name, dotsPerCm, linesPerSecond, kind,
                                             stopPipe);
}

}  // namespace host
