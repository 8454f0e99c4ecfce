// speech-dispatcher behind the speech device, with a real service of our own: a private
// PulseAudio with a null sink to speak into and a private speech-dispatcher, both ended
// by their process ids. Without those programs the tests that need them are skipped.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "codepage/kamenicky.h"
#include "host/speech.h"
#include "support/temporary_directory.h"

// speech-dispatcher's client library keeps a copy of a string when it cannot connect.
// The leak checker's quick stack walk ends in GLib's allocator, because these libraries
// keep no frame pointers, so the suppression names GLib, which only that library uses
// here.
extern "C" const char* __lsan_default_suppressions() { return "leak:libglib-2.0.so\n"; }

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A program of ours running in the background, ended when the object goes.
class Daemon {
public:
    Daemon() = default;
    Daemon(const Daemon&) = delete;
    Daemon& operator=(const Daemon&) = delete;
    ~Daemon() { stop(); }

    bool start(const std::vector<std::string>& command,
               const std::vector<std::string>& environment) {
        std::vector<char*> argv;
        for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (const std::string& setting : environment)
            envp.push_back(const_cast<char*>(setting.c_str()));
        envp.push_back(nullptr);
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
        const int result = posix_spawn(&pid_, argv[0], &quiet, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&quiet);
        if (result != 0) pid_ = -1;
        return pid_ > 0;
    }

    // Asks it to end; one that does not within two seconds is killed.
    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        const auto giveUp = Clock::now() + 2s;
        while (::waitpid(pid_, nullptr, WNOHANG) == 0) {
            if (Clock::now() > giveUp) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, nullptr, 0);
                break;
            }
            std::this_thread::sleep_for(10ms);
        }
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
};

bool appears(const std::string& path, std::chrono::milliseconds patience = 5s) {
    const auto giveUp = Clock::now() + patience;
    while (!std::filesystem::exists(path)) {
        if (Clock::now() > giveUp) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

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
    void SetUp() override {
        for (const char* program : {PulseAudio, SpeechDispatcher}) {
            if (::access(program, X_OK) != 0) GTEST_SKIP() << program << " is not installed";
        }
        const std::string runtime = directory.hostPath("run");
        const std::string home = directory.hostPath("home");
        std::filesystem::create_directories(runtime);
        std::filesystem::create_directories(home);
        ::chmod(runtime.c_str(), 0700);
        const std::vector<std::string> environment = {"HOME=" + home, "XDG_RUNTIME_DIR=" + runtime,
                                                      "PATH=/usr/bin:/bin"};
        ASSERT_TRUE(sound.start(
            {PulseAudio, "--daemonize=no", "--exit-idle-time=-1", "-n",
             "--load=module-null-sink sink_name=nul", "--load=module-native-protocol-unix"},
            environment));
        if (!appears(runtime + "/pulse/native")) GTEST_SKIP() << "PulseAudio did not start here";
        socket = directory.hostPath("speechd.sock");
        ASSERT_TRUE(service.start(
            {SpeechDispatcher, "--run-single", "--timeout", "0", "--communication-method",
             "unix_socket", "--socket-path", socket, "--pid-file",
             directory.hostPath("speechd.pid"), "--log-dir", directory.hostPath("log")},
            environment));
        if (!appears(socket)) GTEST_SKIP() << "speech-dispatcher did not start here";
    }

    static constexpr const char* PulseAudio = "/usr/bin/pulseaudio";
    static constexpr const char* SpeechDispatcher = "/usr/bin/speech-dispatcher";
    test::TemporaryDirectory directory;
    // The service before the sound server, so that it ends first.
    Daemon sound;
    Daemon service;
    std::string socket;
};

TEST_F(SpeechdService, ATextIsSpokenToItsEndAndAKeyStopsTheRest) {
    auto engineResult = host::startSpeechd({.autospawn = false, .address = "unix_socket:" + socket});
    ASSERT_TRUE(engineResult) << engineResult.error();
    auto engine = engineResult ? std::move(*engineResult) : nullptr;
    auto device = host::openSpeechDevice(engine.get());
    write(*device, "Nastavení dokumentu"_kam);
    write(*device, ". ");
    EXPECT_TRUE(device->speaking());
    EXPECT_TRUE(becomesQuiet(*engine, 10s)) << "the service never said the text was spoken";

    std::string menu;
    for (int i = 0; i < 10; ++i) menu += "1. Nastavení dokumentu. 2. Konec čtení. "_kam;
    write(*device, menu);
    // Well into the text, and far from its end.
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(device->speaking());
    engine->keyPressed();
    EXPECT_TRUE(becomesQuiet(*engine, 2s)) << "the key did not stop the voice";

    write(*device, "Ahoj. ");
    EXPECT_TRUE(device->speaking());
    engine->finish(host::RunEnd::ProgramFinished);
    EXPECT_FALSE(engine->speaking());
}

TEST_F(SpeechdService, TellsWhichWordIsHeardAsItSpeaks) {
    auto engineResult = host::startSpeechd({.autospawn = false, .address = "unix_socket:" + socket});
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
    const auto giveUp = Clock::now() + 20s;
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
