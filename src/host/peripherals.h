// The back-ends of the emulated PC's peripheral devices, built once from the host's
// options: the speech engine behind MLUV (with the WAV recording it may speak into), the
// page feed of the scanner card and the camera of the camera card. The machine is connected to them through
// pc::Peripherals; the window and the headless runner never see them.
//
// A new device adds its back-end here, beside its option: the hosts stay as they are.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/options.h"
#include "host/result.h"
#include "host/sound_output.h"
#include "host/speech.h"
#include "host/wav_recorder.h"
#include "pc/host_interface.h"
#include "pc/peripherals.h"

namespace host {

class PeripheralBackEnds {
public:
    // Opens every back-end that the options name, so that a mistake in them is reported
    // before the program starts. espeak-ng speaks through `sound` unless it is recorded;
    // `sound` may be none and must outlive the back-ends. The SANE helper is looked for
    // beside `executable`; `tell` says what the user should know at once (a FIFO that
    // waits for its reader).
    static Result<std::unique_ptr<PeripheralBackEnds>> open(
        const HostOptions& options, SoundOutput* sound, const std::string& executable,
        const std::function<void(const std::string&)>& tell);
    ~PeripheralBackEnds();
    PeripheralBackEnds(const PeripheralBackEnds&) = delete;
    PeripheralBackEnds& operator=(const PeripheralBackEnds&) = delete;

    // What the machine's devices are connected to, valid while these back-ends live.
    pc::Peripherals devices();

    // What the user should be told once the host is up: a scanner or a camera that is
    // left out, a sound device that is missing.
    const std::vector<std::string>& notes() const { return notes_; }

    // A recording keeps the host's clock while the program runs on `host`, and its last
    // moment once the run is over.
    void followClock(pc::Host& host);
    void keepLastMoment(pc::Host& host);

    // The run is over and the machine gone: a program that ended by itself may just have
    // sent a text to be read aloud, which is then heard to its end; one that the user
    // stopped leaves in silence.
    void finish(RunEnd end);

    // Fails when output that was asked for went wrong: a speech recording that could
    // not be written whole.
    Status status() const;

private:
    PeripheralBackEnds() = default;
    Status openScanner(const HostOptions& options, const std::string& executable);
    Status openSpeech(const HostOptions& options, SoundOutput* sound,
                      const std::function<void(const std::string&)>& tell);
    void openCamera(const HostOptions& options, const std::function<void(const std::string&)>& tell);

    // Before the engine, which speaks into it.
    std::unique_ptr<WavRecorder> recording_;
    std::string recordingPath_;
    std::unique_ptr<SpeechEngine> speech_;
    std::unique_ptr<pc::ScannerFeed> scanner_;
    std::unique_ptr<pc::CameraFeed> camera_;
    std::vector<std::string> notes_;
    bool finished_ = false;
};

// Whether a run with these options needs the sound card: a window sounds the speaker's
// tones, and espeak-ng is heard through it unless it is recorded.
bool soundWanted(const HostOptions& options);

}  // namespace host
