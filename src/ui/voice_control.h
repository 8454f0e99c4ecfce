// The reader's voice: how fast it speaks and which voice it is, beside the text that the
// program sends. Listeners who know their voice well want it two or three times faster
// than a newcomer does, and some prefer another voice of their synthesizer.
//
// The settings' tempo and voice are told to the speech device when the program starts
// and whenever the reader changes them: with F8 (faster) and Shift+F8 (slower), ten
// percent a press, wherever the program waits for a key, or in the preferences. The new rate is
// said once, at that rate. Where kavin.cfg names no tempo or no voice, the device is not
// told one, so that a voice set up outside the program (speech-dispatcher's) keeps its
// own.
#pragma once

#include <cstdint>
#include <functional>

namespace kavin {

// One press of a rate key changes the tempo by this many percent.
inline constexpr int SpeechRateStep = 10;
// The tempo of a voice that keeps its normal rate.
inline constexpr int NormalSpeechRate = 100;

// The rate that the settings ask of the voice, for the device: their tempo, or the
// voice's own rate when they name none.
int settingsSpeechRate();
// A slower rate for words said letter by letter with care: half the settings' tempo.
int slowSpeechRate();

class VoiceControl {
public:
    // Opens a handle of the speech device of its own and tells the device the settings'
    // rate and voice. A voice that the device does not have is told to the user.
    VoiceControl();
    ~VoiceControl();
    VoiceControl(const VoiceControl&) = delete;
    VoiceControl& operator=(const VoiceControl&) = delete;

    // The device has a voice whose rate can change (not a file).
    bool voiceChanges() const { return voiceChanges_; }

    // F8 and Shift+F8: the tempo ten percent faster or slower, told to the device and said at
    // the new rate; the error tone at the limits. False for any other key, and for these
    // when there is no voice to change, so that the key goes its usual way.
    bool takeRateKey(std::uint16_t code);

    // The preferences: the tempo typed in percent, and a voice from the device's list.
    void chooseRate();
    void chooseVoice();

    // Told after a rate key has changed the rate and its rate has been said: a reading
    // aloud that the key cut off may go on.
    std::function<void()> rateChanged;

private:
    // Makes `percent` the tempo of the settings and of the device; false when the device
    // refuses it.
    bool useRate(int percent);
    void sayRate();

    int handle_ = -1;
    bool voiceChanges_ = false;
};

}  // namespace kavin
