// Placeholder until the reading mode is built.
#include "document/reading_mode.h"

#include "document/page_view.h"
#include "pc/bios_calls.h"

namespace kavin {

void waitTicks(std::uint32_t ticks) {
    const std::uint32_t start = pc::biosTickCount();
    while (pc::biosTickCount() - start < ticks) {
    }
}

void PageView::readingMode(bool, bool) {}
void PageView::nextLine() {}

}  // namespace kavin
