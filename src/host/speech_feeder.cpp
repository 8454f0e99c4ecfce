/*
 * Collects text under one mutex and passes it to the voice from a single worker thread. Callers
 * change the shared state and wake that thread. After each wait or call into the voice, run()
 * looks at the state afresh: a wanted cancel first, then the end, then the oldest held text once
 * it is due. The mutex is released around speak() and cancel(), so text can be added or
 * interrupted while the voice works.
 */
#include "host/speech_feeder.h"

#include <algorithm>

#include "host/speech_text.h"

namespace host {

SpeechFeeder::SpeechFeeder(Voice& voice, Timing timing)
    : voice_(voice), timing_(timing), thread_([this] { run(); }) {}

SpeechFeeder::~SpeechFeeder() {
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
        held_.clear();
    }
    wake_.notify_all();
    thread_.join();
}

void SpeechFeeder::add(std::string_view kamenicky) {
    if (kamenicky.empty()) return;
    {
        std::lock_guard lock(mutex_);
        const auto now = Clock::now();
        // A change of settings starts a new entry, so an utterance never mixes two voices or
        // rates.
        if (held_.empty() || held_.back().settings != settings_) {
            held_.push_back({.text = {}, .from = given_, .settings = settings_, .first = now, .last = now});
        }
        Held& last = held_.back();
        last.last = now;
        last.text.append(kamenicky);
        given_ += kamenicky.size();
    }
    wake_.notify_all();
}

void SpeechFeeder::change(const VoiceSettings& settings) {
    {
        std::lock_guard lock(mutex_);
        settings_ = settings;
    }
    wake_.notify_all();
}

VoiceSettings SpeechFeeder::settings() const {
    std::lock_guard lock(mutex_);
    return settings_;
}

std::uint64_t SpeechFeeder::given() const {
    std::lock_guard lock(mutex_);
    return given_;
}

bool SpeechFeeder::firstUnspoken(std::uint64_t& position) const {
    std::lock_guard lock(mutex_);
    if (handingKnown_) {
        position = handingFrom_;
        return true;
    }
    if (held_.empty()) return false;
    position = held_.front().from;
    return true;
}

void SpeechFeeder::interrupt() {
    {
        std::lock_guard lock(mutex_);
        // given_ stays as it is, so positions of later text still count the dropped bytes.
        held_.clear();
        if (!givenSinceCancel_) return;
        givenSinceCancel_ = false;
        cancelWanted_ = true;
        // Under the lock, so that no utterance is handed over between the mute and the
        // cancel that lifts it.
        voice_.muteNow();
    }
    wake_.notify_all();
    settled_.notify_all();
}

void SpeechFeeder::handOver() {
    {
        std::lock_guard lock(mutex_);
        if (!held_.empty()) flushWanted_ = true;
    }
    wake_.notify_all();
}

void SpeechFeeder::flush() {
    std::unique_lock lock(mutex_);
    if (!held_.empty()) flushWanted_ = true;
    wake_.notify_all();
    // The lock is given up while waiting, which lets the worker empty the queue and finish a
    // pending cancel.
    settled_.wait(lock,
                  [this] { return held_.empty() && !handing_ && !cancelWanted_ && !cancelling_; });
}

bool SpeechFeeder::busy() const {
    std::lock_guard lock(mutex_);
    return !held_.empty() || handing_;
}

void SpeechFeeder::run() {
    std::unique_lock lock(mutex_);
    while (true) {
        // A cancel goes first: whatever is held now was written after the key.
        if (cancelWanted_) {
            cancelWanted_ = false;
            cancelling_ = true;
            lock.unlock();
            voice_.cancel();
            lock.lock();
            cancelling_ = false;
            settled_.notify_all();
            continue;
        }
        if (ending_) return;
        if (held_.empty()) {
            flushWanted_ = false;
            settled_.notify_all();
            wake_.wait(lock);
            continue;
        }
        // Text given before a change of the settings has all it will get.
        const Held& front = held_.front();
        const bool closed = held_.size() > 1 || front.settings != settings_;
        // With the default timing, writes at 0 and 10 ms are due at 30 ms; if they keep coming
        // until 140 ms, the limit of 150 ms wins over 160.
        const auto due = std::min(front.last + timing_.quiet, front.first + timing_.longestHold);
        if (!closed && !flushWanted_ && Clock::now() < due) {
            wake_.wait_until(lock, due);
            continue;
        }
        Utterance utterance;
        std::vector<std::size_t> sources;
        utterance.text = spokenForm(front.text, &sources);
        utterance.sources.reserve(sources.size());
        // Offsets within this text become positions in the whole stream: offset 3 in text held
        // from 100 gives 103.
        for (const std::size_t source : sources) utterance.sources.push_back(front.from + source);
        utterance.settings = front.settings;
        // Noted before the entry leaves the queue, because front refers into it and is invalid
        // after pop_front().
        handingFrom_ = front.from;
        handingKnown_ = true;
        held_.pop_front();
        if (held_.empty()) flushWanted_ = false;
        handing_ = true;
        // Set before unlocking, so a key during speak() mutes the voice and its cancel follows
        // once speak() returns.
        givenSinceCancel_ = true;
        lock.unlock();
        voice_.speak(utterance);
        lock.lock();
        handing_ = false;
        handingKnown_ = false;
        settled_.notify_all();
    }
}

}  // namespace host
