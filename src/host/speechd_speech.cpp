// speech-dispatcher behind the speech device: the service through which the desktop's
// screen readers speak, so that KAVIN speaks with the synthesizer, voice and rate that
// the user has already chosen there. Only the language is ours: the texts are Czech. A
// rate or a voice that the program asks for (the reader's own choice in KAVIN) is set
// through the service's calls for them, from the next message on.
//
// The service tells when each message has been spoken or cancelled; the messages it
// has not yet finished are what makes the device read busy. Each word of a message is
// given an SSML mark named by the position of the program's byte it begins at, and the
// service tells when the voice reaches a mark: that is the word being heard.
#include <poll.h>
#include <speech-dispatcher/libspeechd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "host/speech.h"
#include "host/speech_feeder.h"
#include "host/stop_signals.h"

namespace host {

namespace {

// Between two looks, at the end of the run, for the last message to be spoken.
constexpr auto EndLookInterval = std::chrono::milliseconds(20);

// The service counts rates from -100 to 100, 0 being the voice's normal rate. Its module
// for espeak-ng, the one Debian installs, spreads them over 80, 170 and 449 words a
// minute; a rate in percent of the normal one is placed on that scale, so that it means
// the same with the service as with espeak-ng itself, as far as the scale reaches.
constexpr double SlowestWordsPerMinute = 80;
constexpr double NormalWordsPerMinute = 170;
constexpr double FastestWordsPerMinute = 449;

int serviceRate(int percent) {
    const double words = NormalWordsPerMinute * percent / 100.0;
    const double rate = words >= NormalWordsPerMinute
                            ? (words - NormalWordsPerMinute) / (FastestWordsPerMinute - NormalWordsPerMinute)
                            : (words - NormalWordsPerMinute) / (NormalWordsPerMinute - SlowestWordsPerMinute);
    return static_cast<int>(std::lround(std::clamp(rate, -1.0, 1.0) * 100));
}

// The program's language, in which the service chooses its voice.
constexpr const char* Czech = "cs";

// The voices of the connection's synthesizer that speak Czech. The service lists every
// voice of every language (espeak-ng's module: some 13 000 lines), and the library's
// own parsing of such a list takes quadratic time, so the reply is read whole and its
// lines taken here, one pass: "249-NAME<tab>LANGUAGE<tab>VARIANT".
std::vector<std::string> czechVoicesOf(SPDConnection* connection) {
    std::vector<std::string> voices;
    char* reply = nullptr;
    if (spd_execute_command_with_reply(connection, "LIST SYNTHESIS_VOICES", &reply) != 0 || reply == nullptr) {
        std::free(reply);
        return voices;
    }
    const std::string_view text = reply;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (!line.starts_with("249-")) continue;
        line.remove_prefix(4);
        const std::size_t nameEnd = line.find('\t');
        if (nameEnd == 0 || nameEnd == std::string_view::npos) continue;
        const std::string_view rest = line.substr(nameEnd + 1);
        const std::string_view language = rest.substr(0, rest.find('\t'));
        if (language == Czech || language.starts_with("cs-")) voices.emplace_back(line.substr(0, nameEnd));
    }
    std::free(reply);
    return voices;
}

class SpeechdSpeech;

// The service reports to plain functions, on the library's own thread; this is the
// engine that the reports are for. There is one connection at a time.
std::mutex reportsMutex;
SpeechdSpeech* reportsFor = nullptr;

void takeReport(std::size_t message, std::size_t client, SPDNotificationType type);
void takeMark(std::size_t message, std::size_t client, SPDNotificationType type, char* mark);

// The UTF-8 length of a character from its first byte.
std::size_t characterLength(unsigned char first) {
    if (first < 0x80) return 1;
    if ((first & 0xE0) == 0xC0) return 2;
    if ((first & 0xF0) == 0xE0) return 3;
    return 4;
}

// The utterance as SSML: its text escaped, with a mark before each word that names the
// position of the program's byte where the word begins.
std::string markedWords(const SpeechFeeder::Utterance& utterance) {
    std::string ssml = "<speak>";
    const std::string& text = utterance.text;
    bool afterSpace = true;
    std::size_t character = 0;
    for (std::size_t at = 0; at < text.size(); ++character) {
        const std::size_t length =
            std::min(characterLength(static_cast<unsigned char>(text[at])), text.size() - at);
        const char c = text[at];
        const bool space = c == ' ';
        if (!space && afterSpace && character < utterance.sources.size()) {
            ssml += "<mark name=\"" + std::to_string(utterance.sources[character]) + "\"/>";
        }
        afterSpace = space;
        switch (c) {
            case '<': ssml += "&lt;"; break;
            case '>': ssml += "&gt;"; break;
            case '&': ssml += "&amp;"; break;
            default: ssml.append(text, at, length);
        }
        at += length;
    }
    return ssml + "</speak>";
}

class SpeechdSpeech : public VoiceEngine, private SpeechFeeder::Voice {
public:
    // `ownRate`: the rate that the service gives the program's connection from the
    // user's settings, on its scale of -100 to 100. `lister`, when it opens, is a second
    // connection of the program's, on which the voices are listed meanwhile: the list
    // takes the service most of a second, which neither the start nor the first words
    // should wait for.
    SpeechdSpeech(SPDConnection* connection, int ownRate, SPDConnection* lister)
        : connection_(connection),
          ownRate_(ownRate),
          feeder_(std::make_unique<SpeechFeeder>(static_cast<SpeechFeeder::Voice&>(*this))) {
        if (lister == nullptr) return;
        voicesListing_ = true;
        lister_ = std::thread([this, lister] {
            // In Czech, as the program's connection, which the service may give another
            // synthesizer for it.
            spd_set_language(lister, Czech);
            std::vector<std::string> voices = czechVoicesOf(lister);
            spd_close(lister);
            std::lock_guard lock(voicesMutex_);
            voices_ = std::move(voices);
            voicesListing_ = false;
            voicesListed_ = true;
            voicesReady_.notify_all();
        });
    }

    ~SpeechdSpeech() override {
        if (lister_.joinable()) lister_.join();
        finish(RunEnd::UserStopped);
        feeder_.reset();  // a cancel that was asked for still reaches the service
        {
            std::lock_guard lock(reportsMutex);
            reportsFor = nullptr;
        }
        spd_close(connection_);
    }
    SpeechdSpeech(const SpeechdSpeech&) = delete;
    SpeechdSpeech& operator=(const SpeechdSpeech&) = delete;

    std::size_t write(const std::uint8_t* data, std::size_t count) override {
        feeder_->add(std::string_view(reinterpret_cast<const char*>(data), count));
        return count;
    }

    void keyPressed() override {
        noteCut();
        feeder_->interrupt();
    }

    bool cutOff(std::uint64_t& position) override {
        std::lock_guard lock(mutex_);
        if (!cutKnown_) return false;
        position = cut_;
        return true;
    }

    pc::VoiceChange setRate(int percent) override {
        VoiceSettings settings = feeder_->settings();
        settings.ratePercent = percent;
        feeder_->change(settings);
        return pc::VoiceChange::Done;
    }

    pc::VoiceChange setVoice(const std::string& name) override {
        if (!name.empty()) {
            const std::vector<std::string>& known = voices();
            if (std::find(known.begin(), known.end(), name) == known.end()) return pc::VoiceChange::Refused;
        }
        VoiceSettings settings = feeder_->settings();
        settings.voice = name;
        feeder_->change(settings);
        return pc::VoiceChange::Done;
    }

    // The voices of the user's synthesizer that speak Czech, asked for once.
    std::vector<std::string> voices() override {
        std::unique_lock lock(voicesMutex_);
        voicesReady_.wait(lock, [this] { return !voicesListing_; });
        if (voicesListed_) return voices_;
        voicesListed_ = true;
        voices_ = czechVoicesOf(connection_);
        return voices_;
    }

    bool speaking() override { return feeder_->busy() || messagesUnfinished(); }
    std::uint64_t given() override { return feeder_->given(); }
    bool tellsWords() override { return true; }

    bool spokenWord(std::uint64_t& position) override {
        if (!speaking()) return false;
        std::lock_guard lock(mutex_);
        if (!markHeard_) return false;
        position = markPosition_;
        return true;
    }

    // The service says when each message has been spoken.
    void hearToTheEnd() override {
        feeder_->flush();
        while (messagesUnfinished() && !stopSignalled() && serviceAnswers()) {
            std::this_thread::sleep_for(EndLookInterval);
        }
    }

    // On the library's thread.
    void report(std::size_t message, SPDNotificationType type) {
        if (type != SPD_EVENT_END && type != SPD_EVENT_CANCEL) return;
        std::lock_guard lock(mutex_);
        if (message <= cancelledUpTo_) return;
        // The report can overtake the answer that gives the message its number.
        if (unfinished_.erase(message) == 0) endedEarly_.insert(message);
        firstBytes_.erase(message);
        if (unfinished_.empty()) markHeard_ = false;
    }
    void reportMark(std::size_t message, const char* mark) {
        if (mark == nullptr) return;
        char* end = nullptr;
        const unsigned long long position = std::strtoull(mark, &end, 10);
        if (end == mark) return;
        std::lock_guard lock(mutex_);
        if (message <= cancelledUpTo_) return;
        markPosition_ = position;
        markHeard_ = true;
    }

private:
    bool messagesUnfinished() {
        std::lock_guard lock(mutex_);
        return !unfinished_.empty();
    }

    // The service closes the connection when it ends; nothing more will be reported.
    bool serviceAnswers() {
        pollfd look = {connection_->socket, POLLRDHUP, 0};
        if (::poll(&look, 1, 0) < 0) return false;
        return (look.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) == 0;
    }

    // At a key, before anything is dropped: the word the voice was at, or the first of
    // the messages it had not begun, or the first text not yet handed to it. A key that
    // finds the voice silent has cut nothing off.
    void noteCut() {
        std::uint64_t unspoken = 0;
        const bool unspokenKnown = feeder_->firstUnspoken(unspoken);
        std::lock_guard lock(mutex_);
        if (markHeard_ && !unfinished_.empty()) {
            cut_ = markPosition_;
        } else if (!unfinished_.empty() && firstBytes_.count(*unfinished_.begin()) != 0) {
            cut_ = firstBytes_[*unfinished_.begin()];
        } else if (unspokenKnown) {
            cut_ = unspoken;
        } else {
            return;
        }
        cutKnown_ = true;
    }

    // On the feeder's thread: the service keeps a setting for the messages that follow.
    // A rate or a voice that the program never asked for stays the user's own.
    void applySettings(const VoiceSettings& settings) {
        if (settings.ratePercent != applied_.ratePercent) {
            spd_set_voice_rate(connection_, settings.ratePercent == 0 ? ownRate_ : serviceRate(settings.ratePercent));
        }
        if (settings.voice != applied_.voice) {
            if (settings.voice.empty()) {
                // Choosing the language again gives its own voice back.
                spd_set_language(connection_, Czech);
            } else {
                spd_set_synthesis_voice(connection_, settings.voice.c_str());
            }
        }
        applied_ = settings;
    }

    // Both on the feeder's thread.
    void speak(const SpeechFeeder::Utterance& utterance) override {
        applySettings(utterance.settings);
        const int message = spd_say(connection_, SPD_TEXT, markedWords(utterance).c_str());
        if (message <= 0) return;
        const auto number = static_cast<std::size_t>(message);
        std::lock_guard lock(mutex_);
        if (number > highestGiven_) highestGiven_ = number;
        if (endedEarly_.erase(number) == 0) {
            unfinished_.insert(number);
            if (!utterance.sources.empty()) firstBytes_[number] = utterance.sources.front();
        }
    }
    void cancel() override {
        spd_cancel(connection_);
        std::lock_guard lock(mutex_);
        // Every message given so far is gone; its late reports are of no interest.
        cancelledUpTo_ = highestGiven_;
        unfinished_.clear();
        endedEarly_.clear();
        firstBytes_.clear();
        markHeard_ = false;
    }

    SPDConnection* connection_;
    const int ownRate_;
    std::mutex mutex_;
    std::set<std::size_t> unfinished_;
    std::set<std::size_t> endedEarly_;
    std::size_t highestGiven_ = 0;
    std::size_t cancelledUpTo_ = 0;
    std::uint64_t markPosition_ = 0;
    bool markHeard_ = false;
    // The program's first byte in each message not yet finished.
    std::map<std::size_t, std::uint64_t> firstBytes_;
    bool cutKnown_ = false;
    std::uint64_t cut_ = 0;
    // What the service was last told, on the feeder's thread: at first nothing.
    VoiceSettings applied_;
    std::mutex voicesMutex_;
    std::condition_variable voicesReady_;
    bool voicesListing_ = false;
    bool voicesListed_ = false;
    std::vector<std::string> voices_;
    std::thread lister_;
    // Last: its thread speaks through everything above.
    std::unique_ptr<SpeechFeeder> feeder_;
};

void takeReport(std::size_t message, std::size_t, SPDNotificationType type) {
    std::lock_guard lock(reportsMutex);
    if (reportsFor) reportsFor->report(message, type);
}

void takeMark(std::size_t message, std::size_t, SPDNotificationType, char* mark) {
    std::lock_guard lock(reportsMutex);
    if (reportsFor) reportsFor->reportMark(message, mark);
}

}  // namespace

Result<std::unique_ptr<SpeechEngine>> startSpeechd(const SpeechdConnection& how) {
    {
        std::lock_guard lock(reportsMutex);
        if (reportsFor) return fail("speech-dispatcher is already connected for another engine");
    }
    SPDConnectionAddress address = {};
    std::string socketPath;
    const bool ownAddress = !how.address.empty();
    if (ownAddress) {
        constexpr std::string_view UnixSocket = "unix_socket:";
        if (!how.address.starts_with(UnixSocket)) {
            return fail("speech-dispatcher address must be unix_socket:PATH, not " + how.address);
        }
        socketPath = how.address.substr(UnixSocket.size());
        address.method = SPD_METHOD_UNIX_SOCKET;
        address.unix_socket_name = socketPath.data();
    }
    char* failure = nullptr;
    SPDConnection* connection =
        spd_open2("kavin", "speech", nullptr, SPD_MODE_THREADED, ownAddress ? &address : nullptr,
                  how.autospawn ? 1 : 0, &failure);
    if (!connection) {
        std::string reason = "speech-dispatcher does not answer";
        if (failure) reason += std::string(": ") + failure;
        std::free(failure);
        return fail(reason);
    }
    std::free(failure);
    // The language is the program's; synthesizer, voice, rate and pitch stay the user's.
    // The program's punctuation marks the ends of pieces and is not meant to be read out.
    if (spd_set_language(connection, Czech) != 0) {
        spd_close(connection);
        return fail("speech-dispatcher refuses the Czech language");
    }
    spd_set_punctuation(connection, SPD_PUNCT_NONE);
    // The text goes as SSML, with the marks that tell which word is heard.
    spd_set_data_mode(connection, SPD_DATA_SSML);
    // The user's own rate, to go back to when the program asks for the voice's own
    // rate again (after a word spelled slowly): the service's rate 0 may not be it.
    int ownRate = spd_get_voice_rate(connection);
    if (ownRate < -100 || ownRate > 100) ownRate = 0;
    failure = nullptr;
    SPDConnection* lister = spd_open2("kavin", "voices", nullptr, SPD_MODE_SINGLE, ownAddress ? &address : nullptr,
                                      0, &failure);
    std::free(failure);
    auto engine = std::make_unique<SpeechdSpeech>(connection, ownRate, lister);
    {
        std::lock_guard lock(reportsMutex);
        reportsFor = engine.get();
    }
    connection->callback_end = takeReport;
    connection->callback_cancel = takeReport;
    connection->callback_im = takeMark;
    spd_set_notification_on(connection, SPD_END);
    spd_set_notification_on(connection, SPD_CANCEL);
    spd_set_notification_on(connection, SPD_INDEX_MARKS);
    return engine;
}

}  // namespace host
