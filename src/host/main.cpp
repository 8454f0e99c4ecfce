// The process entry: reads the host's options, builds the host and the emulated PC, and
// runs the program on it.
//
// Every way the run can end comes back through here: the program returning, the user
// closing the window, a stop signal (Ctrl+C, SIGTERM, SIGHUP), a broken connection to the
// window system, or a finished key script. All but the first reach the program as a
// request to end, which it answers as a confirmed quit, so the machine and the host are
// destroyed in order on every path and no exit() cuts them short.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "host/headless_host.h"
#include "host/key_script.h"
#include "host/options.h"
#include "host/page_image.h"
#include "host/sane_scanner.h"
#include "host/sound_output.h"
#include "host/speech.h"
#include "host/stop_signals.h"
#include "host/text_font.h"
#include "host/user_directory.h"
#include "host/wav_recorder.h"
#include "host/window_connection.h"
#include "host/window_host.h"
#include "app/main_loop.h"
#include "app/report.h"
#include "codepage/kamenicky.h"
#include "pc/dos.h"
#include "pc/machine.h"

namespace {

// Exit statuses of the host itself; the program's own are 0, 1, 254 and 255.
constexpr int BadCommandLine = 2;
constexpr int HostFailed = 3;

// The program's own entry point, with its messages going to the program's sink. A request
// of the host to end (window closed, a signal, the script spent) comes out of the
// program's next poll as ShutdownRequest; on its way through the entry point the
// application and the settings are destroyed and kavin.cfg is written, so here it only
// becomes the status of a confirmed quit.
int runProgram(pc::Machine& machine, const std::vector<std::string>& arguments) {
    kavin::messageSink = kavin::showMessage;
    // The program reads its arguments as DOS gave them, in its code page. It changes to its
    // own directory before it opens the file of `kavin FILE`, so a file that exists is handed
    // over as its whole DOS path, which also spells the names that the code page lacks.
    std::vector<std::string> programArguments;
    programArguments.reserve(arguments.size());
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        std::error_code failure;
        if (i > 0 && !argument.empty() && std::filesystem::is_regular_file(argument, failure)) {
            programArguments.push_back(pc::dosPathOfHost(argument));
            continue;
        }
        programArguments.push_back(codepage::utf8ToKamenicky(argument));
    }
    try {
        const int status = kavin::programMain(programArguments);
        machine.endOfRun();
        return status;
    } catch (const pc::ShutdownRequest&) {
        machine.endOfRun();
        return kavin::ExitNormal;
    }
}

std::string executablePath(const std::string& argumentZero) {
    std::error_code failure;
    const auto path = std::filesystem::read_symlink("/proc/self/exe", failure);
    if (!failure) return path.string();
    const auto absolute = std::filesystem::absolute(argumentZero, failure);
    return failure ? argumentZero : absolute.string();
}

void report(const std::string& message) {
    std::fprintf(stderr, "kavin: %s\n", message.c_str());
}

struct HostParts {
    // First, so that it outlives the speech engine that plays through it.
    std::unique_ptr<host::SoundOutput> sound;
    // Where espeak-ng's speech is recorded instead of played; outlives the engine too.
    std::unique_ptr<host::WavRecorder> recording;
    std::unique_ptr<host::SpeechEngine> speech;
    std::unique_ptr<pc::ScannerFeed> scanner;
    host::KeyScript script;
    // Said once the host is up, so that a failure to start is not buried under it.
    std::string soundNote;
    std::string scannerNote;
};

// The speech engine that was asked for; `chosen` tells which one it is, which for
// "auto" is the first that works: speech-dispatcher when its service is running (the
// user's own voice), else espeak-ng when it can be heard, else none.
std::unique_ptr<host::SpeechEngine> makeSpeech(const host::HostOptions& options, HostParts& parts,
                                               host::SpeechChoice& chosen, std::string& error) {
    chosen = host::effectiveSpeech(options);
    switch (chosen) {
        case host::SpeechChoice::None:
            return nullptr;
        case host::SpeechChoice::File:
            return host::openSpeechFile(options.speechPath, error,
                                        {.stop = host::stopSignalled, .tell = report});
        case host::SpeechChoice::Speechd:
            return host::startSpeechd({.autospawn = true, .address = {}}, error);
        case host::SpeechChoice::Espeak:
            if (!options.speechWavPath.empty()) {
                parts.recording = host::WavRecorder::create(options.speechWavPath, error);
                if (!parts.recording) return nullptr;
                return host::startEspeak(*parts.recording, error);
            }
            return host::startEspeak(*parts.sound, error);
        case host::SpeechChoice::Auto: {
            std::string ignored;
            if (auto speechd = host::startSpeechd({.autospawn = false, .address = {}}, ignored)) {
                chosen = host::SpeechChoice::Speechd;
                return speechd;
            }
            chosen = host::SpeechChoice::None;
            if (!parts.sound->available()) return nullptr;
            auto espeak = host::startEspeak(*parts.sound, ignored);
            if (espeak) chosen = host::SpeechChoice::Espeak;
            return espeak;
        }
    }
    return nullptr;
}

// What a machine without a sound device takes away from this run, and what still works.
std::string missingSoundNote(host::SpeechChoice requested, host::SpeechChoice chosen,
                             bool windowed) {
    const std::string missing = "no sound device was found: ";
    if (requested == host::SpeechChoice::Auto && chosen == host::SpeechChoice::None) {
        return missing + "there is no speech and the beeps are silent; the screen and the keys "
                         "work as usual";
    }
    if (chosen == host::SpeechChoice::Espeak) {
        return missing + (windowed ? "the speech and the beeps are not heard"
                                   : "the speech is not heard") +
               "; everything else works as usual";
    }
    return missing + "the beeps are silent; everything else works as usual";
}

// Everything that the command line names is opened before the program starts, so that
// a mistake in it is reported at once and not half-way through a session.
bool prepareParts(const host::HostOptions& options, HostParts& parts, std::string& error) {
    if (!options.keysPath.empty() && !host::loadKeyScript(options.keysPath, parts.script, error)) {
        return false;
    }
    if (!options.scannerImagePath.empty()) {
        parts.scanner = host::loadPageImage(
            options.scannerImagePath, options.scannerDotsPerCm, options.scannerLinesPerSecond, error,
            options.scannerGrey ? host::PageImageKind::Grey : host::PageImageKind::BlackAndWhite);
        if (!parts.scanner) return false;
    }
    if (options.scannerSane) {
        const host::PageImageKind kind =
            options.scannerGrey ? host::PageImageKind::Grey : host::PageImageKind::BlackAndWhite;
        // The helper that talks to SANE is the one installed beside this executable.
        const host::SaneHelper helper{
            .path = host::saneHelperBeside(executablePath(options.programArguments.at(0)))};
        parts.scanner =
            host::openSaneScanner(helper, options.scannerDevice, options.scannerDotsPerCm,
                                  options.scannerLinesPerSecond, kind, error);
        // A scanner that is not there leaves the card out; the program runs without it.
        if (!parts.scanner) parts.scannerNote = error + "; the program runs without a scanner card";
        error.clear();
    }
    // The window sounds the speaker's tones; espeak-ng speaks through the same device
    // unless it is recorded.
    const host::SpeechChoice requested = host::effectiveSpeech(options);
    const bool windowed = options.video != host::VideoChoice::Headless;
    const bool espeakHeard =
        requested == host::SpeechChoice::Espeak && options.speechWavPath.empty();
    if (windowed || espeakHeard || requested == host::SpeechChoice::Auto) {
        parts.sound = std::make_unique<host::SoundOutput>();
    }
    error.clear();
    host::SpeechChoice chosen = requested;
    parts.speech = makeSpeech(options, parts, chosen, error);
    if (!error.empty()) return false;
    if (parts.sound && !parts.sound->available()) {
        const bool recorded = chosen == host::SpeechChoice::Espeak && parts.recording;
        parts.soundNote =
            missingSoundNote(requested, recorded ? host::SpeechChoice::None : chosen, windowed);
    }
    return true;
}

// A recording keeps the host's clock; once the host is gone, its last moment stands.
void lendClock(HostParts& parts, pc::Host& clockHost) {
    if (parts.recording) parts.recording->setClock([&clockHost] { return clockHost.now(); });
}
void takeClockBack(HostParts& parts, pc::Host& clockHost) {
    if (parts.recording) parts.recording->setClock([end = clockHost.now()] { return end; });
}

// Runs the program; `endRequested` tells afterwards whether the user or the script asked
// for the end (window closed, a signal, the script spent) or the program ended itself.
int run(pc::Host& host, const host::HostOptions& options, const std::string& programPath,
        const pc::VideoCardOptions& videoCard, bool& endRequested) {
    pc::MachineOptions machineOptions;
    machineOptions.farMemoryBytes = options.memoryMiB * 1024 * 1024;
    machineOptions.programPath = programPath;
    // The file menus offer the user's home directory.
    if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/') {
        machineOptions.homeDirectory = home;
    }
    machineOptions.mouseDriver = true;
    machineOptions.videoCard = videoCard;
    // The glyphs that draw the text mode are the video BIOS's font in graphics too.
    machineOptions.characterFont = host::textModeGlyphs;
    pc::Machine machine(host, machineOptions);
    pc::MachineScope scope(machine);
    const int status = runProgram(machine, options.programArguments);
    endRequested = host.shutdownRequested();
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv, argv + argc);
    host::HostOptions options;
    std::string error;
    switch (host::parseOptions(arguments, options, error)) {
        case host::ParseOutcome::Help:
            std::fputs(host::optionsHelp().c_str(), stdout);
            return 0;
        case host::ParseOutcome::Version:
            std::fputs(host::versionText().c_str(), stdout);
            return 0;
        case host::ParseOutcome::Error:
            report(error);
            std::fputs(("\n" + host::optionsHelp()).c_str(), stderr);
            return BadCommandLine;
        case host::ParseOutcome::Run:
            break;
    }
    if (options.programArguments.empty()) options.programArguments.push_back("kavin");
    host::installStopSignals();

    HostParts parts;
    if (!prepareParts(options, parts, error)) {
        report(error);
        // Asked to end before the program began (waiting for a FIFO's reader): as after a
        // confirmed quit, with nothing to keep.
        return host::stopSignalled() ? 0 : BadCommandLine;
    }

    // An installed kavin runs in the user's own program directory, made at the first start.
    const std::optional<std::string> programPath = host::programPathFor(
        executablePath(options.programArguments.at(0)), host::currentUserEnvironment(), error);
    if (!programPath) {
        report(error);
        return HostFailed;
    }

    int status = 0;
    bool endRequested = false;
    std::string scriptFailure;
    if (options.video == host::VideoChoice::Headless) {
        host::HeadlessHost headless(std::move(parts.script), parts.speech.get(), parts.scanner.get());
        if (!parts.soundNote.empty()) report(parts.soundNote);
        if (!parts.scannerNote.empty()) report(parts.scannerNote);
        lendClock(parts, headless);
        // Headless there is no monitor but the one the options name.
        status = run(headless, options, *programPath, {options.monitorWidth, options.monitorHeight}, endRequested);
        takeClockBack(parts, headless);
        scriptFailure = headless.failure();
        // A spent script silences nobody: a line asked for at its end is still heard.
        if (headless.endedWithTheScript() && !host::stopSignalled()) endRequested = false;
    } else {
        host::WindowSettings settings;
        settings.start = options.video == host::VideoChoice::Fullscreen
                             ? host::WindowStart::Fullscreen
                             : host::WindowStart::Windowed;
        settings.scale = options.scale;
        auto window = host::WindowHost::open(settings, std::move(parts.script), parts.speech.get(),
                                             parts.scanner.get(), parts.sound.get(), error);
        if (!window) {
            report(error);
            return HostFailed;
        }
        if (!window->notes().empty()) report(window->notes());
        if (!parts.soundNote.empty()) report(parts.soundNote);
        if (!parts.scannerNote.empty()) report(parts.scannerNote);
        lendClock(parts, *window);
        pc::VideoCardOptions videoCard{options.monitorWidth, options.monitorHeight};
        if (videoCard.monitorWidth == 0) window->monitorSize(videoCard.monitorWidth, videoCard.monitorHeight);
        status = run(*window, options, *programPath, videoCard, endRequested);
        takeClockBack(parts, *window);
        scriptFailure = window->scriptFailure();
        if (host::windowConnectionLost()) {
            report("the connection to the window system broke; the program ended as after a "
                   "confirmed quit");
        }
    }

    // A program that ended by itself may just have sent a text to be read aloud: let it
    // be heard. One that was asked to end leaves in silence.
    if (parts.speech) {
        parts.speech->finish(endRequested ? host::RunEnd::UserStopped : host::RunEnd::ProgramFinished);
    }
    if (!scriptFailure.empty()) {
        report(scriptFailure);
        return HostFailed;
    }
    if (parts.recording && !parts.recording->failure().empty()) {
        report("the speech recording " + options.speechWavPath + " is incomplete: " +
               parts.recording->failure());
        return HostFailed;
    }
    return status;
}
