// Choosing one file of a kind from one directory: the matching files are offered as a
// menu of bare names through the current output interface, so that the choice works on
// the screen and by speech alike.
#pragma once

namespace kavin {

// The files in `directory` (ending with a backslash, or ".\") that match `pattern`
// (a wildcard with an extension), offered by their names without extension; history
// files, whose names begin with '$', are left out. Returns a new string owned by the
// caller (release it with delete[]): `directory` followed by the chosen name, without
// extension. None when nothing matches (the user is told), when the user cancels, or
// when memory is short.
char* chooseFile(const char* directory, const char* pattern);

}  // namespace kavin
