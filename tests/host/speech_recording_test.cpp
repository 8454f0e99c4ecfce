// The real espeak-ng behind the DOS device MLUV, on the headless host, recorded into a
// WAV file: a spoken menu that a key cuts short, followed by the next text; the same
// text at three rates; and a text that a key cuts off at a word and that goes on from it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "codepage/kamenicky.h"
#include "host/headless_host.h"
#include "host/key_script.h"
#include "host/peripherals.h"
#include "host/speech.h"
#include "pc/bios_calls.h"
#include "pc/dos.h"
#include "pc/machine.h"
#include "support/memory_speech_sink.h"
#include "support/temporary_directory.h"
#include "support/wav_file.h"

namespace {

constexpr int Rate = host::SpeechSink::SampleRate;
constexpr std::uint16_t EscKey = 0x011B;

const char* const menuItems[] = {
    "Nastavení dokumentu"_kam,
    "Uložit dokument"_kam,
    "Načíst dokument"_kam,
    "Předchozí dokument"_kam,
    "Další dokument"_kam,
    "Nápověda"_kam,
    "Manuál"_kam,
    "Konec"_kam,
};
const std::string cancelledText = "Nabídka zrušena."_kam;

// What the program writes to announce the menu: each number and item ended by ". ".
std::vector<std::string> announcement() {
    std::vector<std::string> pieces;
    int number = 1;
    for (const char* item : menuItems) {
        pieces.insert(pieces.end(), {std::to_string(number++), ". ", item, ". "});
    }
    return pieces;
}


// A stretch of speech between pauses, in samples.
struct Stretch {
    std::size_t begin = 0;
    std::size_t end = 0;
    double seconds() const { return double(end - begin) / Rate; }
};

// The stretches of speech in samples [begin, end): 10 ms windows with sound in them,
// where quiet shorter than the pause at a sentence's end (the stops inside and between
// words) does not part them. espeak-ng varies the length of its pauses from one
// rendering to the next, but not what it says between them.
std::vector<Stretch> speechStretches(const std::vector<std::int16_t>& samples, std::size_t begin,
                                     std::size_t end) {
    constexpr std::size_t Window = Rate / 100;
    constexpr std::size_t LongestStop = Rate * 15 / 100;
    constexpr double Sound = 100;
    end = std::min(end, samples.size());
    std::vector<Stretch> stretches;
    for (std::size_t start = begin; start + Window <= end; start += Window) {
        double sum = 0;
        for (std::size_t i = start; i < start + Window; ++i) sum += double(samples[i]) * samples[i];
        if (std::sqrt(sum / Window) < Sound) continue;
        if (!stretches.empty() && start - stretches.back().end < LongestStop) {
            stretches.back().end = start + Window;
        } else {
            stretches.push_back({start, start + Window});
        }
    }
    return stretches;
}

TEST(SpeechRecording, AKeyCutsASpokenMenuShortAndTheNextTextFollowsAtOnce) {
    const std::vector<std::int16_t> wholeMenu = test::renderedByEspeak(announcement());
    const std::vector<std::int16_t> cancelled = test::renderedByEspeak({cancelledText, ". "});
    ASSERT_GT(wholeMenu.size(), 5u * Rate) << "the menu is too short to be cut";

    test::TemporaryDirectory directory;
    // The back-ends as --speech=espeak:wav:PATH makes them.
    host::HostOptions options;
    options.video = host::VideoChoice::Headless;
    options.speech = host::SpeechChoice::Espeak;
    options.speechWavPath = directory.hostPath("menu.wav");
    auto opened = host::PeripheralBackEnds::open(options, nullptr, "", {});
    ASSERT_TRUE(opened) << opened.error();
    host::PeripheralBackEnds& peripherals = **opened;
    // The trailing wait keeps the run going while the program waits for the voice.
    auto script = host::parseKeyScript("wait 1.5\nkey Esc\nwait 10\n", "menu.keys");
    ASSERT_TRUE(script) << script.error();
    host::HeadlessHost headless(std::move(*script));
    peripherals.followClock(headless);

    double keyTime = 0;
    double quietTime = 0;
    {
        pc::Machine machine(headless, pc::MachineOptions{}, peripherals.devices());
        pc::MachineScope scope(machine);
        const int device = pc::dosOpen("MLUV", pc::OpenAccess::Write, pc::Translation::Binary);
        ASSERT_GE(device, 0);
        // As the program announces a menu: a key that waits ends the announcement.
        for (const std::string& piece : announcement()) {
            ASSERT_EQ(pc::dosWrite(device, piece.data(), piece.size()), long(piece.size()));
            std::uint16_t waiting = 0;
            if (pc::int16PeekKey(waiting)) break;
        }
        EXPECT_FALSE(pc::dosOutputReady(device)) << "the voice should be speaking the menu";
        EXPECT_EQ(pc::int16ReadKey(), EscKey);
        keyTime = headless.now();
        ASSERT_GT(pc::dosWrite(device, cancelledText.data(), cancelledText.size()), 0);
        ASSERT_EQ(pc::dosWrite(device, ". ", 2), 2);
        // The program waits for the voice to finish; each question lets a frame pass.
        while (!pc::dosOutputReady(device)) {}
        quietTime = headless.now();
        pc::dosClose(device);
    }
    peripherals.keepLastMoment(headless);
    peripherals.finish(host::RunEnd::ProgramFinished);
    EXPECT_TRUE(peripherals.status()) << peripherals.status().error();
    opened.value().reset();  // completes the recording and closes it

    const test::WavFile wav = test::readWavFile(directory.hostPath("menu.wav"));
    ASSERT_TRUE(wav.valid) << wav.problem;
    ASSERT_EQ(wav.rate, unsigned(Rate));
    EXPECT_NEAR(keyTime, 1.5, 0.02);
    const auto keySample = static_cast<std::size_t>(std::floor(keyTime * Rate));
    ASSERT_GT(wav.samples.size(), keySample);

    // Up to the key, the file is espeak-ng's Czech reading of the menu: "jedna" as in
    // a rendering of the whole menu, then the first item, still being spoken when the
    // key cut it off. Many seconds of the menu were never heard.
    const std::vector<Stretch> menu = speechStretches(wholeMenu, 0, wholeMenu.size());
    const std::vector<Stretch> heard = speechStretches(wav.samples, 0, keySample);
    ASSERT_GE(menu.size(), 2 * std::size(menuItems));
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_NEAR(heard[0].seconds(), menu[0].seconds(), 0.02);
    EXPECT_GE(heard[1].end + Rate / 100, keySample) << "the voice had stopped before the key";
    EXPECT_LT(heard[1].seconds(), menu[1].seconds() - 0.2);
    EXPECT_GT(double(menu.back().end) / Rate - keyTime, 3.0);

    // After the key, the next text at once, word for word as espeak-ng says it alone.
    const std::vector<Stretch> after = speechStretches(wav.samples, keySample, wav.samples.size());
    const std::vector<Stretch> alone = speechStretches(cancelled, 0, cancelled.size());
    ASSERT_EQ(after.size(), alone.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
        EXPECT_NEAR(after[i].seconds(), alone[i].seconds(), 0.03) << i;
    }
    EXPECT_NEAR(double(after[0].begin - keySample) / Rate, double(alone[0].begin) / Rate, 0.03);

    // The device read busy exactly while the voice spoke, to within a frame: the file
    // ends where the program stopped waiting, just after the last word.
    constexpr double Frame = 1.0 / 60;
    EXPECT_NEAR(double(wav.samples.size()) / Rate, quietTime, Frame);
    EXPECT_NEAR(double(after.back().end) / Rate, quietTime, 2 * Frame);
}

const std::string readingText =
    "Městská knihovna v Pardubicích otevírá dvě nová pracoviště pro čtenáře, kteří špatně vidí, "
    "a zve je na první návštěvu."_kam;

// Everything that one run of the recording gives: the file, the moments of the program's
// writes, and each word the control data named as heard, with the moment it was first
// named (the first byte of the word among the handle's bytes).
struct Heard {
    std::size_t offset;
    double time;
};
struct Recording {
    test::WavFile wav;
    double keyTime = -1;
    double resumeTime = -1;
    std::uint32_t cut = pc::SpeechNoWord;
    std::vector<Heard> before;
    std::vector<Heard> after;
};

// Waits, a frame at each question, until the voice has finished, noting each new word
// that the control data names.
void followWords(int device, std::vector<Heard>& heard, pc::Host& host) {
    while (!pc::dosOutputReady(device)) {
        std::uint8_t data[pc::SpeechControlDataSize] = {};
        if (pc::dosIoctlRead(device, data, sizeof data) != long(sizeof data)) continue;
        const std::uint32_t word = data[4] | data[5] << 8 | data[6] << 16 | std::uint32_t(data[7]) << 24;
        if (word != pc::SpeechNoWord && (heard.empty() || heard.back().offset != word)) {
            heard.push_back({word, host.now()});
        }
        std::uint16_t waiting = 0;
        if (pc::int16PeekKey(waiting)) return;
    }
}

// Speaks `text` at `rate` percent through --speech=espeak:wav; with `keyAt` a key cuts
// the voice off at that moment, and the text goes on from the word it was cut off at.
Recording record(int rate, const std::string& text, double keyAt = 0) {
    Recording result;
    test::TemporaryDirectory directory;
    host::HostOptions options;
    options.video = host::VideoChoice::Headless;
    options.speech = host::SpeechChoice::Espeak;
    options.speechWavPath = directory.hostPath("speech.wav");
    auto opened = host::PeripheralBackEnds::open(options, nullptr, "", {});
    EXPECT_TRUE(opened) << opened.error();
    if (!opened) return result;
    host::PeripheralBackEnds& peripherals = **opened;
    const std::string keys = keyAt > 0 ? "wait " + std::to_string(keyAt) + "\nkey Esc\nwait 60\n" : "wait 60\n";
    auto script = host::parseKeyScript(keys, "speech.keys");
    EXPECT_TRUE(script) << script.error();
    host::HeadlessHost headless(std::move(*script));
    peripherals.followClock(headless);
    {
        pc::Machine machine(headless, pc::MachineOptions{}, peripherals.devices());
        pc::MachineScope scope(machine);
        const int device = pc::dosOpen("MLUV", pc::OpenAccess::Write, pc::Translation::Binary);
        EXPECT_GE(device, 0);
        const std::uint8_t control[] = {pc::SpeechSetRate, std::uint8_t(rate & 0xFF), std::uint8_t(rate >> 8)};
        EXPECT_EQ(pc::dosIoctlWrite(device, control, sizeof control), 3);
        pc::dosWrite(device, text.data(), text.size());
        pc::dosWrite(device, " ", 1);
        followWords(device, result.before, headless);
        if (keyAt > 0) {
            EXPECT_EQ(pc::int16ReadKey(), EscKey);
            result.keyTime = headless.now();
            std::uint8_t data[pc::SpeechControlDataSize] = {};
            EXPECT_EQ(pc::dosIoctlRead(device, data, sizeof data), long(sizeof data));
            result.cut = data[9] | data[10] << 8 | data[11] << 16 | std::uint32_t(data[12]) << 24;
            if (result.cut < text.size()) {
                // The rest of the text, from the word cut off, through the same handle.
                const std::size_t written = text.size() + 1;
                result.resumeTime = headless.now();
                pc::dosWrite(device, text.data() + result.cut, text.size() - result.cut);
                pc::dosWrite(device, " ", 1);
                followWords(device, result.after, headless);
                for (Heard& word : result.after) word.offset = word.offset - written + result.cut;
            }
        }
        pc::dosClose(device);
    }
    peripherals.keepLastMoment(headless);
    peripherals.finish(host::RunEnd::ProgramFinished);
    opened.value().reset();
    result.wav = test::readWavFile(directory.hostPath("speech.wav"));
    EXPECT_TRUE(result.wav.valid) << result.wav.problem;
    return result;
}

// From the first sound of the recording to its last.
double spokenSeconds(const test::WavFile& wav) {
    const std::vector<Stretch> stretches = speechStretches(wav.samples, 0, wav.samples.size());
    if (stretches.empty()) return 0;
    return double(stretches.back().end - stretches.front().begin) / Rate;
}

TEST(SpeechRecording, TheRateOfTheControlDataMakesTheSameTextFasterOrSlower) {
    const double normal = spokenSeconds(record(100, readingText).wav);
    const double fast = spokenSeconds(record(200, readingText).wav);
    const double slow = spokenSeconds(record(50, readingText).wav);
    ASSERT_GT(normal, 3.0) << "the text is too short to time";
    EXPECT_LE(fast, 0.65 * normal) << fast << " s at 200 %, " << normal << " s at 100 %";
    EXPECT_GE(slow, 1.6 * normal) << slow << " s at 50 %, " << normal << " s at 100 %";
    // The fastest rate is faster still; the voice's own rate is the normal one.
    EXPECT_LT(spokenSeconds(record(400, readingText).wav), 0.75 * fast);
    EXPECT_NEAR(spokenSeconds(record(0, readingText).wav), normal, 0.05 * normal);
}

// The voice tells the word it is at while it speaks, and where a key cut it off. Said
// again from there, the text is heard whole: every word before the cut once, the word
// cut off again from its start, and the rest after it, each once and in order.
TEST(SpeechRecording, TextCutOffByAKeyGoesOnFromTheWordItWasCutOffAt) {
    for (const int rate : {100, 250}) {
        SCOPED_TRACE(rate);
        // The words as the voice tells them when nothing cuts it off: it says some short
        // ones as one with the next.
        std::vector<std::size_t> words;
        for (const Heard& word : record(rate, readingText).before) words.push_back(word.offset);
        const Recording recording = record(rate, readingText, 2.0);
        ASSERT_GE(recording.before.size(), 3u) << "the voice told too few words before the key";
        ASSERT_LT(recording.cut, readingText.size()) << "the key cut nothing off";
        // The word cut off is the last one heard, or the next one in a pause.
        const std::size_t last = recording.before.back().offset;
        const auto lastIndex = std::find(words.begin(), words.end(), last) - words.begin();
        EXPECT_TRUE(recording.cut == last ||
                    (lastIndex + 1 < long(words.size()) && recording.cut == words[std::size_t(lastIndex) + 1]))
            << recording.cut << " after " << last;

        std::vector<std::size_t> said;
        for (const Heard& word : recording.before) said.push_back(word.offset);
        ASSERT_FALSE(recording.after.empty());
        EXPECT_EQ(recording.after.front().offset, recording.cut);
        for (const Heard& word : recording.after) {
            if (said.back() != word.offset) said.push_back(word.offset);
        }
        EXPECT_EQ(said, words);

        // In the recording, the first sound after the key is that word, at once.
        const auto resumed = static_cast<std::size_t>(recording.resumeTime * Rate);
        const std::vector<Stretch> after = speechStretches(recording.wav.samples, resumed, recording.wav.samples.size());
        ASSERT_FALSE(after.empty());
        EXPECT_NEAR(double(after.front().begin) / Rate, recording.after.front().time, 0.1);
        EXPECT_LT(double(after.front().begin) / Rate - recording.resumeTime, 0.25);
    }
}

}  // namespace
