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
#include <string>
#include <system_error>
#include <vector>

#include "host/frame_log.h"
#include "host/headless_host.h"
#include "host/key_script.h"
#include "host/options.h"
#include "host/peripherals.h"
#include "host/sound_output.h"
#include "host/stop_signals.h"
#include "host/text_font.h"
#include "host/user_directory.h"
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

// Runs the program; `endRequested` tells afterwards whether the user or the script asked
// for the end (window closed, a signal, the script spent) or the program ended itself.
int run(pc::Host& host, host::PeripheralBackEnds& peripherals, const host::HostOptions& options,
        const std::string& programPath, const pc::VideoCardOptions& videoCard, bool& endRequested) {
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
    machineOptions.tracedDevices = options.tracedDevices;
    peripherals.followClock(host);
    int status = 0;
    {
        pc::Machine machine(host, machineOptions, peripherals.devices());
        pc::MachineScope scope(machine);
        status = runProgram(machine, options.programArguments);
        endRequested = host.shutdownRequested();
    }
    peripherals.keepLastMoment(host);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv, argv + argc);
    host::HostOptions options;
    const host::Result<host::ParseOutcome> parsed = host::parseOptions(arguments, options);
    if (!parsed) {
        report(parsed.error());
        std::fputs(("\n" + host::optionsHelp()).c_str(), stderr);
        return BadCommandLine;
    }
    switch (*parsed) {
        case host::ParseOutcome::Help:
            std::fputs(host::optionsHelp().c_str(), stdout);
            return 0;
        case host::ParseOutcome::Version:
            std::fputs(host::versionText().c_str(), stdout);
            return 0;
        case host::ParseOutcome::Run:
            break;
    }
    if (options.programArguments.empty()) options.programArguments.push_back("kavin");
    host::installStopSignals();

    // Everything that the command line names is opened before the program starts, so that
    // a mistake in it is reported at once and not half-way through a session. The sound
    // card comes first, so that it outlives the speech engine that plays through it.
    host::KeyScript script;
    if (!options.keysPath.empty()) {
        auto loaded = host::loadKeyScript(options.keysPath);
        if (!loaded) {
            report(loaded.error());
            return BadCommandLine;
        }
        script = std::move(*loaded);
    }
    std::unique_ptr<host::FrameLog> frameLog;
    if (!options.frameLogPath.empty()) {
        auto created = host::FrameLog::create(options.frameLogPath);
        if (!created) {
            report(created.error());
            return BadCommandLine;
        }
        frameLog = std::move(*created);
    }
    const std::unique_ptr<host::SoundOutput> sound =
        host::soundWanted(options) ? std::make_unique<host::SoundOutput>() : nullptr;
    const std::string executable = executablePath(options.programArguments.at(0));
    auto opened = host::PeripheralBackEnds::open(options, sound.get(), executable, report);
    if (!opened) {
        report(opened.error());
        // Asked to end before the program began (waiting for a FIFO's reader): as after a
        // confirmed quit, with nothing to keep.
        return host::stopSignalled() ? 0 : BadCommandLine;
    }
    host::PeripheralBackEnds& peripherals = **opened;

    // An installed kavin runs in the user's own program directory, made at the first start.
    const host::Result<std::string> programPath =
        host::programPathFor(executable, host::currentUserEnvironment());
    if (!programPath) {
        report(programPath.error());
        return HostFailed;
    }

    int status = 0;
    bool endRequested = false;
    host::Status scriptStatus;
    if (options.video == host::VideoChoice::Headless) {
        host::HeadlessHost headless(std::move(script));
        for (const std::string& note : peripherals.notes()) report(note);
        // Headless there is no monitor but the one the options name.
        status = run(headless, peripherals, options, *programPath, {options.monitorWidth, options.monitorHeight},
                     endRequested);
        scriptStatus = headless.scriptStatus();
        // A spent script silences nobody: what the program asked for at its end is still
        // heard.
        if (headless.endedWithTheScript() && !host::stopSignalled()) endRequested = false;
    } else {
        host::WindowSettings settings;
        settings.start = options.video == host::VideoChoice::Fullscreen
                             ? host::WindowStart::Fullscreen
                             : host::WindowStart::Windowed;
        settings.scale = options.scale;
        settings.frameLog = frameLog.get();
        auto window = host::WindowHost::open(settings, std::move(script), sound.get());
        if (!window) {
            report(window.error());
            return HostFailed;
        }
        if (!(*window)->notes().empty()) report((*window)->notes());
        for (const std::string& note : peripherals.notes()) report(note);
        pc::VideoCardOptions videoCard{options.monitorWidth, options.monitorHeight};
        if (videoCard.monitorWidth == 0) (*window)->monitorSize(videoCard.monitorWidth, videoCard.monitorHeight);
        status = run(**window, peripherals, options, *programPath, videoCard, endRequested);
        scriptStatus = (*window)->scriptStatus();
        if (host::windowConnectionLost()) {
            report("the connection to the window system broke; the program ended as after a "
                   "confirmed quit");
        }
    }

    // A program that ended by itself may just have sent a text to be read aloud: let it
    // be heard. One that was asked to end leaves in silence.
    peripherals.finish(endRequested ? host::RunEnd::UserStopped : host::RunEnd::ProgramFinished);
    if (!scriptStatus) {
        report(scriptStatus.error());
        return HostFailed;
    }
    if (const host::Status recorded = peripherals.status(); !recorded) {
        report(recorded.error());
        return HostFailed;
    }
    if (frameLog) {
        if (const host::Status logged = frameLog->status(); !logged) {
            report(logged.error());
            return HostFailed;
        }
    }
    return status;
}
