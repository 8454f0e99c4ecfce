// Picking a file by name: the files of one kind in one directory become a menu of their
// names, shown through whatever output the user chose, so that a listener can choose as
// easily as a reader.
#pragma once

namespace kavin {

// The files in `directory` (ending with a backslash, or ".\") that match `pattern`
// (a wildcard with an extension), offered by their names without extension; history
// files, whose names begin with '$', are left out. Returns a new string owned by the
// caller (release it with delete[]): `directory` followed by the chosen name, without
// extension. None when nothing matches or memory is short (the user is told either way),
// and when the user cancels.
char* chooseFile(const char* directory, const char* pattern);

// The files in `directory` (as for chooseFile) whose extension is one of `extensions`
// (without the full stop, any case; a null entry ends the list), offered together in one
// menu by their whole names, since one name may stand for files of several kinds. The
// result is `directory` followed by the chosen name with its extension; none as for
// chooseFile.
char* chooseFileOfKinds(const char* directory, const char* const* extensions);

// The directory that the menus of pictures offer their files from: the one where pages
// are saved (`uložení` of the settings), or the program's own directory (".\") while no
// settings are loaded.
const char* saveDirectory();

// The name of the file at `path` without its directory: the name the menus show, and the
// one messages about the file use, since a listener does not want to hear a whole path.
const char* fileNameOf(const char* path);

}  // namespace kavin
