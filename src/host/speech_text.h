// What a speech engine is given of the program's Kamenický text.
//
// The program ends each spoken piece with ". ", which every engine already takes as the
// end of a sentence. A line break is the end of a line of a menu or a message, which the
// engines would read straight on into the next line; here it becomes the end of a
// sentence too, unless the line already ends with a mark that makes a pause. Control
// characters are spoken as spaces, since a zero byte would end an engine's text early.
// A word whose letters turn from lower to upper case inside it (the spelled names of
// "Š" and "Ř" are written that way) is given in lower case, because the engines split
// such a word in two and read the halves as separate words.
#pragma once

#include <string>
#include <string_view>

namespace host {

// The UTF-8 text that an engine speaks for `kamenicky`, one utterance of joined pieces.
std::string spokenForm(std::string_view kamenicky);

}  // namespace host
