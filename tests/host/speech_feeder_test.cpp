#include "host/speech_feeder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "codepage/kamenicky.h"

namespace {

using namespace std::chrono_literals;

// Writes down what the feeder asks of the voice, in order.
class RecordingVoice : public host::SpeechFeeder::Voice {
public:
    void speak(const host::SpeechFeeder::Utterance& utterance) override {
        {
            std::lock_guard lock(mutex_);
            sources_.push_back(utterance.sources);
        }
        const host::VoiceSettings& settings = utterance.settings;
        const bool own = settings.ratePercent == 0 && settings.voice.empty();
        note("speak " + (own ? "" : "(" + std::to_string(settings.ratePercent) + " " + settings.voice + ") ") +
             utterance.text);
    }
    void muteNow() override { note("mute"); }
    void cancel() override { note("cancel"); }

    std::vector<std::string> events() {
        std::lock_guard lock(mutex_);
        return events_;
    }
    // For each utterance, the position of each character's byte among all given.
    std::vector<std::vector<std::uint64_t>> sources() {
        std::lock_guard lock(mutex_);
        return sources_;
    }
    // Waits up to five seconds for `count` events.
    bool waitFor(std::size_t count) {
        std::unique_lock lock(mutex_);
        return noted_.wait_for(lock, 5s, [&] { return events_.size() >= count; });
    }

private:
    void note(const std::string& event) {
        {
            std::lock_guard lock(mutex_);
            events_.push_back(event);
        }
        noted_.notify_all();
    }
    std::mutex mutex_;
    std::condition_variable noted_;
    std::vector<std::string> events_;
    std::vector<std::vector<std::uint64_t>> sources_;
};

TEST(SpeechFeeder, PiecesWrittenTogetherAreOneUtteranceAndAPauseBeginsTheNext) {
    RecordingVoice voice;
    host::SpeechFeeder feeder(voice, {.quiet = 100ms, .longestHold = 10s});
    for (const char* piece : {"1", ". ", "Nastavení", ". ", "2", ". ", "Konec\nčtení", ". "}) {
        feeder.add(codepage::utf8ToKamenicky(piece));
    }
    EXPECT_TRUE(feeder.busy());
    ASSERT_TRUE(voice.waitFor(1));
    EXPECT_EQ(voice.events(), std::vector<std::string>{"speak 1. Nastavení. 2. Konec. čtení. "});
    feeder.flush();
    EXPECT_FALSE(feeder.busy());

    feeder.add("Ahoj. ");
    ASSERT_TRUE(voice.waitFor(2));
    EXPECT_EQ(voice.events().back(), "speak Ahoj. ");
    // Each character is traced to its byte among all that the feeder was given.
    const std::vector<std::uint64_t> second = voice.sources().at(1);
    EXPECT_EQ(second, (std::vector<std::uint64_t>{30, 31, 32, 33, 34, 35}));
    EXPECT_EQ(feeder.given(), 36u);
}

TEST(SpeechFeeder, AWriterThatNeverPausesIsHeardWhileItWrites) {
    RecordingVoice voice;
    host::SpeechFeeder feeder(voice, {.quiet = 50ms, .longestHold = 100ms});
    std::string written;
    for (int i = 0; i < 30; ++i) {
        const std::string word = "slovo" + std::to_string(i) + " ";
        feeder.add(word);
        written += word;
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_FALSE(voice.events().empty()) << "nothing was spoken while the program wrote";
    feeder.flush();
    std::string spoken;
    for (const std::string& event : voice.events()) spoken += event.substr(6);
    EXPECT_EQ(spoken, written);
}

TEST(SpeechFeeder, AKeyForgetsHeldTextAndMutesWhatTheVoiceWasGiven) {
    RecordingVoice voice;
    host::SpeechFeeder feeder(voice, {.quiet = 500ms, .longestHold = 10s});
    // Nothing given yet: there is nothing to stop, and the held text is never spoken.
    feeder.add("Neslyšeno. "_kam);
    feeder.interrupt();
    EXPECT_FALSE(feeder.busy());
    feeder.flush();
    EXPECT_TRUE(voice.events().empty());

    feeder.add("První. "_kam);
    feeder.flush();
    feeder.interrupt();
    // Muted before interrupt() returns; the cancel follows on the feeder's thread.
    EXPECT_EQ(voice.events().at(1), "mute");
    feeder.add("Druhá. "_kam);
    feeder.flush();
    EXPECT_EQ(voice.events(),
              (std::vector<std::string>{"speak První. ", "mute", "cancel", "speak Druhá. "}));
    // Text forgotten for a key still counts: positions are those of the program's bytes.
    // "Neslyšeno. " and "První. " are 11 and 7 bytes in the code page.
    EXPECT_EQ(voice.sources().at(1).front(), 18u);
}

// A change of the rate or the voice holds from the text given after it: the text held
// before it is spoken as it was given, at once, and a key that drops text keeps the change.
TEST(SpeechFeeder, AChangeOfTheVoiceHoldsFromTheTextGivenAfterIt) {
    RecordingVoice voice;
    host::SpeechFeeder feeder(voice, {.quiet = 10s, .longestHold = 10s});
    feeder.add("Tempo. ");
    feeder.change({.ratePercent = 150, .voice = "Czech+f1"});
    // Handed over without waiting for the pause: nothing more joins it.
    ASSERT_TRUE(voice.waitFor(1));
    feeder.add("Rychleji. ");
    feeder.add("A dál. "_kam);
    feeder.change({.ratePercent = 150, .voice = ""});
    feeder.add("Jiný hlas. "_kam);
    feeder.flush();
    EXPECT_EQ(voice.events(), (std::vector<std::string>{"speak Tempo. ", "speak (150 Czech+f1) Rychleji. A dál. ",
                                                        "speak (150 ) Jiný hlas. "}));
    feeder.add("Neslyšeno. "_kam);
    feeder.interrupt();
    feeder.add("Po klávese. "_kam);
    feeder.flush();
    EXPECT_EQ(voice.events().back(), "speak (150 ) Po klávese. ");
    EXPECT_EQ(feeder.settings().ratePercent, 150);
}

}  // namespace
