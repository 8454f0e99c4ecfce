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
#include <vector>

namespace host {

// The UTF-8 text that an engine speaks for `kamenicky`, one utterance of joined pieces.
// With `sources`, also where each character of it comes from: the index in `kamenicky`
// of its byte (a line break's ". " both come from the break), so that an engine that
// tells which character it is at can be traced back to the program's bytes.
std::string spokenForm(std::string_view kamenicky, std::vector<std::size_t>* sources = nullptr);

}  // namespace host
