// The words that recognition read on a page, for the reflow to part its words where
// recognition did. The application installs the reader of pages in
// AppGlobals.pageWords; without one, or before a page has been read, the reflow parts
// words by the widths of the gaps alone.
#pragma once

#include "document/reflow_words.h"

namespace kavin {

class PageView;

class PageWords {
public:
    virtual ~PageWords() = default;
    // The words of `page` line by line in reading order, as boxes of its pixels; false
    // while they are not known.
    virtual bool recognisedWords(const PageView& page, RecognisedLines& lines) = 0;
};

}  // namespace kavin
