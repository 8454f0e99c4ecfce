// The screen that smoothed drawing must give, worked out for each pixel on its own:
// for a 1-bit page from the winding of every piece of the page's smoothed outline round
// the pixel (PageOutline::levelAt), without the cells that the display draws from; for a
// 4-bit page from the blend's definition: magnified pixel (X, Y) at zoom Z blends the
// four page dots about its centre ((2X + 1) / 2Z, (2Y + 1) / 2Z) with the weights of
// their distances, in units of 1 / 2Z, and shows the rounded level. Outside the page is
// paper.
#pragma once

#include "config/settings.h"
#include "support/reference_rendering.h"

namespace test {

// The screen that a smoothed page's refresh must leave, as referenceScreen(page) is for
// the page in blocks.
Screen smoothedReferenceScreen(const kavin::PageView& page, kavin::Smoothing form);

}  // namespace test
