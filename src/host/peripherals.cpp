#include "host/peripherals.h"

#include "host/gstreamer_camera.h"
#include "host/page_image.h"
#include "host/sane_scanner.h"
#include "host/stop_signals.h"

namespace host {

namespace {

// What a machine without a sound device takes away from this run, and what still works.
std::string missingSoundNote(SpeechChoice requested, SpeechChoice chosen, bool windowed) {
    const std::string missing = "no sound device was found: ";
    if (requested == SpeechChoice::Auto && chosen == SpeechChoice::None) {
        return missing + "there is no speech and the beeps are silent; the screen and the keys "
                         "work as usual";
    }
    if (chosen == SpeechChoice::Espeak) {
        return missing + (windowed ? "the speech and the beeps are not heard"
                                   : "the speech is not heard") +
               "; everything else works as usual";
    }
    return missing + "the beeps are silent; everything else works as usual";
}

}  // namespace

bool soundWanted(const HostOptions& options) {
    const SpeechChoice requested = effectiveSpeech(options);
    const bool windowed = options.video != VideoChoice::Headless;
    const bool espeakHeard = requested == SpeechChoice::Espeak && options.speechWavPath.empty();
    return windowed || espeakHeard || requested == SpeechChoice::Auto;
}

Result<std::unique_ptr<PeripheralBackEnds>> PeripheralBackEnds::open(
    const HostOptions& options, SoundOutput* sound, const std::string& executable,
    const std::function<void(const std::string&)>& tell) {
    std::unique_ptr<PeripheralBackEnds> backEnds(new PeripheralBackEnds);
    if (Status opened = backEnds->openScanner(options, executable); !opened) return opened.failure();
    if (Status opened = backEnds->openSpeech(options, sound, tell); !opened) return opened.failure();
    backEnds->openCamera(options, tell);
    return backEnds;
}

PeripheralBackEnds::~PeripheralBackEnds() {
    if (!finished_) finish(RunEnd::UserStopped);
}

Status PeripheralBackEnds::openScanner(const HostOptions& options, const std::string& executable) {
    const PageImageKind kind =
        options.scannerGrey ? PageImageKind::Grey : PageImageKind::BlackAndWhite;
    if (!options.scannerImagePath.empty()) {
        auto page = loadPageImage(options.scannerImagePath, options.scannerDotsPerCm,
                                  options.scannerLinesPerSecond, kind);
        if (!page) return page.failure();
        scanner_ = std::move(*page);
    }
    if (options.scannerSane) {
        // The helper that talks to SANE is the one installed beside this executable.
        const SaneHelper helper{.path = saneHelperBeside(executable)};
        auto scanner = openSaneScanner(helper, options.scannerDevice, options.scannerDotsPerCm,
                                       options.scannerLinesPerSecond, kind);
        // A scanner that is not there leaves the card out; the program runs without it.
        if (scanner) {
            scanner_ = std::move(*scanner);
        } else {
            notes_.push_back(scanner.error() + "; the program runs without a scanner card");
        }
    }
    return {};
}

void PeripheralBackEnds::openCamera(const HostOptions& options,
                                    const std::function<void(const std::string&)>& tell) {
    if (!options.camera) return;
    auto camera = host::openCamera(*options.camera, tell);
    // A camera that is not there, or a pipeline that does not work, leaves the card out;
    // the program runs without it.
    if (!camera) {
        notes_.push_back(camera.error() + "; the program runs without a camera");
        return;
    }
    camera_ = std::move(*camera);
}

// The speech engine that was asked for; for "auto" the first that works: speech-dispatcher
// when its service is running (the user's own voice), else espeak-ng when it can be heard,
// else none.
Status PeripheralBackEnds::openSpeech(const HostOptions& options, SoundOutput* sound,
                                      const std::function<void(const std::string&)>& tell) {
    const SpeechChoice requested = effectiveSpeech(options);
    SpeechChoice chosen = requested;
    Result<std::unique_ptr<SpeechEngine>> engine = nullptr;
    switch (requested) {
        case SpeechChoice::None:
            break;
        case SpeechChoice::File:
            engine = openSpeechFile(options.speechPath, {.stop = stopSignalled, .tell = tell});
            break;
        case SpeechChoice::Speechd:
            engine = startSpeechd({.autospawn = true, .address = {}});
            break;
        case SpeechChoice::Espeak:
            if (!options.speechWavPath.empty()) {
                auto recording = WavRecorder::create(options.speechWavPath);
                if (!recording) return recording.failure();
                recording_ = std::move(*recording);
                recordingPath_ = options.speechWavPath;
                engine = startEspeak(*recording_);
            } else if (sound) {
                engine = startEspeak(*sound);
            }
            break;
        case SpeechChoice::Auto:
            engine = startSpeechd({.autospawn = false, .address = {}});
            chosen = SpeechChoice::Speechd;
            if (!engine && sound && sound->available()) {
                engine = startEspeak(*sound);
                chosen = SpeechChoice::Espeak;
            }
            // Nothing that works is no mistake of the user's: the run goes on without speech.
            if (!engine) {
                engine = nullptr;
                chosen = SpeechChoice::None;
            }
            break;
    }
    if (!engine) return engine.failure();
    speech_ = std::move(*engine);
    if (sound && !sound->available()) {
        const bool windowed = options.video != VideoChoice::Headless;
        const bool recorded = chosen == SpeechChoice::Espeak && recording_;
        // Told before a scanner that is left out, the first thing a user notices.
        notes_.insert(notes_.begin(), missingSoundNote(requested, recorded ? SpeechChoice::None : chosen,
                                                       windowed));
    }
    return {};
}

pc::Peripherals PeripheralBackEnds::devices() {
    pc::Peripherals devices;
    if (speech_) {
        devices.openSpeechDevice = [this] { return openSpeechDevice(speech_.get()); };
        devices.keyPressed = [this] { speech_->keyPressed(); };
    }
    devices.scannerFeed = scanner_.get();
    devices.cameraFeed = camera_.get();
    return devices;
}

void PeripheralBackEnds::followClock(pc::Host& host) {
    if (recording_) recording_->setClock([&host] { return host.now(); });
}

void PeripheralBackEnds::keepLastMoment(pc::Host& host) {
    if (recording_) recording_->setClock([end = host.now()] { return end; });
}

void PeripheralBackEnds::finish(RunEnd end) {
    if (finished_) return;
    finished_ = true;
    if (speech_) speech_->finish(end);
}

Status PeripheralBackEnds::status() const {
    if (!recording_) return {};
    const Status recorded = recording_->status();
    if (recorded) return {};
    return fail("the speech recording " + recordingPath_ + " is incomplete: " + recorded.error());
}

}  // namespace host
