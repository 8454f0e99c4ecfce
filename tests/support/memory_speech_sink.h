// A speech sink that keeps in memory what a synthesizer renders, for tests and
// benchmarks of the real engines without a sound card.
//
// Nothing plays by itself: the samples wait in the queue until the test lets them be
// heard (playToEnd) or a key drops them. Every sample ever given is kept in `rendered`,
// with the time of the last arrival, so that a test can tell whether anything came after
// the voice was stopped.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "host/speech.h"
#include "host/speech_sink.h"

namespace test {

class MemorySpeechSink : public host::SpeechSink {
public:
    using Clock = std::chrono::steady_clock;

    void queueSpeech(const std::int16_t* samples, std::size_t count) override {
        std::lock_guard lock(mutex_);
        rendered_.insert(rendered_.end(), samples, samples + count);
        queued_ += count;
        lastArrival_ = Clock::now();
    }
    void dropSpeech() override {
        std::lock_guard lock(mutex_);
        queued_ = 0;
    }
    double speechQueuedSeconds() override {
        std::lock_guard lock(mutex_);
        return static_cast<double>(queued_) / SampleRate;
    }
    // Everything is heard at once, as long as more is coming.
    void playToEnd(const std::function<bool()>& moreComing,
                   const std::function<bool()>& stop) override {
        while (true) {
            {
                std::lock_guard lock(mutex_);
                queued_ = 0;
            }
            if (stop() || !moreComing()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::lock_guard lock(mutex_);
        queued_ = 0;
    }

    // The listener hears the next `count` samples of the queue (fewer when it holds less).
    void hear(std::size_t count) {
        std::lock_guard lock(mutex_);
        queued_ -= std::min(count, queued_);
    }

    std::size_t renderedCount() const {
        std::lock_guard lock(mutex_);
        return rendered_.size();
    }
    std::vector<std::int16_t> rendered() const {
        std::lock_guard lock(mutex_);
        return rendered_;
    }
    Clock::time_point lastArrival() const {
        std::lock_guard lock(mutex_);
        return lastArrival_;
    }

    // Waits up to `patience` for at least `count` samples to have arrived.
    bool waitForRendered(std::size_t count,
                         std::chrono::milliseconds patience = std::chrono::seconds(5)) const {
        const auto giveUp = Clock::now() + patience;
        while (renderedCount() < count) {
            if (Clock::now() > giveUp) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::int16_t> rendered_;
    std::size_t queued_ = 0;
    Clock::time_point lastArrival_{};
};

// espeak-ng's Czech rendering of a text written to MLUV in the pieces given, into memory,
// with the engine then finishing as a program that ends by itself lets it; nothing (and a
// failure of the test) when espeak-ng cannot start.
inline std::vector<std::int16_t> renderedByEspeak(const std::vector<std::string>& pieces) {
    MemorySpeechSink sink;
    auto engine = host::startEspeak(sink);
    EXPECT_TRUE(engine) << engine.error();
    if (!engine) return {};
    auto device = host::openSpeechDevice(engine->get());
    for (const std::string& piece : pieces) {
        device->write(reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size());
    }
    (*engine)->finish(host::RunEnd::ProgramFinished);
    return sink.rendered();
}

}  // namespace test
