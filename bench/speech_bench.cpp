// How a key press stops the espeak-ng voice. The engine renders a long spoken menu into
// memory, and once the voice is well under way a key arrives. The time of an iteration
// is that of the key press, which stops the engine and drops everything still waiting to
// be heard, or, should a sample of the old text still arrive after it, until the last
// such sample. The counters give the worst of those times and the samples that arrived
// after a key, which should stay at none. What the sound card has already been given
// (its buffer, 23 ms at most) is still heard after the key and not counted here.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "codepage/kamenicky.h"
#include "host/speech.h"
#include "support/memory_speech_sink.h"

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
BENCHMARK(BM_EspeakKeyDropsSpeech)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(50);

}  // namespace
