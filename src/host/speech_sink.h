// Where a synthesizer's samples go to be heard: the sound card, or a WAV file that
// follows the host's clock.
//
// The synthesizer renders far faster than anyone listens, so its samples wait in the
// sink until they are played. That queue is what a key press throws away: whatever is
// still in it has not been heard yet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace host {

class SpeechSink {
public:
    // Mono samples at this rate, espeak-ng's own, so that they play without conversion.
    static constexpr int SampleRate = 22050;

    virtual ~SpeechSink() = default;

    // Samples to be played after those already queued. May be called from any thread.
    virtual void queueSpeech(const std::int16_t* samples, std::size_t count) = 0;
    // Forgets the speech that has not been heard yet.
    virtual void dropSpeech() = 0;
    // How long the speech still queued takes to play, in seconds.
    virtual double speechQueuedSeconds() = 0;

    // Brings playback up to the host's present moment. A sound card plays by itself and
    // has nothing to do here. A sink that keeps the host's own clock, which may be
    // virtual and far ahead of the synthesizer, first waits for the samples of that time
    // while `moreComing` says that the synthesizer is still at work on them.
    virtual void catchUp(const std::function<bool()>& moreComing) { (void)moreComing; }

    // Lets everything queued, and what is still coming, be heard to its end, unless
    // `stop` asks to give up (the user wants the program gone).
    virtual void playToEnd(const std::function<bool()>& moreComing,
                           const std::function<bool()>& stop) = 0;
};

}  // namespace host
