// Placeholder until the controller is modelled.
#include "pc/dma.h"

namespace pc {

DmaController::DmaController(PortBus&, std::function<void(std::uint32_t, std::uint8_t)> writeMemory)
    : writeMemory_(std::move(writeMemory)) {}
bool DmaController::transferToMemory(int, std::uint8_t) { return false; }
bool DmaController::transferComplete(int) const { return true; }

}  // namespace pc
