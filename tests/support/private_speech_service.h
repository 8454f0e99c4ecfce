// A speech-dispatcher of our own, for the tests and benchmarks of the voice behind it: a
// private PulseAudio with a null sink to speak into and a private speech-dispatcher, each
// in a directory and a process group of its own and ended by its id, so that several can
// run at once beside the user's own sound and speech.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/temporary_directory.h"

namespace test {

// A program of ours running in the background, in a process group of its own that also
// holds what it starts (speech-dispatcher's voice modules); its output goes to a log
// file. The group is ended, by the program's id, when the object goes.
class Daemon {
public:
    Daemon() = default;
    Daemon(const Daemon&) = delete;
    Daemon& operator=(const Daemon&) = delete;
    ~Daemon() { stop(); }

    bool start(const std::vector<std::string>& command, const std::vector<std::string>& environment,
               const std::string& log);
    // Whether it still runs; one that ended is reaped.
    bool running();
    // What it wrote, for a failure's message.
    std::string output() const;
    // Asks its group to end; a program that does not within five seconds is killed, and
    // so is whatever of its group is left.
    void stop();

private:
    pid_t pid_ = -1;
    std::string log_;
};

class PrivateSpeechService {
public:
    static constexpr const char* PulseAudio = "/usr/bin/pulseaudio";
    static constexpr const char* SpeechDispatcher = "/usr/bin/speech-dispatcher";

    // Starts both; `settings`, when given, are lines added to the shipped speechd.conf,
    // which the service then reads as the user's own. False, with the reason in
    // `failure`, when a program is missing or does not start.
    bool start(std::string& failure, const std::string& settings = {});
    // The address to connect to: "unix_socket:PATH".
    std::string address() const { return "unix_socket:" + socket_; }
    std::string path(const std::string& name) const { return directory_.hostPath(name); }

private:
    TemporaryDirectory directory_;
    // The service before the sound server, so that it ends first.
    Daemon sound_;
    Daemon service_;
    std::string socket_;
};

}  // namespace test
