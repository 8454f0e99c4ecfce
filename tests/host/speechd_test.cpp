// speech-dispatcher behind the speech device, with a real service of our own
// (support/private_speech_service.h), so that several of these tests can run at once
// beside the user's own sound and speech.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "codepage/kamenicky.h"
#include "host/speech.h"
#include "support/private_speech_service.h"
#include "support/temporary_directory.h"

// speech-dispatcher's client library keeps a copy of a string when it cannot connect.
// The leak checker's quick stack walk ends in GLib's allocator, because these libraries
// keep no frame pointers, so the suppression names GLib, which only that library uses
// here.
extern "C" const char* __lsan_default_suppressions() { return "leak:libglib-2.0.so\n"; }

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// An engine that has not begun to speak is quiet at once, so the tests check speaking() before
// they rely on this.
bool becomesQuiet(host::SpeechEngine& engine, std::chrono::milliseconds patience) {
    const auto giveUp = Clock::now() + patience;
    while (engine.speaking()) {
        if (Clock::now() > giveUp) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

std::size_t write(pc::SpeechDevice& device, const std::string& bytes) {
    return device.write(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

class SpeechdService : public ::testing::Test {
protected:
    void SetUp() override { startService(); }
    // The build installs both programs, so a missing one, or one that does not start,
    // fails the test with what it said.
    void startService(const std::string& settings = {}) {
        std::string failure;
        ASSERT_TRUE(service.start(failure, settings)) << failure;
        address = service.address();
    }
    test::PrivateSpeechService service;
    std::string address;
};

TEST_F(SpeechdService, ATextIsSpokenToItsEndAndAKeyStopsTheRest) {
    auto engineResult = host::startSpeechd({.autospawn = false, .address = address});
    ASSERT_TRUE(engineResult) << engineResult.error();
    auto engine = engineResult ? std::move(*engineResult) : nullptr;
    auto device = host::openSpeechDevice(engine.get());
    write(*device, "Nastavení dokumentu"_kam);
    write(*device, ". ");
    EXPECT_TRUE(device->speaking());
    EXPECT_TRUE(becomesQuiet(*engine, 60s)) << "the service never said the text was spoken";

    std::string menu;
    for (int i = 0; i < 10; ++i) menu += "1. Nastavení dokumentu. 2. Konec čtení. "_kam;
    write(*device, menu);
    // Well into the text, and far from its end.
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(device->speaking());
    engine->keyPressed();
    EXPECT_TRUE(becomesQuiet(*engine, 20s)) << "the key did not stop the voice";

    write(*device, "Ahoj. ");
    EXPECT_TRUE(device->speaking());
    engine->finish(host::RunEnd::ProgramFinished);
    EXPECT_FALSE(engine->speaking());
}

TEST_F(SpeechdService, TellsWhichWordIsHeardAsItSpeaks) {
    auto engineResult = host::startSpeechd({.autospawn = false, .address = address});
    ASSERT_TRUE(engineResult) << engineResult.error();
    auto engine = engineResult ? std::move(*engineResult) : nullptr;
    // Bytes written before through another open of the device count for that one only.
    auto other = host::openSpeechDevice(engine.get());
    write(*other, "Ahoj. ");
    auto device = host::openSpeechDevice(engine.get());
    EXPECT_TRUE(device->tellsWords());
    const std::string text = "Městská knihovna <Pardubice> otevírá dvě nová pracoviště. "_kam;
    write(*device, text);
    std::vector<std::uint64_t> heard;
    const auto giveUp = Clock::now() + 60s;
    while (device->speaking() && Clock::now() < giveUp) {
        std::uint64_t offset = 0;
        if (device->spokenWord(offset) && (heard.empty() || heard.back() != offset))
            heard.push_back(offset);
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_GE(heard.size(), 3u) << "the service told no words";
    for (std::size_t i = 0; i < heard.size(); ++i) {
        ASSERT_LT(heard[i], text.size());
        EXPECT_TRUE(heard[i] == 0 || text[heard[i] - 1] == ' ') << heard[i];
        if (i > 0) {
            EXPECT_GT(heard[i], heard[i - 1]);
        }
    }
    std::uint64_t offset = 0;
    EXPECT_FALSE(device->spokenWord(offset)) << "a word heard after the end";
}

const std::string readingText =
    "Městská knihovna v Pardubicích otevírá dvě nová pracoviště pro čtenáře, kteří špatně vidí, "
    "a zve je na první návštěvu. "_kam;

// How long the service takes to say the text at a rate, from the write until it says it
// has spoken it.
double secondsToSay(host::SpeechEngine& engine, pc::SpeechDevice& device, int rate) {
    EXPECT_EQ(device.setRate(rate), pc::VoiceChange::Done);
    const auto start = Clock::now();
    write(device, readingText);
    EXPECT_TRUE(becomesQuiet(engine, 120s));
    return std::chrono::duration<double>(Clock::now() - start).count();
}

TEST_F(SpeechdService, TheRateOfTheProgramMakesTheSameTextFasterOrSlower) {
    auto engineResult = host::startSpeechd({.autospawn = false, .address = address});
    ASSERT_TRUE(engineResult) << engineResult.error();
    auto engine = std::move(*engineResult);
    auto device = host::openSpeechDevice(engine.get());
    // The first message also starts the voice's module.
    write(*device, "Ahoj. ");
    ASSERT_TRUE(becomesQuiet(*engine, 60s));
    const double normal = secondsToSay(*engine, *device, 100);
    const double fast = secondsToSay(*engine, *device, 200);
    const double slow = secondsToSay(*engine, *device, 50);
    ASSERT_GT(normal, 3.0);
    EXPECT_LE(fast, 0.65 * normal) << fast << " s at 200 %, " << normal << " s at 100 %";
    EXPECT_GE(slow, 1.6 * normal) << slow << " s at 50 %, " << normal << " s at 100 %";
    // The voices that speak Czech are listed, and a name not among them is refused.
    const std::vector<std::string> voices = device->voices();
    ASSERT_FALSE(voices.empty());
    EXPECT_EQ(device->setVoice(voices.back()), pc::VoiceChange::Done);
    EXPECT_EQ(device->setVoice("no such voice"), pc::VoiceChange::Refused);
}

// A user who has made the service speak faster for every program (DefaultRate in their
// own speechd.conf): without a tempo of its own the program speaks at that rate, also
// once a word has been spelled slowly and the voice's own rate is asked for again.
class SpeechdServiceOfAFastListener : public SpeechdService {
protected:
    void SetUp() override { startService("DefaultRate 60"); }
};

TEST_F(SpeechdServiceOfAFastListener, TheVoicesOwnRateIsTheUsers) {
    auto engineResult = host::startSpeechd({.autospawn = false, .address = address});
    ASSERT_TRUE(engineResult) << engineResult.error();
    auto engine = std::move(*engineResult);
    auto device = host::openSpeechDevice(engine.get());
    write(*device, "Ahoj. ");
    ASSERT_TRUE(becomesQuiet(*engine, 60s));
    const double own = secondsToSay(*engine, *device, pc::OwnSpeechRate);
    const double normal = secondsToSay(*engine, *device, 100);
    EXPECT_LE(own, 0.8 * normal) << own << " s at the user's rate, " << normal << " s at 100 %";
    ASSERT_EQ(device->setRate(50), pc::VoiceChange::Done);
    write(*device, "a. ");
    ASSERT_TRUE(becomesQuiet(*engine, 60s));
    const double again = secondsToSay(*engine, *device, pc::OwnSpeechRate);
    EXPECT_NEAR(again, own, 0.15 * own) << "the user's rate did not come back";
}

// Each word the device names as heard until the voice is done.
std::vector<std::uint64_t> wordsHeard(host::SpeechEngine& engine, pc::SpeechDevice& device,
                                      std::chrono::milliseconds until = 120s) {
    std::vector<std::uint64_t> heard;
    const auto giveUp = Clock::now() + until;
    while (engine.speaking() && Clock::now() < giveUp) {
        std::uint64_t offset = 0;
        if (device.spokenWord(offset) && (heard.empty() || heard.back() != offset)) heard.push_back(offset);
        std::this_thread::sleep_for(5ms);
    }
    return heard;
}

// As with espeak-ng: where a key cut the voice off, the text goes on, and nothing of it
// is heard twice or lost, but for the word cut off, which is said again from its start.
TEST_F(SpeechdService, TextCutOffByAKeyGoesOnFromTheWordItWasCutOffAt) {
    auto engineResult = host::startSpeechd({.autospawn = false, .address = address});
    ASSERT_TRUE(engineResult) << engineResult.error();
    auto engine = std::move(*engineResult);
    auto device = host::openSpeechDevice(engine.get());
    write(*device, readingText);
    const std::vector<std::uint64_t> words = wordsHeard(*engine, *device);
    ASSERT_GE(words.size(), 10u) << "the service told too few words";

    const std::uint64_t second = readingText.size();
    write(*device, readingText);
    std::vector<std::uint64_t> before = wordsHeard(*engine, *device, 2500ms);
    ASSERT_GE(before.size(), 3u);
    ASSERT_TRUE(engine->speaking());
    engine->keyPressed();
    std::uint64_t cut = 0;
    ASSERT_TRUE(device->cutWord(cut));
    // The word it was saying: the last one seen, or one that came after the last look.
    EXPECT_GE(cut, before.back());
    EXPECT_LT(cut, before.back() + 25) << "the cut is words away from the last word heard";
    ASSERT_TRUE(becomesQuiet(*engine, 20s));
    write(*device, readingText.substr(cut - second));
    std::vector<std::uint64_t> said;
    for (const std::uint64_t word : before) said.push_back(word - second);
    const std::vector<std::uint64_t> after = wordsHeard(*engine, *device);
    ASSERT_FALSE(after.empty());
    const std::uint64_t third = 2 * second;
    EXPECT_EQ(after.front() - third, 0u) << "the text went on elsewhere than at the word cut off";
    for (const std::uint64_t word : after) {
        const std::uint64_t inText = word - third + (cut - second);
        if (said.back() != inText) said.push_back(inText);
    }
    // The words are looked at every few milliseconds, and a busy machine may hand the
    // service's events over in a burst, so a short word can pass unseen in any round. So
    // the heard words are those of the text, in its order, each once, from its first word
    // to its last: with the cut word heard last before the key and first after it, no
    // word between can have been lost or said twice.
    EXPECT_EQ(said.front(), words.front());
    EXPECT_EQ(said.back(), words.back());
    EXPECT_TRUE(std::is_sorted(said.begin(), said.end()) &&
                std::adjacent_find(said.begin(), said.end()) == said.end());
    std::vector<std::uint64_t> starts;
    for (std::uint64_t i = 0; i < readingText.size(); ++i) {
        if (readingText[i] != ' ' && (i == 0 || readingText[i - 1] == ' ')) starts.push_back(i);
    }
    EXPECT_TRUE(std::includes(starts.begin(), starts.end(), said.begin(), said.end()))
        << "a word was heard where no word of the text begins";
}

TEST(Speechd, AServiceThatDoesNotAnswerIsAClearError) {
    test::TemporaryDirectory directory;
    const std::string nowhere = "unix_socket:" + directory.hostPath("none.sock");
    const auto silent = host::startSpeechd({.autospawn = false, .address = nowhere});
    EXPECT_FALSE(silent);
    EXPECT_NE(silent.error().find("speech-dispatcher does not answer"), std::string::npos)
        << silent.error();
    const auto elsewhere = host::startSpeechd({.autospawn = false, .address = "tcp:somewhere"});
    EXPECT_FALSE(elsewhere);
    EXPECT_NE(elsewhere.error().find("unix_socket:PATH"), std::string::npos) << elsewhere.error();
}

}  // namespace
