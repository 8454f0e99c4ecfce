/*
 * Turns a requested pitch into a short square wave on one mono float device that runs from
 * construction to destruction. play() only rewrites the shared voice under the device lock, and
 * fillAudio turns it into samples, or silence once it has run out, so a new tone replaces one
 * still sounding.
 */
#include "host/tone_player.h"

#include <SDL.h>

namespace host {

namespace {

constexpr float Loudness = 0.15f;

// Runs on SDL's audio thread, under the device lock.
void fillAudio(void* userData, Uint8* stream, int length) {
    auto* voice = static_cast<TonePlayer::Voice*>(userData);
    auto* samples = reinterpret_cast<float*>(stream);
    const int count = length / static_cast<int>(sizeof(float));
    for (int i = 0; i < count; ++i) {
        if (voice->samplesLeft <= 0) {
            samples[i] = 0;
            continue;
        }
        samples[i] = voice->phase < 0.5 ? Loudness : -Loudness;
        voice->phase += voice->step;
        // Keeping the remainder holds the pitch when a period is not a whole number of samples.
        // The step stays below 0.5, so one subtraction is enough.
        if (voice->phase >= 1) voice->phase -= 1;
        --voice->samplesLeft;
    }
}

}  // namespace

TonePlayer::TonePlayer() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
    SDL_AudioSpec wanted = {};
    wanted.freq = 48000;
    wanted.format = AUDIO_F32SYS;
    wanted.channels = 1;
    wanted.samples = 512;
    wanted.callback = fillAudio;
    wanted.userdata = &voice_;
    SDL_AudioSpec obtained = {};
    device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (device_ == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    // The device may run at another rate than 48000, and pitch and duration must follow the real
    // one.
    sampleRate_ = obtained.freq;
    SDL_PauseAudioDevice(device_, 0);
}

TonePlayer::~TonePlayer() {
    if (device_ == 0) return;
    SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void TonePlayer::play(double hertz) {
    // Pitches the sound card cannot give are as silent as the speaker would be.
    if (device_ == 0 || hertz <= 0 || hertz >= sampleRate_ / 2.0) return;
    SDL_LockAudioDevice(device_);
    voice_.phase = 0;
    // At 48000 samples a second, 1000 Hz gives a step of 1/48: about 24 samples high, then 24 low.
    voice_.step = hertz / sampleRate_;
    voice_.samplesLeft = static_cast<int>(ToneSeconds * sampleRate_);
    SDL_UnlockAudioDevice(device_);
}

}  // namespace host
