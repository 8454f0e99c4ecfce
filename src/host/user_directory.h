// The program directory of an installed kavin. Built in a tree of its own, kavin lives in
// one directory with its data and writes there. Installed for everyone, the executable
// sits in PREFIX/bin and its read-only data in PREFIX/share/kavin, and every user gets a
// program directory of their own under $XDG_DATA_HOME/kavin: links to the shared files
// and a copy of the shipped kavin.cfg, beside which the settings, saved documents and
// history files are written. The program is told that it lives there and never learns
// the difference.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "host/result.h"

namespace host {

// The directory PREFIX/share/kavin when `executable` is PREFIX/bin/kavin of an installed
// tree (its directory is called bin and the shared data with kavin.cfg is there); none
// for an executable that keeps its data beside itself.
std::optional<std::filesystem::path> installedDataDirectory(
    const std::filesystem::path& executable);

// What decides where a user's files go, as the process found it.
struct UserEnvironment {
    std::string home;         // $HOME, or the home directory of the user's account
    std::string xdgDataHome;  // $XDG_DATA_HOME, possibly empty
};
UserEnvironment currentUserEnvironment();

// $XDG_DATA_HOME/kavin, or ~/.local/share/kavin when that variable is unset, empty or
// not an absolute path (the base directory rules ignore relative ones). Empty when there
// is no home directory to go by.
std::filesystem::path userProgramDirectory(const UserEnvironment& environment);

// Makes `user` (private to the user) and brings it up to date with `shared`: a link to
// every shared file that the user has no file of that name for, and at the first start
// a copy of kavin.cfg, which is the user's own from then on. Links left dangling by an
// older installation are renewed or removed. Fails with a message when the directory
// cannot be made or filled.
Status prepareUserDirectory(const std::filesystem::path& shared, const std::filesystem::path& user);

// The program file that the emulated PC is given: `executable` itself, or for an
// installed kavin a file of the user's program directory, made ready first. Fails with a
// message when the user's directory cannot be had.
Result<std::string> programPathFor(const std::filesystem::path& executable,
                                   const UserEnvironment& environment);

}  // namespace host
