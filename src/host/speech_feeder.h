// Gathers the program's pieces of text into utterances and hands them to a voice.
//
// The program speaks in small writes: a number, ". ", a menu item, ". ", a spelled
// letter, and so on, one right after the other. Handed over one by one, each would be an
// utterance of its own, with the engine's short breath and fresh intonation at each
// seam. The feeder holds the pieces until the program has been quiet for a moment (it
// writes a whole menu in well under a millisecond) and then hands them over as one text,
// which the engine speaks as continuous speech with its own pauses at the sentence ends.
//
// Writes never wait for the voice: they append to the held text and return. The voice
// is called on the feeder's own thread, in order, so a slow engine (a round trip to a
// speech server, a synthesizer that takes a while to stop) never holds up the program.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace host {

// How the voice is to speak: its rate in percent of its normal rate (0: the voice's own,
// as the user set it outside the program) and its name (UTF-8; empty: the engine's own).
struct VoiceSettings {
    int ratePercent = 0;
    std::string voice;
    bool operator==(const VoiceSettings&) const = default;
};

class SpeechFeeder {
public:
    // One text for the voice: UTF-8, and for each of its characters the position of
    // the program's byte that it comes from, counted over everything the feeder was
    // given, so that a voice telling where it is can say which byte that was; and how it
    // is to be spoken, as the settings were when its text was given.
    struct Utterance {
        std::string text;
        std::vector<std::uint64_t> sources;
        VoiceSettings settings;
    };

    // What speaks. speak() and cancel() run on the feeder's thread, one at a time;
    // muteNow() runs on the thread that interrupts and must return at once.
    class Voice {
    public:
        virtual ~Voice() = default;
        // Speaks an utterance after those already given: queues it with the engine, or
        // renders it before returning, while later text waits its turn here.
        virtual void speak(const Utterance& utterance) = 0;
        // Makes the voice inaudible at once: nothing more of what it was given is heard.
        virtual void muteNow() {}
        // Stops the engine and forgets everything it was given; it speaks again after.
        virtual void cancel() = 0;
    };

    struct Timing {
        // A pause in the writes this long ends an utterance.
        std::chrono::milliseconds quiet{20};
        // No text waits longer than this, however busily the program writes.
        std::chrono::milliseconds longestHold{150};
    };

    explicit SpeechFeeder(Voice& voice) : SpeechFeeder(voice, Timing{}) {}
    SpeechFeeder(Voice& voice, Timing timing);
    // Forgets held text; a cancel already asked for still reaches the voice.
    ~SpeechFeeder();
    SpeechFeeder(const SpeechFeeder&) = delete;
    SpeechFeeder& operator=(const SpeechFeeder&) = delete;

    // Kamenický text from the program, spoken after everything before it.
    void add(std::string_view kamenicky);
    // Text given from now on is spoken so; what is held already is handed over as it was,
    // without waiting for a pause. A key does not undo a change.
    void change(const VoiceSettings& settings);
    VoiceSettings settings() const;
    // How many bytes add() has been given in all, spoken or dropped.
    std::uint64_t given() const;
    // The position of the first byte that the feeder holds or is handing over now, not yet
    // with the voice; false when it has none.
    bool firstUnspoken(std::uint64_t& position) const;
    // The user pressed a key: held text is forgotten, and when the voice was given
    // anything since it last stopped, it is muted now and cancelled soon after.
    void interrupt();
    // Hands the held text over now, without waiting for it.
    void handOver();
    // Hands the held text over now and returns once the voice is done with it.
    void flush();
    // Text is held, or the voice is still busy with an utterance it was handed.
    bool busy() const;

private:
    using Clock = std::chrono::steady_clock;
    void run();

    // Text given with the same settings, waiting to be handed over. Only the last one
    // takes more text; those before it are handed over as soon as the thread can.
    struct Held {
        std::string text;
        std::uint64_t from = 0;  // the position of its first byte
        VoiceSettings settings;
        Clock::time_point first;
        Clock::time_point last;
    };

    Voice& voice_;
    const Timing timing_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;     // for the feeder's thread
    std::condition_variable settled_;  // for flush()
    std::deque<Held> held_;
    VoiceSettings settings_;
    std::uint64_t given_ = 0;
    bool handingKnown_ = false;
    std::uint64_t handingFrom_ = 0;  // the first byte of the utterance being handed over
    bool flushWanted_ = false;
    bool cancelWanted_ = false;
    bool handing_ = false;
    bool cancelling_ = false;
    bool givenSinceCancel_ = false;
    bool ending_ = false;
    std::thread thread_;  // last, so that it starts with everything above in place
};

}  // namespace host
