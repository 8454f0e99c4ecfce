// The real espeak-ng behind the DOS device MLUV, on the headless host, recorded into a
// WAV file: a spoken menu that a key cuts short, followed by the next text.
#include <gtest/gtest.h>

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

}  // namespace
