#include "host/speech.h"

#include <espeak-ng/speak_lib.h>
#include <fcntl.h>
#include <poll.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "codepage/kamenicky.h"
#include "host/speech_feeder.h"
#include "host/stop_signals.h"

namespace host {

namespace {

// How much speech espeak-ng renders before it hands the samples over.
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

// espeak-ng renders far faster than it is heard. It keeps this far ahead of the
// listener and then waits, so that a long text read aloud does not pile up in memory.
constexpr double RenderAheadSeconds = 2.0;
constexpr auto LongestRenderWait = std::chrono::milliseconds(100);

class EspeakSpeech;

// espeak-ng is one per process and hands its samples to a plain function; this is the
// engine that takes them.
std::atomic<EspeakSpeech*> espeakEngine{nullptr};

int takeEspeakSamples(short* samples, int count, espeak_EVENT* events);

// A word that espeak-ng has rendered: where its sound begins, counted in the speech
// samples handed to the sink since the engine began, and the program's byte it starts at;
// or where a clause ends, after which the voice pauses before the next word.
struct RenderedWord {
    std::uint64_t sample;
    std::uint64_t position;
    bool clauseEnd = false;
};

// espeak-ng's rate at 100 %, in words a minute.
constexpr int NormalWordsPerMinute = 175;
// The library's own Czech voice, which speaks when the program names none.
constexpr const char* CzechVoice = "cs";

// A voice that speaks Czech, as the program names it, and as the library is asked for it.
struct EspeakVoice {
    std::string name;
    std::string libraryName;
};

// The Czech voice and each of its variants, named as speech-dispatcher's module for the
// library names them ("Czech", "Czech+Anika"), so that a voice chosen with one engine is
// found by the other. Read once, before the library speaks: listing rebuilds the
// library's own list, which a rendering on the engine's thread must not meet.
const std::vector<EspeakVoice>& czechVoices() {
    static const std::vector<EspeakVoice> voices = [] {
        std::vector<EspeakVoice> found;
        espeak_VOICE czech = {};
        czech.languages = CzechVoice;
        std::string base;
        for (const espeak_VOICE* const* voice = espeak_ListVoices(&czech); voice && *voice; ++voice) {
            const std::string_view identifier = (*voice)->identifier ? (*voice)->identifier : "";
            if (identifier.substr(identifier.find_last_of('/') + 1) != CzechVoice || !(*voice)->name) continue;
            base = (*voice)->name;
            break;
        }
        if (base.empty()) return found;
        found.push_back({base, CzechVoice});
        espeak_VOICE variant = {};
        variant.languages = "variant";
        std::vector<EspeakVoice> variants;
        for (const espeak_VOICE* const* voice = espeak_ListVoices(&variant); voice && *voice; ++voice) {
            if (!(*voice)->name || !(*voice)->identifier) continue;
            const std::string_view identifier = (*voice)->identifier;
            const std::string file(identifier.substr(identifier.find_last_of('/') + 1));
            variants.push_back({base + "+" + (*voice)->name, std::string(CzechVoice) + "+" + file});
        }
        std::sort(variants.begin(), variants.end(), [](const EspeakVoice& a, const EspeakVoice& b) {
            return strcasecmp(a.name.c_str(), b.name.c_str()) < 0;
        });
        found.insert(found.end(), variants.begin(), variants.end());
        return found;
    }();
    return voices;
}

// The library renders each utterance synchronously on the feeder's thread, which is the
// engine's own and may take its time. A key makes the sample callback refuse what
// follows, which ends the rendering at once; the library's own queue and its
// espeak_Cancel(), whose thread can miss a stop that comes just as a text ends and then
// hang, are not used.
class EspeakSpeech : public VoiceEngine, private SpeechFeeder::Voice {
public:
    explicit EspeakSpeech(SpeechSink& sink)
        : sink_(sink),
          feeder_(std::make_unique<SpeechFeeder>(static_cast<SpeechFeeder::Voice&>(*this))) {}
    ~EspeakSpeech() override {
        finish(RunEnd::UserStopped);
        // A rendering still under way ends at its next batch of samples.
        muteNow();
        feeder_.reset();
        espeakEngine = nullptr;
    }
    EspeakSpeech(const EspeakSpeech&) = delete;
    EspeakSpeech& operator=(const EspeakSpeech&) = delete;

    std::size_t write(const std::uint8_t* data, std::size_t count) override {
        // A recording first lets the time since the last write pass, so that this text
        // begins where the clock stands now.
        sink_.catchUp(moreComing());
        feeder_->add(std::string_view(reinterpret_cast<const char*>(data), count));
        return count;
    }

    void keyPressed() override {
        sink_.catchUp(moreComing());
        noteCut();
        feeder_->interrupt();
    }

    bool cutOff(std::uint64_t& position) override {
        std::lock_guard lock(mutex_);
        if (!cutKnown_) return false;
        position = cut_;
        return true;
    }

    pc::VoiceChange setRate(int percent) override {
        VoiceSettings settings = feeder_->settings();
        settings.ratePercent = percent;
        feeder_->change(settings);
        return pc::VoiceChange::Done;
    }

    pc::VoiceChange setVoice(const std::string& name) override {
        if (!name.empty() && libraryNameOf(name).empty()) return pc::VoiceChange::Refused;
        VoiceSettings settings = feeder_->settings();
        settings.voice = name;
        feeder_->change(settings);
        return pc::VoiceChange::Done;
    }

    std::vector<std::string> voices() override {
        std::vector<std::string> names;
        for (const EspeakVoice& voice : czechVoices()) names.push_back(voice.name);
        return names;
    }

    bool speaking() override {
        sink_.catchUp(moreComing());
        return feeder_->busy() || sink_.speechQueuedSeconds() > 0;
    }

    std::uint64_t given() override { return feeder_->given(); }
    bool tellsWords() override { return true; }

    // The listener has heard every sample handed over except those still queued in the
    // sink; the word heard is the last one whose sound began before that point.
    bool spokenWord(std::uint64_t& position) override {
        if (!speaking()) return false;
        std::lock_guard lock(mutex_);
        const auto queued = static_cast<std::uint64_t>(
            std::llround(sink_.speechQueuedSeconds() * SpeechSink::SampleRate));
        const std::uint64_t heard = samplesGiven_ > queued ? samplesGiven_ - queued : 0;
        // The last word begun is kept, with the clause ends after it.
        while (true) {
            std::size_t next = 1;
            while (next < words_.size() && words_[next].clauseEnd) ++next;
            if (next >= words_.size() || words_[next].sample > heard) break;
            words_.erase(words_.begin(), words_.begin() + static_cast<std::ptrdiff_t>(next));
        }
        if (words_.empty() || words_.front().clauseEnd || words_.front().sample > heard) return false;
        position = words_.front().position;
        return true;
    }

    // Every text is rendered and then heard to its end.
    void hearToTheEnd() override {
        feeder_->handOver();
        sink_.playToEnd(moreComing(), stopSignalled);
    }

    // On the feeder's thread, inside espeak_Synth(): false ends the rendering. The words
    // that begin in these samples are noted before the samples can be heard.
    bool takeSamples(const std::int16_t* samples, std::size_t count, const espeak_EVENT* events) {
        std::unique_lock lock(mutex_);
        if (muted_) return false;
        for (; events && events->type != espeakEVENT_LIST_TERMINATED; ++events) {
            if (events->sample < 0) continue;
            const std::uint64_t sample = utteranceStart_ + static_cast<std::uint64_t>(events->sample);
            if (events->type == espeakEVENT_END) {
                words_.push_back({sample, 0, true});
                continue;
            }
            if (events->type != espeakEVENT_WORD || events->text_position < 1) continue;
            // The library counts characters from 1.
            const auto character = static_cast<std::size_t>(events->text_position - 1);
            if (character >= sources_.size()) continue;
            words_.push_back({sample, sources_[character]});
        }
        if (samples && count > 0) {
            sink_.queueSpeech(samples, count);
            samplesGiven_ += count;
        }
        while (!muted_ && sink_.speechQueuedSeconds() > RenderAheadSeconds) {
            // The user who asks the program to end is not kept waiting for the listener.
            if (stopSignalled()) return false;
            renderAhead_.wait_for(lock, LongestRenderWait);
        }
        return !muted_;
    }

private:
    // Held text, or an utterance still being rendered.
    std::function<bool()> moreComing() {
        return [this] { return feeder_->busy(); };
    }

    // How the library is asked for a voice of the list; empty for a name not in it.
    static std::string libraryNameOf(const std::string& name) {
        for (const EspeakVoice& voice : czechVoices()) {
            if (voice.name == name) return voice.libraryName;
        }
        return {};
    }

    // At a key, before anything is dropped: the word the listener was hearing, or after
    // the end of a clause the word that was to come next, or the first text not yet
    // rendered. A key that finds the voice silent has cut nothing off.
    void noteCut() {
        const bool busy = feeder_->busy();
        std::uint64_t unspoken = 0;
        const bool unspokenKnown = feeder_->firstUnspoken(unspoken);
        std::lock_guard lock(mutex_);
        const double queuedSeconds = sink_.speechQueuedSeconds();
        if (!busy && queuedSeconds <= 0) return;
        const auto queued = static_cast<std::uint64_t>(std::llround(queuedSeconds * SpeechSink::SampleRate));
        const std::uint64_t heard = samplesGiven_ > queued ? samplesGiven_ - queued : 0;
        const RenderedWord* last = nullptr;
        const RenderedWord* next = nullptr;
        for (const RenderedWord& word : words_) {
            if (word.sample <= heard) {
                last = &word;
            } else if (!word.clauseEnd) {
                next = &word;
                break;
            }
        }
        if (last != nullptr && !last->clauseEnd) {
            cut_ = last->position;
        } else if (next != nullptr) {
            cut_ = next->position;
        } else if (unspokenKnown) {
            cut_ = unspoken;
        } else {
            return;
        }
        cutKnown_ = true;
    }

    // On the feeder's thread, before the utterance is rendered: the voice first, since
    // choosing a voice sets the library's rate anew.
    void applySettings(const VoiceSettings& settings) {
        if (settings == applied_) return;
        const std::string wanted = settings.voice.empty() ? std::string(CzechVoice) : libraryNameOf(settings.voice);
        espeak_SetVoiceByName(wanted.empty() ? CzechVoice : wanted.c_str());
        const int percent = settings.ratePercent == 0 ? 100 : settings.ratePercent;
        espeak_SetParameter(espeakRATE, (NormalWordsPerMinute * percent + 50) / 100, 0);
        applied_ = settings;
    }

    // On the feeder's thread.
    void speak(const SpeechFeeder::Utterance& utterance) override {
        applySettings(utterance.settings);
        {
            std::lock_guard lock(mutex_);
            sources_ = utterance.sources;
            utteranceStart_ = samplesGiven_;
        }
        espeak_Synth(utterance.text.c_str(), utterance.text.size() + 1, 0, POS_CHARACTER, 0,
                     espeakCHARS_UTF8, nullptr, nullptr);
    }
    // The rendering has already ended; the voice may speak again.
    void cancel() override {
        std::lock_guard lock(mutex_);
        muted_ = false;
    }

    // On the thread of the key press: from now on no sample of what was given is heard.
    void muteNow() override {
        {
            std::lock_guard lock(mutex_);
            muted_ = true;
            sink_.dropSpeech();
            words_.clear();
        }
        renderAhead_.notify_all();
    }

    SpeechSink& sink_;
    std::mutex mutex_;
    std::condition_variable renderAhead_;
    bool muted_ = false;
    // What has been rendered, for telling which word is heard.
    std::uint64_t samplesGiven_ = 0;
    std::uint64_t utteranceStart_ = 0;
    std::vector<std::uint64_t> sources_;
    std::deque<RenderedWord> words_;
    // Where the last key that found the voice speaking cut it off.
    bool cutKnown_ = false;
    std::uint64_t cut_ = 0;
    // What the library was last told, on the feeder's thread; the library starts with
    // the Czech voice at its normal rate.
    VoiceSettings applied_;
    // Last: its thread speaks through everything above.
    std::unique_ptr<SpeechFeeder> feeder_;
};

int takeEspeakSamples(short* samples, int count, espeak_EVENT* events) {
    EspeakSpeech* engine = espeakEngine.load();
    if (!engine) return 1;
    const bool goOn = engine->takeSamples(reinterpret_cast<const std::int16_t*>(samples),
                                          count > 0 ? static_cast<std::size_t>(count) : 0, events);
    return goOn ? 0 : 1;
}

// Starts the library once for the whole process and keeps it: ending it and starting
// it again can hang inside the library when its helper thread is ended. The sample
// rate it gives, or 0 when it could not start.
int espeakSampleRate() {
    // Samples come back to us instead of going to the sound card, so that speech and
    // tones share one device and a machine without sound stays quiet. Without DONT_EXIT
    // the library ends the process when its data is missing.
    static const int rate =
        espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, BufferMilliseconds, nullptr,
                          espeakINITIALIZE_DONT_EXIT);
    return rate > 0 ? rate : 0;
}

// One open of MLUV. Several may be open at once, each writing into the one engine, so
// the device remembers where in the engine's bytes each of its writes went, to turn the
// engine's position of a word back into an offset in its own bytes.
class EngineDevice : public pc::SpeechDevice {
public:
    explicit EngineDevice(SpeechEngine& engine) : engine_(engine) {}

    std::size_t write(const std::uint8_t* data, std::size_t count) override {
        const std::uint64_t start = engine_.given();
        const std::size_t accepted = engine_.write(data, count);
        if (accepted > 0 && engine_.tellsWords()) {
            if (!writes_.empty() && writes_.back().engineEnd() == start) {
                writes_.back().length += accepted;
            } else {
                writes_.push_back({start, written_, accepted});
            }
        }
        written_ += accepted;
        return accepted;
    }
    bool speaking() const override { return engine_.speaking(); }
    bool tellsWords() const override { return engine_.tellsWords(); }

    bool spokenWord(std::uint64_t& offset) const override {
        std::uint64_t position = 0;
        if (!engine_.spokenWord(position)) return false;
        // Writes that the voice has passed are of no more use, unless a key cut it off
        // in one of them, where the program may go on.
        std::uint64_t keep = position;
        if (std::uint64_t cut = 0; engine_.cutOff(cut)) keep = std::min(keep, cut);
        while (!writes_.empty() && writes_.front().engineEnd() <= keep && writes_.size() > 1) {
            writes_.pop_front();
        }
        return deviceOffset(position, offset);
    }

    bool cutWord(std::uint64_t& offset) const override {
        std::uint64_t position = 0;
        return engine_.cutOff(position) && deviceOffset(position, offset);
    }

    pc::VoiceChange setRate(int percent) override { return engine_.setRate(percent); }
    pc::VoiceChange setVoice(const std::string& name) override {
        return engine_.setVoice(codepage::kamenickyToUtf8(name));
    }
    std::vector<std::string> voices() const override {
        std::vector<std::string> names;
        for (const std::string& name : engine_.voices()) names.push_back(codepage::utf8ToKamenicky(name));
        return names;
    }

private:
    // The offset among this device's bytes of a byte among all the engine's.
    bool deviceOffset(std::uint64_t position, std::uint64_t& offset) const {
        for (const Write& write : writes_) {
            if (position >= write.engineStart && position < write.engineEnd()) {
                offset = write.deviceStart + (position - write.engineStart);
                return true;
            }
        }
        return false;
    }

    struct Write {
        std::uint64_t engineStart;
        std::uint64_t deviceStart;
        std::uint64_t length;
        std::uint64_t engineEnd() const { return engineStart + length; }
    };

    SpeechEngine& engine_;
    std::uint64_t written_ = 0;
    mutable std::deque<Write> writes_;
};

}  // namespace

Result<std::unique_ptr<SpeechEngine>> openSpeechFile(const std::string& path,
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
            return fail("cannot open the speech file " + path + ": " + std::strerror(errno));
        }
        if (wait.stop && wait.stop()) {
            return fail("stopped while waiting for a reader of the speech FIFO " + path);
        }
        if (!told && wait.tell) {
            told = true;
            wait.tell("waiting for a program to read the speech FIFO " + path +
                      " (Ctrl+C ends kavin)");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(FifoRetryMilliseconds));
    }
}

Result<std::unique_ptr<SpeechEngine>> startEspeak(SpeechSink& sink) {
    if (espeakEngine.load()) return fail("espeak-ng is already speaking for another engine");
    const int rate = espeakSampleRate();
    if (rate == 0) return fail("espeak-ng could not start (is espeak-ng-data installed?)");
    if (rate != SpeechSink::SampleRate) {
        return fail("espeak-ng gives its speech at " + std::to_string(rate) + " Hz, not " +
                    std::to_string(SpeechSink::SampleRate));
    }
    czechVoices();
    if (espeak_SetVoiceByName(CzechVoice) != EE_OK) return fail("espeak-ng has no Czech voice \"cs\"");
    // The library outlives its engines: a new one begins at the normal rate.
    espeak_SetParameter(espeakRATE, NormalWordsPerMinute, 0);
    auto engine = std::make_unique<EspeakSpeech>(sink);
    espeakEngine = engine.get();
    espeak_SetSynthCallback(takeEspeakSamples);
    return engine;
}

std::unique_ptr<pc::SpeechDevice> openSpeechDevice(SpeechEngine* engine) {
    if (!engine) return nullptr;
    return std::make_unique<EngineDevice>(*engine);
}

}  // namespace host
