// The files that the program keeps only for a while: the history files of a run, and the
// new file that a document, its text or kavin.cfg is written into before it replaces the
// old one. Copies of the program that run at the same time in one directory must never
// write, read or delete each other's, and what a run that was killed left behind must not
// pile up. So each run claims every directory it keeps such files in and gets a number
// there, 1 for the first copy, and names its files by it; and when it claims a directory,
// it removes the program's own files of that kind whose numbers no running copy holds.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pc/dos.h"

namespace kavin {

class TemporaryFiles {
public:
    TemporaryFiles() = default;
    // Gives up every claim of the run.
    ~TemporaryFiles();
    TemporaryFiles(const TemporaryFiles&) = delete;
    TemporaryFiles& operator=(const TemporaryFiles&) = delete;

    // This run's number in `directory` (a path that ends in a separator, or empty for the
    // current directory), claimed at the first question; 0 when the directory cannot be
    // claimed, and the program's names are then used as they come.
    unsigned numberIn(const std::string& directory);
    // Keeps the other copies off `directory` while this run changes a file that they share
    // (kavin.cfg); false when they cannot be kept off, and the change goes ahead anyway.
    bool hold(const std::string& directory);
    void release(const std::string& directory);

private:
    struct Claim {
        std::string directory;
        int handle = -1;
        unsigned number = 0;
    };
    const Claim* claimOf(const std::string& directory);
    void removeLeftovers(const Claim& claim);

    std::vector<Claim> claims_;
};

// The run's registry, which the entry point keeps in AppGlobals; a part that runs without
// one (on its own, in a test) is given `local`, which holds its claims while it lasts.
TemporaryFiles& temporaryFiles(std::optional<TemporaryFiles>& local);

// The directory part of a path: up to and with its last separator, or empty.
std::string directoryPartOf(const std::string& path);

// The part before the number in the names of the history files of a run: "$TMP" for the
// first copy in its directory, and so "$TMP1", "$TMP2" as always; "$2TMP" and so on for
// the copies that run beside it.
std::string historyPrefix(unsigned number);

// The run's number in a temporary of the program named `name` (in any case); 0 for any
// other name. A history file "$TMP1.KVD" or "$3TMP1.KVD", a new document "$KVD3.TMP", a
// new kavin.cfg "$3kavin.cfg" (or without a number, as older versions named it).
unsigned temporaryOwner(const std::string& name);

// How the new file that replaces `path` is named: "$KVD" and the number and ".TMP", or
// "$" and the number before the name of `path`.
enum class ReplacementName { Document, BesideTheName };

// Creates the new file in the directory of `path` that will replace it, under this run's
// name for it, never opening a file or a link that is already there. Returns its handle
// with `temporary` set to its name, or -1 (with `temporary` naming the file tried).
int createReplacement(const std::string& path, ReplacementName naming, pc::Translation translation,
                      std::string& temporary);

}  // namespace kavin
