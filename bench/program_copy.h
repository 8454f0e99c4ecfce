// A copy of the built program directory for a benchmark that runs the whole program: its
// files (the executable left out) in a fresh temporary directory, with kavin.cfg as
// shipped but past the first run, so that no notice about the manual waits for a key.
#pragma once

#include <filesystem>
#include <string>

#include "support/temporary_directory.h"

namespace bench {

inline void copyProgramDirectory(const test::TemporaryDirectory& directory) {
    for (const auto& entry : std::filesystem::directory_iterator(KAVIN_PROGRAM_DIR)) {
        if (entry.is_regular_file() && entry.path().filename() != "kavin") {
            std::filesystem::copy_file(entry.path(), directory.hostPath(entry.path().filename().string()));
        }
    }
    // "manuál=ano" becomes "manuál=ne" (á is A0h in the code page).
    std::string settings = directory.read("kavin.cfg");
    const std::string firstRun = "manu\xA0l=ano";
    if (const std::size_t at = settings.find(firstRun); at != std::string::npos) {
        settings.replace(at, firstRun.size(), "manu\xA0l=ne");
    }
    directory.write("kavin.cfg", settings);
}

}  // namespace bench
