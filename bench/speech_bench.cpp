// How a key press silences the espeak-ng voice, at the rate in percent that the argument
// gives. The engine renders a long spoken menu into memory, and once the voice is well
// under way a key arrives. The time of an iteration is that of the key press, which stops
// the engine and drops everything still waiting to be heard, or, should a sample of the
// old text still arrive after it, until the last such sample. The counters give the worst
// of those times and the samples that arrived after a key, which should stay at none. What
// the sound card has already been given (its buffer, 23 ms at most) is still heard after
// the key and not counted here.
//
// The same for speech-dispatcher, through a private service of its own that speaks into a
// null sink: the time from the key until the service has answered the cancel that the
// key sends it, when it has told its module to stop and says nothing more of the text.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "codepage/kamenicky.h"
#include "host/speech.h"
#include "support/memory_speech_sink.h"
#include "support/private_speech_service.h"

namespace {

using Clock = std::chrono::steady_clock;

void BM_EspeakKeyDropsSpeech(benchmark::State& state) {
    test::MemorySpeechSink sink;
    auto started = host::startEspeak(sink);
    if (!started) {
        state.SkipWithError(started.error().c_str());
        return;
    }
    auto engine = std::move(*started);
    auto device = host::openSpeechDevice(engine.get());
    if (device->setRate(static_cast<int>(state.range(0))) != pc::VoiceChange::Done) {
        state.SkipWithError("espeak-ng refused the rate");
        return;
    }
    std::string menu;
    for (int i = 1; i <= 12; ++i) {
        menu += std::to_string(i) + ". " + "Nastavení dokumentu"_kam + ". ";
    }
    const auto text = reinterpret_cast<const std::uint8_t*>(menu.data());

    double worstSeconds = 0;
    std::size_t samplesAfterKeys = 0;
    for (auto _ : state) {
        // The voice is speaking, with a second of speech rendered and more on its way.
        const std::size_t before = sink.renderedCount();
        device->write(text, menu.size());
        if (!sink.waitForRendered(before + host::SpeechSink::SampleRate)) {
            state.SkipWithError("espeak-ng rendered nothing");
            return;
        }

        const auto key = Clock::now();
        engine->keyPressed();
        const auto returned = Clock::now();
        const std::size_t atKey = sink.renderedCount();
        const bool nothingWaiting = sink.speechQueuedSeconds() == 0;
        // Anything of the old text would arrive within this time.
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        const std::size_t late = sink.renderedCount() - atKey;
        const auto silent = late > 0 ? std::max(returned, sink.lastArrival()) : returned;
        const double seconds = std::chrono::duration<double>(silent - key).count();

        state.SetIterationTime(seconds);
        worstSeconds = std::max(worstSeconds, seconds);
        samplesAfterKeys += late;
        if (!nothingWaiting) {
            state.SkipWithError("speech was still waiting to be heard after the key");
            return;
        }
        // The voice is ready for the next text before the next round.
        while (device->speaking()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    state.counters["worst_ms"] = worstSeconds * 1000;
    state.counters["samples_after_key"] = static_cast<double>(samplesAfterKeys);
}
BENCHMARK(BM_EspeakKeyDropsSpeech)
    ->ArgName("rate")
    ->Arg(50)
    ->Arg(100)
    ->Arg(200)
    ->Arg(400)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(50);

void BM_SpeechdKeyDropsSpeech(benchmark::State& state) {
    test::PrivateSpeechService service;
    std::string failure;
    if (!service.start(failure)) {
        state.SkipWithError(failure.c_str());
        return;
    }
    auto started = host::startSpeechd({.autospawn = false, .address = service.address()});
    if (!started) {
        state.SkipWithError(started.error().c_str());
        return;
    }
    auto engine = std::move(*started);
    auto device = host::openSpeechDevice(engine.get());
    if (device->setRate(static_cast<int>(state.range(0))) != pc::VoiceChange::Done) {
        state.SkipWithError("speech-dispatcher refused the rate");
        return;
    }
    std::string menu;
    for (int i = 1; i <= 12; ++i) {
        menu += std::to_string(i) + ". " + "Nastavení dokumentu"_kam + ". ";
    }
    const auto text = reinterpret_cast<const std::uint8_t*>(menu.data());
    const auto waitUntil = [](const auto& done, std::chrono::seconds patience) {
        const auto giveUp = Clock::now() + patience;
        while (!done()) {
            if (Clock::now() > giveUp) return false;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return true;
    };

    double worstSeconds = 0;
    std::uint64_t written = 0;
    for (auto _ : state) {
        // The voice is heard: the service has told a word of the text, the second one on.
        const std::uint64_t before = written;
        written += device->write(text, menu.size());
        std::uint64_t word = 0;
        const bool underWay = waitUntil(
            [&] { return device->spokenWord(word) && word > before + 3; }, std::chrono::seconds(60));
        if (!underWay) {
            state.SkipWithError("speech-dispatcher told no word of the text");
            return;
        }
        const auto key = Clock::now();
        engine->keyPressed();
        if (!waitUntil([&] { return !engine->speaking(); }, std::chrono::seconds(20))) {
            state.SkipWithError("the voice went on after the key");
            return;
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - key).count();
        state.SetIterationTime(seconds);
        worstSeconds = std::max(worstSeconds, seconds);
    }
    state.counters["worst_ms"] = worstSeconds * 1000;
}
BENCHMARK(BM_SpeechdKeyDropsSpeech)
    ->ArgName("rate")
    ->Arg(50)
    ->Arg(100)
    ->Arg(200)
    ->Arg(400)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

}  // namespace
