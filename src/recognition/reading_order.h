// Reading order of the lines of a page laid out in columns.
//
// The recogniser finds lines and blocks on its own. When the page's template says where
// its columns lie, that decides the order instead: each band of the page between lines
// that run across several columns (a headline over the page, an advertisement across its
// foot) is read column after column, each column from top to bottom.
#pragma once

#include <vector>

#include "recognition/page_text.h"

namespace kavin {

// One column of print: the pixel columns it spans, right one just outside it.
struct ColumnSpan {
    int left = 0;
    int right = 0;
};

// Sets each line's column and, for two columns or more, puts the lines in the order of
// the columns. With one column or none the recogniser's own order stays.
void orderByColumns(std::vector<TextLine>& lines, const std::vector<ColumnSpan>& columns);

}  // namespace kavin
