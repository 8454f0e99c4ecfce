// Picking a file by name: the files of one kind in one directory become a menu of their
// names, shown through whatever output the user chose, so that a listener can choose as
// easily as a reader.
#pragma once

namespace kavin {

// The files in `directory` (ending with a backslash, or ".\") that match `pattern`
// (a wildcard with an extension), offered by their names without extension, in the
// order of a Czech reader (compareForReader); history files, whose names begin with '$',
// are left out. Of more than 100 files, the first 100 that the directory gives are
// offered. Returns a new string owned by the
// caller (release it with delete[]): `directory` followed by the chosen name, without
// extension. None when nothing matches or memory is short (the user is told either way),
// and when the user cancels.
char* chooseFile(const char* directory, const char* pattern);

// The files in `directory` (as for chooseFile) whose extension is one of `extensions`
// (without the full stop, any case; a null entry ends the list), offered together in one
// menu by their whole names, since one name may stand for files of several kinds: in
// order of their names, and of the extensions after them. The
// result is `directory` followed by the chosen name with its extension; none as for
// chooseFile.
char* chooseFileOfKinds(const char* directory, const char* const* extensions);

// The file menu that goes through the directories, for files of the kinds `extensions`
// (as for chooseFileOfKinds). It opens in the directory that a file was last chosen in
// (the settings keep it), else in the save directory, and lists, each group in the order
// of their names: the home directory and the save directory (unless it is the one
// listed), the directory above ("[..]"), the directories in this one ("[NAME]") and the
// files. A directory chosen is listed in its turn. The result is the whole path of the
// chosen file with its extension, a new string owned by the caller; none when the user
// cancels.
char* browseForFile(const char* const* extensions);

// The directory that the menus of pictures offer their files from: the one where pages
// are saved (`uložení` of the settings), or the program's own directory (".\") while no
// settings are loaded.
const char* saveDirectory();

// The name of the file at `path` without its directory: the name the menus show, and the
// one messages about the file use, since a listener does not want to hear a whole path.
const char* fileNameOf(const char* path);

}  // namespace kavin
