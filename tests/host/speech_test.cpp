#include "host/speech.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "codepage/kamenicky.h"
#include "host/sound_output.h"
#include "support/memory_speech_sink.h"
#include "support/temporary_directory.h"

namespace {

std::string allBytes() {
    std::string bytes;
    for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
    return bytes;
}

std::size_t write(pc::SpeechDevice& device, const std::string& bytes) {
    return device.write(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

TEST(SpeechFile, EveryByteReachesTheFileUnchangedAsItIsWritten) {
    test::TemporaryDirectory directory;
    const std::string path = directory.hostPath("speech.txt");
    directory.write("speech.txt", "left from an earlier run");
    auto engineResult = host::openSpeechFile(path);
    ASSERT_TRUE(engineResult) << engineResult.error();
    auto engine = engineResult ? std::move(*engineResult) : nullptr;
    EXPECT_EQ(directory.read("speech.txt"), "");

    // The program opens the device for a probe, closes it, and opens it again.
    host::openSpeechDevice(engine.get()).reset();
    auto device = host::openSpeechDevice(engine.get());
    ASSERT_TRUE(device);
    EXPECT_EQ(write(*device, "Menu\r\n. "), 8u);
    EXPECT_EQ(directory.read("speech.txt"), "Menu\r\n. ");
    EXPECT_EQ(write(*device, allBytes()), 256u);
    EXPECT_EQ(directory.read("speech.txt"), "Menu\r\n. " + allBytes());
}

TEST(SpeechFile, AFifoReceivesThePiecesWhileTheDeviceStaysOpen) {
    test::TemporaryDirectory directory;
    const std::string path = directory.hostPath("voice");
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);

    std::string received;
    std::thread reader([&] {
        const int fifo = ::open(path.c_str(), O_RDONLY);
        char buffer[16];
        while (received.size() < 6) {
            const ssize_t count = ::read(fifo, buffer, sizeof buffer);
            if (count <= 0) break;
            received.append(buffer, static_cast<std::size_t>(count));
        }
        ::close(fifo);
    });
    auto engineResult = host::openSpeechFile(path);
    ASSERT_TRUE(engineResult) << engineResult.error();
    auto engine = engineResult ? std::move(*engineResult) : nullptr;
    auto device = host::openSpeechDevice(engine.get());
    EXPECT_EQ(write(*device, "Ahoj. "), 6u);
    reader.join();  // returns only once the bytes are through, with the device still open
    EXPECT_EQ(received, "Ahoj. ");
}

TEST(SpeechFile, AFifoWithoutAReaderIsWaitedForAndSaysSoOnce) {
    test::TemporaryDirectory directory;
    const std::string path = directory.hostPath("voice");
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);

    std::vector<std::string> told;
    std::thread reader;
    int readerEnd = -1;
    host::SpeechFileWait wait;
    wait.tell = [&](const std::string& message) {
        told.push_back(message);
        // The reader comes only once the wait has been announced.
        reader = std::thread([&] { readerEnd = ::open(path.c_str(), O_RDONLY); });
    };
    auto opened = host::openSpeechFile(path, wait);
    reader.join();
    ASSERT_TRUE(opened) << opened.error();
    auto engine = std::move(*opened);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find(path), std::string::npos) << told[0];
    EXPECT_EQ(write(*host::openSpeechDevice(engine.get()), "Ahoj"), 4u);
    char received[4] = {};
    EXPECT_EQ(::read(readerEnd, received, sizeof received), 4);
    EXPECT_EQ(std::string(received, 4), "Ahoj");
    ::close(readerEnd);
}

TEST(SpeechFile, TheUserEndsTheWaitForAReaderOrForRoom) {
    test::TemporaryDirectory directory;
    const std::string path = directory.hostPath("voice");
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    bool stop = false;
    host::SpeechFileWait wait;
    wait.stop = [&] { return stop; };
    wait.tell = [&](const std::string&) { stop = true; };
    const auto stopped = host::openSpeechFile(path, wait);
    EXPECT_FALSE(stopped);
    EXPECT_NE(stopped.error().find(path), std::string::npos) << stopped.error();

    // A reader that never reads: once the FIFO is full, a write gives up when asked to.
    const int readerEnd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(readerEnd, 0);
    int looks = 0;
    wait.stop = [&] { return ++looks > 2; };
    auto engineResult = host::openSpeechFile(path, wait);
    ASSERT_TRUE(engineResult) << engineResult.error();
    auto engine = engineResult ? std::move(*engineResult) : nullptr;
    const std::string text(1 << 20, 'a');
    EXPECT_LT(write(*host::openSpeechDevice(engine.get()), text), text.size());
    EXPECT_GT(looks, 2);
    ::close(readerEnd);
}

TEST(SpeechFile, AnUnopenableFileIsAClearError) {
    const auto missing = host::openSpeechFile("/nonexistent-directory/speech.txt");
    EXPECT_FALSE(missing);
    EXPECT_NE(missing.error().find("/nonexistent-directory/speech.txt"), std::string::npos)
        << missing.error();
}

// The pieces of a spoken menu as the program writes them, and the same text whole.
const std::vector<std::string> menuPieces = {
    "1", ". ", "Nastavení dokumentu"_kam, ". ", "2", ". ", "Konec čtení"_kam, ". ",
    "3", ". ", "Nápověda"_kam, ". ",
};

std::string whole(const std::vector<std::string>& pieces) {
    std::string text;
    for (const std::string& piece : pieces) text += piece;
    return text;
}


TEST(EspeakSpeech, PiecesWrittenOneByOneAreSpokenAsTheWholeTextWrittenAtOnce) {
    const auto inPieces = static_cast<double>(test::renderedByEspeak(menuPieces).size());
    const auto atOnce = static_cast<double>(test::renderedByEspeak({whole(menuPieces)}).size());
    EXPECT_GT(atOnce, host::SpeechSink::SampleRate) << "less than a second of speech";
    // espeak-ng varies a rendering by a few samples from one time to the next. One
    // utterance a write would instead lose the long pauses at the sentence ends and come
    // out much shorter.
    EXPECT_NEAR(inPieces, atOnce, atOnce * 0.01);
}

TEST(EspeakSpeech, AKeySilencesTheVoiceAtOnceAndTheNextTextIsSpoken) {
    test::MemorySpeechSink sink;
    auto engineResult = host::startEspeak(sink);
    ASSERT_TRUE(engineResult) << engineResult.error();
    auto engine = engineResult ? std::move(*engineResult) : nullptr;
    auto device = host::openSpeechDevice(engine.get());
    for (int i = 0; i < 20; ++i) write(*device, whole(menuPieces));
    ASSERT_TRUE(sink.waitForRendered(1));
    EXPECT_TRUE(device->speaking());

    engine->keyPressed();
    // Nothing that was waiting is heard, and nothing more of the old text is rendered.
    EXPECT_EQ(sink.speechQueuedSeconds(), 0);
    const std::size_t renderedAtKey = sink.renderedCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(sink.renderedCount(), renderedAtKey) << "the stopped text went on";
    EXPECT_FALSE(device->speaking());

    write(*device, "Ahoj. ");
    EXPECT_TRUE(sink.waitForRendered(renderedAtKey + 1));
}

TEST(EspeakSpeech, TellsWhichWordTheListenerHears) {
    test::MemorySpeechSink sink;
    auto engineResult = host::startEspeak(sink);
    ASSERT_TRUE(engineResult) << engineResult.error();
    auto engine = engineResult ? std::move(*engineResult) : nullptr;
    // What another open of the device wrote before does not shift this one's offsets.
    write(*host::openSpeechDevice(engine.get()), "Ahoj. ");
    auto device = host::openSpeechDevice(engine.get());
    EXPECT_TRUE(device->tellsWords());
    write(*device, "Městská knihovna Pardubice. "_kam);
    // The listener hears 10 ms at a time; each word is heard from its first sample on.
    std::vector<std::uint64_t> heard;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (device->speaking() && std::chrono::steady_clock::now() < giveUp) {
        std::uint64_t offset = 0;
        if (device->spokenWord(offset) && (heard.empty() || heard.back() != offset))
            heard.push_back(offset);
        sink.hear(host::SpeechSink::SampleRate / 100);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(heard, (std::vector<std::uint64_t>{0, 8, 17}));
    std::uint64_t offset = 0;
    EXPECT_FALSE(device->spokenWord(offset)) << "a word heard after the end";

    // A key silences the voice, and no word is heard any more.
    write(*device, "Druhá věta zde. "_kam);
    ASSERT_TRUE(sink.waitForRendered(sink.renderedCount() + 1));
    engine->keyPressed();
    EXPECT_FALSE(device->spokenWord(offset));
}

TEST(EspeakSpeech, AProgramThatEndsByItselfIsHeardToTheEndOnTheSoundCard) {
    // SDL's dummy device plays in real time without a sound card.
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    host::SoundOutput sound;
    ::unsetenv("SDL_AUDIODRIVER");
    ASSERT_TRUE(sound.available());
    auto engineResult = host::startEspeak(sound);
    ASSERT_TRUE(engineResult) << engineResult.error();
    auto engine = engineResult ? std::move(*engineResult) : nullptr;
    write(*host::openSpeechDevice(engine.get()), "Ahoj. ");
    engine->finish(host::RunEnd::ProgramFinished);
    EXPECT_EQ(sound.speechQueuedSeconds(), 0);
    EXPECT_FALSE(engine->speaking());
}

// The voices that speak Czech are the library's Czech voice and its variants, named as
// speech-dispatcher names them; another voice speaks the same text otherwise, and the
// engine's own voice comes back as it was.
TEST(EspeakSpeech, OffersItsCzechVoicesAndSpeaksWithTheOneChosen) {
    test::MemorySpeechSink sink;
    auto engineResult = host::startEspeak(sink);
    ASSERT_TRUE(engineResult) << engineResult.error();
    auto engine = std::move(*engineResult);
    auto device = host::openSpeechDevice(engine.get());
    const std::vector<std::string> voices = device->voices();
    ASSERT_GT(voices.size(), 10u);
    EXPECT_EQ(voices.front(), "Czech");
    EXPECT_TRUE(std::all_of(voices.begin() + 1, voices.end(),
                            [](const std::string& voice) { return voice.starts_with("Czech+"); }));
    EXPECT_NE(std::find(voices.begin(), voices.end(), "Czech+Adam"), voices.end());
    EXPECT_EQ(device->setVoice("English"), pc::VoiceChange::Refused);

    const auto rendering = [&] {
        const std::size_t from = sink.renderedCount();
        write(*device, "Městská knihovna. "_kam);
        while (device->speaking()) {
            sink.hear(host::SpeechSink::SampleRate);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const std::vector<std::int16_t> all = sink.rendered();
        return std::vector<std::int16_t>(all.begin() + long(from), all.end());
    };
    const std::vector<std::int16_t> own = rendering();
    ASSERT_EQ(device->setVoice("Czech+Adam"), pc::VoiceChange::Done);
    const std::vector<std::int16_t> other = rendering();
    ASSERT_EQ(device->setVoice(""), pc::VoiceChange::Done);
    const std::vector<std::int16_t> again = rendering();
    ASSERT_GT(own.size(), std::size_t{host::SpeechSink::SampleRate / 2});
    EXPECT_GT(other.size(), own.size() / 2);
    EXPECT_NE(other, own);
    EXPECT_NEAR(double(again.size()), double(own.size()), double(own.size()) * 0.01);
}

TEST(SpeechDevice, NoEngineMeansTheDeviceCannotBeOpened) {
    EXPECT_EQ(host::openSpeechDevice(nullptr), nullptr);
}

}  // namespace
