#include "host/sound_output.h"

#include <SDL.h>
#include <alsa/asoundlib.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace host {

namespace {

constexpr double ToneLoudness = 0.15;
// A buffer of about 23 ms: what the card has already been given when a key stops the
// speech is over within that time, well before the user expects silence, and the
// device's thread still wakes only some forty times a second while the program waits.
constexpr int BufferSamples = 512;
// Waiting for speech to be heard gives up after this long without progress.
constexpr double StalledSeconds = 1.0;

// ALSA reports every failed look for a card on the terminal, also when the sound library
// only probes for one; the host says itself, once, when there is no sound.
extern "C" void ignoreAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

// Runs on the device's thread, under the device's lock.
void fillAudio(void* userData, Uint8* stream, int length) {
    auto& mix = *static_cast<SoundOutput::Mix*>(userData);
    auto* samples = reinterpret_cast<std::int16_t*>(stream);
    const int count = length / static_cast<int>(sizeof(std::int16_t));
    constexpr double ToneLevel = ToneLoudness * 32767;
    for (int i = 0; i < count; ++i) {
        int value = 0;
        if (!mix.speech.empty()) {
            value = mix.speech.front();
            mix.speech.pop_front();
        }
        if (mix.toneSamplesLeft > 0) {
            value += static_cast<int>(mix.tonePhase < 0.5 ? ToneLevel : -ToneLevel);
            mix.tonePhase += mix.toneStep;
            if (mix.tonePhase >= 1) mix.tonePhase -= 1;
            --mix.toneSamplesLeft;
        }
        samples[i] = static_cast<std::int16_t>(std::clamp(value, -32768, 32767));
    }
}

}  // namespace

SoundOutput::SoundOutput() {
    snd_lib_error_set_handler(ignoreAlsaMessage);
    // The host catches the stop signals itself, so that the program can end in order.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
    SDL_AudioSpec wanted = {};
    wanted.freq = SampleRate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 1;
    wanted.samples = BufferSamples;
    wanted.callback = fillAudio;
    wanted.userdata = &mix_;
    // The library converts to what the card takes; the rate and format here stay fixed.
    // Without a device the sound library is still left open until the end: closing it
    // waits for its watcher of ALSA devices to wake, up to a tenth of a second that the
    // start would otherwise lose.
    audioOpen_ = true;
    device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
    if (device_ != 0) SDL_PauseAudioDevice(device_, 0);
}

SoundOutput::~SoundOutput() {
    if (device_ != 0) SDL_CloseAudioDevice(device_);
    if (!audioOpen_) return;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
}

void SoundOutput::tone(double hertz) {
    if (device_ == 0 || hertz <= 0 || hertz >= SampleRate / 2.0) return;
    SDL_LockAudioDevice(device_);
    mix_.tonePhase = 0;
    mix_.toneStep = hertz / SampleRate;
    mix_.toneSamplesLeft = static_cast<int>(ToneSeconds * SampleRate);
    SDL_UnlockAudioDevice(device_);
}

void SoundOutput::queueSpeech(const std::int16_t* samples, std::size_t count) {
    if (device_ == 0 || count == 0) return;
    SDL_LockAudioDevice(device_);
    mix_.speech.insert(mix_.speech.end(), samples, samples + count);
    SDL_UnlockAudioDevice(device_);
}

void SoundOutput::dropSpeech() {
    if (device_ == 0) return;
    SDL_LockAudioDevice(device_);
    mix_.speech.clear();
    SDL_UnlockAudioDevice(device_);
}

double SoundOutput::speechQueuedSeconds() {
    if (device_ == 0) return 0;
    SDL_LockAudioDevice(device_);
    const std::size_t queued = mix_.speech.size();
    SDL_UnlockAudioDevice(device_);
    return static_cast<double>(queued) / SampleRate;
}

void SoundOutput::playToEnd(const std::function<bool()>& moreComing,
                            const std::function<bool()>& stop) {
    if (device_ == 0) return;
    using Clock = std::chrono::steady_clock;
    double lastQueued = speechQueuedSeconds();
    auto lastProgress = Clock::now();
    while (!stop()) {
        // Asked in this order: once nothing more is coming, every sample is already in
        // the queue, so an empty queue then means the end. Asked the other way round, the
        // last samples could arrive between the two looks and never be heard.
        const bool more = moreComing();
        const double queued = speechQueuedSeconds();
        if (queued <= 0 && !more) return;
        if (queued != lastQueued) {
            lastQueued = queued;
            lastProgress = Clock::now();
        } else if (std::chrono::duration<double>(Clock::now() - lastProgress).count() >
                   StalledSeconds) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace host
