// Placeholder until the speaker is modelled.
#include "pc/speaker.h"

namespace pc {

Speaker::Speaker(PortBus&, std::function<void(double)> tone) : tone_(std::move(tone)) {}
double Speaker::frequency() const { return 0; }

}  // namespace pc
