/*
 * Lets the user change the tempo and voice of the speech, by keys while the program waits or by a
 * prompt and a menu. A change goes to the device first and into the settings only once the device
 * has accepted it, so a refused value is not stored. The constructor applies the stored values and
 * then registers the instance for the rate keys; the destructor withdraws it before closing the
 * device. Confirmations are written straight to the device and are therefore heard at the new
 * tempo or in the new voice.
 */
#include "ui/voice_control.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/czech_text.h"
#include "app/report.h"
#include "codepage/kamenicky.h"
#include "config/settings.h"
#include "pc/dos.h"
#include "ui/key_input.h"
#include "ui/speech_device.h"
#include "ui/user_interface.h"

namespace kavin {

namespace {

const char* const RateSaid = "Tempo řeči %d procent."_kam;
const char* const RatePrompt = "Tempo řeči v procentech (%d až %d), nyní %d"_kam;
const char* const RateOutOfRange = "Tempo řeči může být jen od %d do %d %%."_kam;
const char* const VoiceTitle = "Hlas"_kam;
const char* const OwnVoice = "Výchozí hlas"_kam;
const char* const VoiceSaid = "Hlas %s."_kam;
const char* const NoVoices = "Syntezátor nenabízí žádné hlasy."_kam;
const char* const VoiceMissing = "Hlas %s syntezátor nemá, mluví výchozí hlas."_kam;
const char* const VoiceRefused = "Hlas %s nelze použít."_kam;

// The longest tempo that can be typed: three digits.
constexpr std::uint16_t RateDigits = 3;

// The one instance whose rate keys work wherever the program waits.
VoiceControl* rateKeysOf = nullptr;

// With no instance registered the key is reported as not taken.
bool takeRateKeys(std::uint16_t code) { return rateKeysOf != nullptr && rateKeysOf->takeRateKey(code); }

// The tempo the keys start from: the settings', or the voice's normal rate.
int tempo() {
    const Settings* settings = AppGlobals.settings;
    if (settings == nullptr || settings->speechRate == Settings::NoSpeechRate) return NormalSpeechRate;
    return settings->speechRate;
}

// Writes a sentence that ends with its own full stop, which ends the spoken piece.
void saySentence(int handle, const char* text) {
    writeSpeech(handle, text, std::strlen(text));
    writeSpeech(handle, " ", 1);
}

// A typed tempo: digits only, nothing else; -1 when it is not a number.
int typedRate(const char* answer) {
    std::string text = answer;
    // For an answer of spaces alone both searches find nothing: the first erase empties the text,
    // and the second starts at npos + 1, which is 0, and is harmless.
    text.erase(0, text.find_first_not_of(' '));
    text.erase(text.find_last_not_of(' ') + 1);
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return -1;
    }
    // Cannot overflow, because the prompt accepts at most RateDigits characters, so 999 is the
    // largest value.
    return std::stoi(text);
}

}  // namespace

// Unlike tempo, gives SpeechOwnRate when no rate is stored, which leaves the choice to the voice;
// tempo needs a real percentage to step from or halve.
int settingsSpeechRate() {
    const Settings* settings = AppGlobals.settings;
    if (settings == nullptr || settings->speechRate == Settings::NoSpeechRate) return SpeechOwnRate;
    return settings->speechRate;
}

int slowSpeechRate() { return std::max(tempo() / 2, static_cast<int>(pc::SlowestSpeechRate)); }

VoiceControl::VoiceControl() {
    handle_ = openSpeechDevice();
    if (handle_ < 0) return;
    // The voice's own rate asks the device for nothing new, and tells whether it has a
    // voice at all.
    voiceChanges_ = setSpeechRate(handle_, settingsSpeechRate()) != VoiceAnswer::NoVoice;
    // Without a voice to change, the rate keys stay unregistered, but the handle remains open
    // until the destructor.
    if (!voiceChanges_) return;
    const char* voice = AppGlobals.settings != nullptr ? AppGlobals.settings->voiceName : nullptr;
    // A refused voice is reported and the setup goes on, so the rate keys work all the same.
    if (voice != nullptr && setSpeechVoice(handle_, voice) == VoiceAnswer::Refused) {
        reportError(VoiceMissing, voice);
    }
    rateKeysOf = this;
    setKeyTaker(takeRateKeys);
}

VoiceControl::~VoiceControl() {
    // A later instance may have taken over the keys; then they stay with it.
    if (rateKeysOf == this) {
        setKeyTaker(nullptr);
        rateKeysOf = nullptr;
    }
    closeSpeechDevice(handle_);
}

bool VoiceControl::takeRateKey(std::uint16_t code) {
    // False leaves the key to whoever is waiting for it. A rate key is taken even when the change
    // fails and only a beep follows.
    if (!voiceChanges_ || (code != key::F8 && code != key::ShiftF8)) return false;
    const int wanted = tempo() + (code == key::F8 ? SpeechRateStep : -SpeechRateStep);
    // The range is tested first, so useRate does not send the device a tempo outside the limits.
    if (wanted < Settings::SlowestSpeechRate || wanted > Settings::FastestSpeechRate || !useRate(wanted)) {
        if (AppGlobals.output != nullptr) AppGlobals.output->beep();
        return true;
    }
    sayRate();
    if (rateChanged) rateChanged();
    return true;
}

bool VoiceControl::useRate(int percent) {
    if (setSpeechRate(handle_, percent) != VoiceAnswer::Done) return false;
    if (AppGlobals.settings != nullptr) AppGlobals.settings->speechRate = static_cast<std::int16_t>(percent);
    return true;
}

void VoiceControl::sayRate() {
    char text[64];
    std::snprintf(text, sizeof text, RateSaid, tempo());
    saySentence(handle_, text);
}

void VoiceControl::chooseRate() {
    UserInterface* output = AppGlobals.output;
    if (output == nullptr) return;
    char prompt[96];
    std::snprintf(prompt, sizeof prompt, RatePrompt, Settings::SlowestSpeechRate, Settings::FastestSpeechRate,
                  tempo());
    const std::unique_ptr<char[]> answer(output->inputText(prompt, RateDigits, nullptr));
    if (answer == nullptr) return;
    const int percent = typedRate(answer.get());
    // Text that is no number arrives as -1, below the range, and gets the same report; so does
    // Enter on an empty line.
    if (percent < Settings::SlowestSpeechRate || percent > Settings::FastestSpeechRate) {
        reportError(RateOutOfRange, Settings::SlowestSpeechRate, Settings::FastestSpeechRate);
        return;
    }
    if (useRate(percent)) sayRate();
}

void VoiceControl::chooseVoice() {
    UserInterface* output = AppGlobals.output;
    if (output == nullptr || AppGlobals.settings == nullptr) return;
    // The menu items point into these strings, so the list must stay alive and unchanged until the
    // choice has been used.
    const std::vector<std::string> voices = speechVoices(handle_);
    if (voices.empty()) {
        reportInfo("%s", NoVoices);
        return;
    }
    std::vector<const char*> items = {OwnVoice};
    int initial = 1;
    const char* current = AppGlobals.settings->voiceName;
    for (const std::string& voice : voices) {
        items.push_back(voice.c_str());
        // The size just after the push is the item's 1-based menu number: the first voice, behind
        // the default one, gives 2.
        if (current != nullptr && voice == current) initial = static_cast<int>(items.size());
    }
    items.push_back(nullptr);
    const int choice = output->titledMenu(VoiceTitle, items.data(), initial);
    if (choice <= 0) return;
    // Item 1 is the default voice, passed on as null; item 2 is voices[0], hence the subtraction
    // of 2.
    const char* name = choice == 1 ? nullptr : voices[static_cast<std::size_t>(choice - 2)].c_str();
    if (setSpeechVoice(handle_, name) != VoiceAnswer::Done) {
        reportError(VoiceRefused, name != nullptr ? name : OwnVoice);
        return;
    }
    // The name comes from the local list, not from the setting being replaced, and the
    // confirmation is spoken only once the setting is stored.
    if (!replaceSettingText(AppGlobals.settings->voiceName, name)) return;
    char text[160];
    std::snprintf(text, sizeof text, VoiceSaid, name != nullptr ? name : OwnVoice);
    saySentence(handle_, text);
}

}  // namespace kavin
