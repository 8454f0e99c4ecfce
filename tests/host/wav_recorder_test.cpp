/*
 * Moves a recorder's clock by hand, queues speech of one constant value per text, and counts those
 * values in the finished WAV file. Silence is 0, so the counts show which sound landed at which
 * sample, at 22050 samples a second. Both recordings destroy the recorder before reading the file
 * back.
 */
#include "host/wav_recorder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "support/temporary_directory.h"
#include "support/wav_file.h"

namespace {

// Tells the recorder that no more speech is on its way, so catchUp can fill the time up to the
// clock with silence.
const std::function<bool()> nothingComing = [] { return false; };

std::vector<std::int16_t> samplesOf(std::size_t count, std::int16_t value) {
    return std::vector<std::int16_t>(count, value);
}

// How many samples of `samples` from `begin` on, up to `end`, have the value `value`.
std::size_t countOf(const std::vector<std::int16_t>& samples, std::size_t begin, std::size_t end,
                    std::int16_t value) {
    std::size_t count = 0;
    // The check against the size makes a file that is too short give a low count instead of a read
    // past its end.
    for (std::size_t i = begin; i < end && i < samples.size(); ++i) count += samples[i] == value;
    return count;
}

TEST(WavRecorder, TheFileIsTheTimelineOfTheHostsClockCutWhereAKeyCameIn) {
    test::TemporaryDirectory directory;
    auto recorderResult = host::WavRecorder::create(directory.hostPath("speech.wav"));
    ASSERT_TRUE(recorderResult) << recorderResult.error();
    auto recorder = recorderResult ? std::move(*recorderResult) : nullptr;
    double clock = 0.5;
    recorder->setClock([&] { return clock; });

    recorder->catchUp(nothingComing);  // half a second without speech
    const auto first = samplesOf(1000, 1000);
    recorder->queueSpeech(first.data(), first.size());
    clock = 0.6;
    // From 0.5 s to 0.6 s is samples 11025 to 13230: the 1000 queued ones go first, then 1205
    // zeros.
    recorder->catchUp(nothingComing);  // the text is spoken, then silence again
    const auto second = samplesOf(5000, 2000);
    recorder->queueSpeech(second.data(), second.size());
    clock = 0.65;
    // 0.65 s is 14332.5 samples, cut to 14332, so 1102 of the 5000 queued samples are written and
    // 3898 are left for dropSpeech.
    recorder->catchUp(nothingComing);
    recorder->dropSpeech();  // a key: the rest of the second text is never heard
    recorder->playToEnd(nothingComing, nothingComing);
    EXPECT_TRUE(recorder->status()) << recorder->status().error();
    recorder.reset();

    const test::WavFile wav = test::readWavFile(directory.hostPath("speech.wav"));
    ASSERT_TRUE(wav.valid) << wav.problem;
    EXPECT_EQ(wav.rate, 22050u);
    ASSERT_EQ(wav.samples.size(), 14332u);  // 0.65 s
    EXPECT_EQ(countOf(wav.samples, 0, 11025, 0), 11025u);
    EXPECT_EQ(countOf(wav.samples, 11025, 12025, 1000), 1000u);
    EXPECT_EQ(countOf(wav.samples, 12025, 13230, 0), 1205u);
    EXPECT_EQ(countOf(wav.samples, 13230, 14332, 2000), 1102u);
}

TEST(WavRecorder, TimeThatLeapsAheadWaitsForTheSpeechOfThatTime) {
    test::TemporaryDirectory directory;
    auto recorderResult = host::WavRecorder::create(directory.hostPath("speech.wav"));
    ASSERT_TRUE(recorderResult) << recorderResult.error();
    auto recorder = recorderResult ? std::move(*recorderResult) : nullptr;
    double clock = 1.0;
    recorder->setClock([&] { return clock; });

    // A virtual clock has run a second ahead of a synthesizer that is still at work.
    std::atomic<bool> rendering = true;
    std::thread synthesizer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const auto speech = samplesOf(22050, 500);
        recorder->queueSpeech(speech.data(), speech.size());
        // Cleared only after the speech is queued; in the other order catchUp could find no work
        // and an empty queue, and record silence.
        rendering = false;
    });
    recorder->catchUp([&] { return rendering.load(); });
    synthesizer.join();
    // What is left when the program ends is heard to its end.
    const auto rest = samplesOf(100, 700);
    recorder->queueSpeech(rest.data(), rest.size());
    // The clock still stands at 1.0 s, whose 22050 samples are already written, so these 100 run
    // past it.
    recorder->playToEnd(nothingComing, nothingComing);
    recorder.reset();

    const test::WavFile wav = test::readWavFile(directory.hostPath("speech.wav"));
    ASSERT_TRUE(wav.valid) << wav.problem;
    ASSERT_EQ(wav.samples.size(), 22150u);
    EXPECT_EQ(countOf(wav.samples, 0, 22050, 500), 22050u) << "the speech was recorded as silence";
    EXPECT_EQ(countOf(wav.samples, 22050, 22150, 700), 100u);
}

TEST(WavRecorder, AFileThatCannotBeCreatedIsAClearError) {
    const auto recorder = host::WavRecorder::create("/nonexistent-directory/speech.wav");
    EXPECT_FALSE(recorder);
    EXPECT_NE(recorder.error().find("/nonexistent-directory/speech.wav"), std::string::npos)
        << recorder.error();
}

}  // namespace
