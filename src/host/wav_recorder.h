// A speech sink that records what a listener would have heard into a WAV file.
//
// The file is a timeline of the host's clock: sample n is heard at host time n / rate,
// silence where nothing was spoken. Speech plays from the moment it is synthesized, and
// a key press cuts it where the clock stands, exactly as on a sound card. The clock may
// be the headless host's virtual one, which leaps ahead while the program waits; before
// it records a stretch of time the recorder therefore waits for the synthesizer to have
// rendered that stretch, so that a run gives the same file however fast the machine is.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "host/result.h"
#include "host/speech_sink.h"

namespace host {

class WavRecorder : public SpeechSink {
public:
    // Creates or empties the file at `path`; fails with the reason if it cannot.
    static Result<std::unique_ptr<WavRecorder>> create(const std::string& path);
    // Completes the file's header and closes it.
    ~WavRecorder() override;
    WavRecorder(const WavRecorder&) = delete;
    WavRecorder& operator=(const WavRecorder&) = delete;

    // The host's clock in seconds. Until it is set the timeline stands at its start.
    void setClock(std::function<double()> clock);

    void queueSpeech(const std::int16_t* samples, std::size_t count) override;
    void dropSpeech() override;
    double speechQueuedSeconds() override;
    void catchUp(const std::function<bool()>& moreComing) override;
    // Writes the rest at once: a file has no listener to wait for.
    void playToEnd(const std::function<bool()>& moreComing,
                   const std::function<bool()>& stop) override;

    // Fails once writing the file went wrong, with the reason.
    Status status() const;

private:
    explicit WavRecorder(std::FILE* file);
    // Records up to `target` samples into the file, or all of them when it is none.
    void recordUntil(std::uint64_t target, const std::function<bool()>& moreComing,
                     const std::function<bool()>& stop);
    void append(const std::int16_t* samples, std::size_t count);
    void writeHeader();

    std::FILE* file_;
    std::function<double()> clock_;
    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<std::int16_t> queue_;
    std::uint64_t recorded_ = 0;  // samples in the file
    std::string failure_;  // the first reason a write failed, or empty
};

}  // namespace host
