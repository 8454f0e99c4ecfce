#include "host/speech.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/sound_output.h"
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
    std::string error;
    auto engine = host::openSpeechFile(path, error);
    ASSERT_TRUE(engine) << error;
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
    std::string error;
    auto engine = host::openSpeechFile(path, error);
    ASSERT_TRUE(engine) << error;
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
    std::string error;
    host::SpeechFileWait wait;
    wait.tell = [&](const std::string& message) {
        told.push_back(message);
        // The reader comes only once the wait has been announced.
        reader = std::thread([&] { readerEnd = ::open(path.c_str(), O_RDONLY); });
    };
    auto engine = host::openSpeechFile(path, error, wait);
    reader.join();
    ASSERT_TRUE(engine) << error;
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
    std::string error;
    EXPECT_FALSE(host::openSpeechFile(path, error, wait));
    EXPECT_NE(error.find(path), std::string::npos) << error;

    // A reader that never reads: once the FIFO is full, a write gives up when asked to.
    const int readerEnd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(readerEnd, 0);
    int looks = 0;
    wait.stop = [&] { return ++looks > 2; };
    auto engine = host::openSpeechFile(path, error, wait);
    ASSERT_TRUE(engine) << error;
    const std::string text(1 << 20, 'a');
    EXPECT_LT(write(*host::openSpeechDevice(engine.get()), text), text.size());
    EXPECT_GT(looks, 2);
    ::close(readerEnd);
}

TEST(SpeechFile, AnUnopenableFileIsAClearError) {
    std::string error;
    EXPECT_FALSE(host::openSpeechFile("/nonexistent-directory/speech.txt", error));
    EXPECT_NE(error.find("/nonexistent-directory/speech.txt"), std::string::npos) << error;
}

// espeak-ng heard through a sound output on SDL's dummy device, which plays in real time
// without a sound card.
class EspeakThroughSound : public ::testing::Test {
protected:
    EspeakThroughSound() {
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        sound = std::make_unique<host::SoundOutput>();
        ::unsetenv("SDL_AUDIODRIVER");
    }

    // Waits up to five seconds for speech to be queued for the device.
    bool speechArrives() {
        for (int i = 0; i < 500; ++i) {
            if (sound->speechQueuedSeconds() > 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    std::unique_ptr<host::SoundOutput> sound;
};

TEST_F(EspeakThroughSound, AKeyStopsWhatHasNotBeenHeardAndTheNextTextIsSpoken) {
    ASSERT_TRUE(sound->available());
    std::string error;
    auto engine = host::startEspeak(*sound, error);
    ASSERT_TRUE(engine) << error;
    auto device = host::openSpeechDevice(engine.get());
    write(*device, "Nastaveni dokumentu. Konec cteni. Nastaveni dokumentu. ");
    ASSERT_TRUE(speechArrives());
    engine->keyPressed();
    EXPECT_EQ(sound->speechQueuedSeconds(), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(sound->speechQueuedSeconds(), 0) << "the stopped text went on";
    write(*device, "Ahoj. ");
    EXPECT_TRUE(speechArrives());
}

TEST_F(EspeakThroughSound, AProgramThatEndsByItselfIsHeardToTheEnd) {
    ASSERT_TRUE(sound->available());
    std::string error;
    auto engine = host::startEspeak(*sound, error);
    ASSERT_TRUE(engine) << error;
    write(*host::openSpeechDevice(engine.get()), "Ahoj. ");
    engine->finish(host::RunEnd::ProgramFinished);
    EXPECT_EQ(sound->speechQueuedSeconds(), 0);
}

TEST(SpeechDevice, NoEngineMeansTheDeviceCannotBeOpened) {
    EXPECT_EQ(host::openSpeechDevice(nullptr), nullptr);
}

}  // namespace
