// Placeholder until the output interface is built.
#include "ui/user_interface.h"

namespace kavin {
UserInterface::UserInterface() : textBuffer{} { valid = true; }
UserInterface& UserInterface::append(const char*) { return *this; }
UserInterface& UserInterface::control(int) { return *this; }
void UserInterface::help(const char*) {}
void UserInterface::beep() {}
void UserInterface::beepLow() {}
UserInterface& UserInterface::appendNumber(std::int16_t) { return *this; }
void speakerTone(int) {}
}  // namespace kavin
