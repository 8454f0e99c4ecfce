/*
 * Writes speech samples to a 16-bit mono WAV file in step with a clock, filling the time in which
 * nothing is said with silence. Samples wait in a queue until catchUp or playToEnd moves them,
 * through recordUntil, into the file. The queue, the count of recorded samples and the first
 * failure are shared under one mutex, which is released while the callbacks run. A header goes out
 * before any samples and is rewritten with the current sizes after each recording pass and on
 * destruction.
 */
#include "host/wav_recorder.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace host {

namespace {

constexpr std::size_t HeaderBytes = 44;
// A RIFF file counts its bytes in 32 bits.
constexpr std::uint64_t LargestSampleCount = (0xFFFFFFFFull - (HeaderBytes - 8)) / 2;
// A target that is not reached, since append fails at LargestSampleCount first; recordUntil then
// ends when speech runs out, on stop or on a failure.
constexpr std::uint64_t Everything = std::numeric_limits<std::uint64_t>::max();
constexpr std::size_t ChunkSamples = 16384;
// Between two looks for samples that the synthesizer is still rendering.
constexpr auto LookInterval = std::chrono::milliseconds(10);
// A synthesizer that renders nothing for this long while it says it is at work has
// stopped: the recording goes on without it rather than wait for ever.
constexpr auto LongestWaitForSamples = std::chrono::seconds(5);

void putLittleEndian(std::uint8_t* out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

// The header is written at once, so an unwritable file is reported here; on that path the
// recorder's destructor closes the file.
Result<std::unique_ptr<WavRecorder>> WavRecorder::create(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return fail("cannot create the speech WAV file " + path + ": " + std::strerror(errno));
    std::unique_ptr<WavRecorder> recorder(new WavRecorder(file));
    recorder->writeHeader();
    if (!recorder->failure_.empty()) {
        return fail("cannot write the speech WAV file " + path + ": " + recorder->failure_);
    }
    return recorder;
}

WavRecorder::WavRecorder(std::FILE* file) : file_(file) {}

WavRecorder::~WavRecorder() {
    writeHeader();
    std::fclose(file_);
}

void WavRecorder::setClock(std::function<double()> clock) { clock_ = std::move(clock); }

void WavRecorder::queueSpeech(const std::int16_t* samples, std::size_t count) {
    if (count == 0) return;
    {
        std::lock_guard lock(mutex_);
        queue_.insert(queue_.end(), samples, samples + count);
    }
    arrived_.notify_all();
}

void WavRecorder::dropSpeech() {
    std::lock_guard lock(mutex_);
    queue_.clear();
}

double WavRecorder::speechQueuedSeconds() {
    std::lock_guard lock(mutex_);
    return static_cast<double>(queue_.size()) / SampleRate;
}

// The target is a position counted from the start of the recording, not an amount to add: with
// 1000 samples recorded and the clock at sample 1500, 500 are added. Without a clock nothing is
// recorded here.
void WavRecorder::catchUp(const std::function<bool()>& moreComing) {
    if (!clock_) return;
    const double seconds = std::max(0.0, clock_());
    recordUntil(static_cast<std::uint64_t>(std::floor(seconds * SampleRate)), moreComing, nullptr);
}

void WavRecorder::playToEnd(const std::function<bool()>& moreComing,
                            const std::function<bool()>& stop) {
    // The listener hears the rest from where the clock stands.
    catchUp(moreComing);
    recordUntil(Everything, moreComing, stop);
}

Status WavRecorder::status() const {
    std::lock_guard lock(mutex_);
    if (failure_.empty()) return {};
    return fail(failure_);
}

// Here `stop` may be empty, but `moreComing` must be callable. Both are called without the mutex.
void WavRecorder::recordUntil(std::uint64_t target, const std::function<bool()>& moreComing,
                              const std::function<bool()>& stop) {
    std::vector<std::int16_t> chunk;
    auto lastArrival = std::chrono::steady_clock::now();
    while (true) {
        {
            std::unique_lock lock(mutex_);
            // After a failure append no longer advances recorded_, so without the second test this
            // loop could spin for ever.
            if (recorded_ >= target || !failure_.empty()) break;
            if (!queue_.empty()) {
                // With 20000 samples queued and 18000 to go, the passes take 16384 and then 1616;
                // the other 2000 stay queued for a later call.
                const auto count = static_cast<std::size_t>(
                    std::min<std::uint64_t>({queue_.size(), target - recorded_, ChunkSamples}));
                chunk.assign(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(count));
                queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(count));
            }
        }
        if (!chunk.empty()) {
            // append locks the mutex itself, so the block above has to release it first.
            append(chunk.data(), chunk.size());
            chunk.clear();
            lastArrival = std::chrono::steady_clock::now();
            continue;
        }
        if (stop && stop()) break;
        if (moreComing() &&
            std::chrono::steady_clock::now() - lastArrival < LongestWaitForSamples) {
            std::unique_lock lock(mutex_);
            // The wait gives up the mutex so that queueSpeech can add samples, and its time limit
            // lets `stop` and `moreComing` be asked again.
            arrived_.wait_for(lock, LookInterval, [this] { return !queue_.empty(); });
            continue;
        }
        // Samples may have come just before the synthesizer said that it was done.
        {
            std::lock_guard lock(mutex_);
            if (!queue_.empty()) continue;
        }
        // Without this, playToEnd would add silence until the file reached its largest size.
        if (target == Everything) break;
        // Nothing is being said: the time passes in silence.
        chunk.assign(
            static_cast<std::size_t>(std::min<std::uint64_t>(target - recorded_, ChunkSamples)), 0);
        append(chunk.data(), chunk.size());
        chunk.clear();
    }
    writeHeader();
}

// The first failure is kept and ends all further writing of samples. recorded_ grows only after a
// complete write, so the header never counts a chunk that failed.
void WavRecorder::append(const std::int16_t* samples, std::size_t count) {
    std::lock_guard lock(mutex_);
    if (!failure_.empty()) return;
    if (recorded_ + count > LargestSampleCount) {
        failure_ = "the recording has reached the largest size of a WAV file";
        return;
    }
    std::vector<std::uint8_t> bytes(count * 2);
    for (std::size_t i = 0; i < count; ++i) {
        putLittleEndian(&bytes[2 * i], static_cast<std::uint16_t>(samples[i]), 2);
    }
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
        failure_ = std::strerror(errno);
        return;
    }
    recorded_ += count;
}

// For 1000 samples the data size is 2000 and the RIFF size 2036, which leaves out the first 8
// bytes. The limit in append keeps both within 32 bits.
void WavRecorder::writeHeader() {
    std::lock_guard lock(mutex_);
    const auto dataBytes = static_cast<std::uint32_t>(recorded_ * 2);
    std::array<std::uint8_t, HeaderBytes> header{};
    std::memcpy(&header[0], "RIFF", 4);
    putLittleEndian(&header[4], dataBytes + HeaderBytes - 8, 4);
    std::memcpy(&header[8], "WAVEfmt ", 8);
    putLittleEndian(&header[16], 16, 4);  // the size of the format chunk
    putLittleEndian(&header[20], 1, 2);   // PCM
    putLittleEndian(&header[22], 1, 2);   // mono
    putLittleEndian(&header[24], SampleRate, 4);
    putLittleEndian(&header[28], SampleRate * 2, 4);  // bytes a second
    putLittleEndian(&header[32], 2, 2);               // bytes a sample
    putLittleEndian(&header[34], 16, 2);              // bits a sample
    std::memcpy(&header[36], "data", 4);
    putLittleEndian(&header[40], dataBytes, 4);
    // The second seek returns to the end, where the next append must continue.
    const bool written = std::fseek(file_, 0, SEEK_SET) == 0 &&
                         std::fwrite(header.data(), 1, header.size(), file_) == header.size() &&
                         std::fseek(file_, 0, SEEK_END) == 0 && std::fflush(file_) == 0;
    if (!written && failure_.empty()) failure_ = std::strerror(errno);
}

}  // namespace host
