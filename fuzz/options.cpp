// The host's command-line options. An input is the arguments after the program's name,
// each ended by a zero byte. Every argument ends up either taken by the host, passed on
// to the program as it is, or refused with a one-line message.
#include <cmath>
#include <string>
#include <vector>

#include "fuzz/harness.h"
#include "host/options.h"
#include "pc/peripherals.h"

KAVIN_FUZZ_TARGET(options) {
    std::vector<std::string> arguments{"kavin"};
    std::string current;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            arguments.push_back(current);
            current.clear();
        } else {
            current += static_cast<char>(data[i]);
        }
    }
    if (!current.empty()) arguments.push_back(current);

    host::HostOptions options;
    const auto outcome = host::parseOptions(arguments, options);
    const std::string& error = outcome.error();
    if (!outcome) {
        // A refusal quotes the argument, line breaks and all; it adds none of its own.
        bool argumentsHoldLineBreaks = false;
        for (const std::string& argument : arguments) {
            argumentsHoldLineBreaks = argumentsHoldLineBreaks || argument.find('\n') != std::string::npos;
        }
        fuzz::check(!error.empty() && (argumentsHoldLineBreaks || error.find('\n') == std::string::npos),
                    "a refusal is one line");
        return;
    }
    if (*outcome == host::ParseOutcome::Help) {
        fuzz::check(!host::optionsHelp().empty(), "there is help to show");
        return;
    }
    if (*outcome == host::ParseOutcome::Version) {
        fuzz::check(!host::versionText().empty(), "there is a version to tell");
        return;
    }
    fuzz::check(options.scale >= 0 && options.scale <= 16, "the scale is 0 to 16");
    fuzz::check(options.memoryMiB >= 1 && options.memoryMiB <= 65536, "the memory is 1 MiB to 64 GiB");
    fuzz::check(pc::isScannerSwitchPosition(options.scannerDotsPerCm), "the resolution is a switch position");
    fuzz::check(std::isfinite(options.scannerLinesPerSecond) && options.scannerLinesPerSecond > 0,
                "the scanner speed is above 0");
    fuzz::check(options.speech != host::SpeechChoice::File || !options.speechPath.empty(),
                "speech to a file names it");
    fuzz::check(!options.programArguments.empty() && options.programArguments[0] == "kavin",
                "the program keeps its name");
    // The program's arguments are the input's, in their order, none of the host's among
    // them unless they came after a lone "--".
    std::size_t next = 1;
    for (std::size_t i = 1; i < options.programArguments.size(); ++i) {
        while (next < arguments.size() && arguments[next] != options.programArguments[i]) ++next;
        fuzz::check(next < arguments.size(), "the program's arguments are the input's, in order");
        ++next;
    }
    const host::SpeechChoice speech = host::effectiveSpeech(options);
    fuzz::check(options.video != host::VideoChoice::Headless || options.speech != host::SpeechChoice::Auto ||
                    speech == host::SpeechChoice::None,
                "a headless run speaks only when told to");
}
