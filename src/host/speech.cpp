#include "host/speech.h"

#include <espeak-ng/speak_lib.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

#include "codepage/kamenicky.h"
#include "host/stop_signals.h"

namespace host {

namespace {

// How much speech espeak-ng synthesizes before it hands the samples over.
constexpr int BufferMilliseconds = 50;

// Between two looks for a FIFO's reader, and between two looks for room in a full FIFO.
constexpr int FifoRetryMilliseconds = 100;

class FileSpeech : public SpeechEngine {
public:
    FileSpeech(int descriptor, std::function<bool()> stop)
        : descriptor_(descriptor), stop_(std::move(stop)) {}
    ~FileSpeech() override { ::close(descriptor_); }
    FileSpeech(const FileSpeech&) = delete;
    FileSpeech& operator=(const FileSpeech&) = delete;

    // Written through without a buffer of our own: every byte is in the file (or the
    // FIFO) when the program's write returns. A reader that has gone away ends the text
    // (fewer bytes accepted) instead of the process, since SIGPIPE is ignored. A FIFO
    // that is full waits for its reader to take some, but only until the user asks the
    // program to end, so that a stalled reader cannot hold it for ever.
    std::size_t write(const std::uint8_t* data, std::size_t count) override {
        std::size_t written = 0;
        while (written < count) {
            const ssize_t result = ::write(descriptor_, data + written, count - written);
            if (result < 0 && errno == EINTR) continue;
            if (result < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                if (stop_ && stop_()) break;
                pollfd room = {descriptor_, POLLOUT, 0};
                ::poll(&room, 1, FifoRetryMilliseconds);
                continue;
            }
            if (result <= 0) break;
            written += static_cast<std::size_t>(result);
        }
        return written;
    }

private:
    int descriptor_;
    std::function<bool()> stop_;
};

// espeak-ng is one per process; its samples go to the sound output that was given when
// it started, from espeak-ng's own thread.
std::atomic<SoundOutput*> espeakSound{nullptr};

int takeEspeakSamples(short* samples, int count, espeak_EVENT*) {
    SoundOutput* sound = espeakSound.load();
    if (sound && samples && count > 0) {
        sound->queueSpeech(reinterpret_cast<const std::int16_t*>(samples),
                           static_cast<std::size_t>(count));
    }
    return 0;  // go on synthesizing
}

class EspeakSpeech : public SpeechEngine {
public:
    explicit EspeakSpeech(SoundOutput& sound) : sound_(sound) {}
    ~EspeakSpeech() override {
        if (!finished_) finish(RunEnd::UserStopped);
        espeak_Terminate();
        espeakSound = nullptr;
    }
    EspeakSpeech(const EspeakSpeech&) = delete;
    EspeakSpeech& operator=(const EspeakSpeech&) = delete;

    std::size_t write(const std::uint8_t* data, std::size_t count) override {
        const std::string text =
            codepage::kamenickyToUtf8(std::string_view(reinterpret_cast<const char*>(data), count));
        // espeak-ng queues the text and speaks it on its own thread. Its queue is long;
        // should it be full, the voice is far behind, and waiting briefly for room is
        // better than losing words.
        for (int attempt = 0; attempt < QueueFullAttempts; ++attempt) {
            const espeak_ERROR result = espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER,
                                                     0, espeakCHARS_UTF8, nullptr, nullptr);
            if (result != EE_BUFFER_FULL) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        speaking_ = true;
        return count;
    }

    void keyPressed() override {
        if (!speaking_) return;
        stop();
    }

    void finish(RunEnd end) override {
        finished_ = true;
        if (end == RunEnd::UserStopped) {
            stop();
            return;
        }
        // Every text is synthesized, then heard to its end, unless the user stops it.
        espeak_Synchronize();
        const auto giveUp = std::chrono::steady_clock::now() +
                            std::chrono::duration<double>(sound_.speechQueuedSeconds() + 1);
        while (sound_.speechQueuedSeconds() > 0 && !stopSignalled() &&
               std::chrono::steady_clock::now() < giveUp) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

private:
    // Cancelling waits until espeak-ng's thread has stopped, so no samples of the old
    // text arrive after the queue is emptied.
    void stop() {
        espeak_Cancel();
        sound_.dropSpeech();
        speaking_ = false;
    }

    static constexpr int QueueFullAttempts = 200;
    SoundOutput& sound_;
    bool speaking_ = false;
    bool finished_ = false;
};

class EngineDevice : public pc::SpeechDevice {
public:
    explicit EngineDevice(SpeechEngine& engine) : engine_(engine) {}
    std::size_t write(const std::uint8_t* data, std::size_t count) override {
        return engine_.write(data, count);
    }

private:
    SpeechEngine& engine_;
};

}  // namespace

std::unique_ptr<SpeechEngine> openSpeechFile(const std::string& path, std::string& error,
                                             const SpeechFileWait& wait) {
    // Opened without blocking: a FIFO without a reader refuses at once (ENXIO) instead of
    // holding start-up inside open(), where no signal could end the wait.
    bool told = false;
    while (true) {
        const int descriptor = ::open(
            path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0644);
        if (descriptor >= 0) return std::make_unique<FileSpeech>(descriptor, wait.stop);
        if (errno == EINTR) continue;
        if (errno != ENXIO) {
            error = "cannot open the speech file " + path + ": " + std::strerror(errno);
            return nullptr;
        }
        if (wait.stop && wait.stop()) {
            error = "stopped while waiting for a reader of the speech FIFO " + path;
            return nullptr;
        }
        if (!told && wait.tell) {
            told = true;
            wait.tell("waiting for a program to read the speech FIFO " + path +
                      " (Ctrl+C ends kavin)");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(FifoRetryMilliseconds));
    }
}

std::unique_ptr<SpeechEngine> startEspeak(SoundOutput& sound, std::string& error) {
    // espeak-ng hands its samples to us instead of opening the sound card itself, so that
    // speech and tones share one device and a machine without sound stays quiet. Without
    // DONT_EXIT the library ends the process when its data is missing.
    const int rate = espeak_Initialize(AUDIO_OUTPUT_RETRIEVAL, BufferMilliseconds, nullptr,
                                       espeakINITIALIZE_DONT_EXIT);
    if (rate <= 0) {
        error = "espeak-ng could not start (is espeak-ng-data installed?)";
        return nullptr;
    }
    if (rate != SoundOutput::SampleRate) {
        espeak_Terminate();
        error = "espeak-ng gives its speech at " + std::to_string(rate) + " Hz, not " +
                std::to_string(SoundOutput::SampleRate);
        return nullptr;
    }
    if (espeak_SetVoiceByName("cs") != EE_OK) {
        espeak_Terminate();
        error = "espeak-ng has no Czech voice \"cs\"";
        return nullptr;
    }
    espeakSound = &sound;
    espeak_SetSynthCallback(takeEspeakSamples);
    return std::make_unique<EspeakSpeech>(sound);
}

std::unique_ptr<pc::SpeechDevice> openSpeechDevice(SpeechEngine* engine) {
    if (!engine) return nullptr;
    return std::make_unique<EngineDevice>(*engine);
}

}  // namespace host
