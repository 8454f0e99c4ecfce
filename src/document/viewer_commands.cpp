// Placeholder until the viewer's keys are built.
#include "document/page_view.h"

namespace kavin {

bool PageView::handleCommand(std::uint16_t) { return false; }

}  // namespace kavin
