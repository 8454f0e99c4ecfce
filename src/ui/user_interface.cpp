// The output-interface base: collecting text, help with the free memory, and the two
// beeps of the PC speaker.
#include "ui/user_interface.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "pc/io.h"
#include "codepage/kamenicky.h"
#include "pc/memory_calls.h"

namespace kavin {

namespace {

// The speaker: channel 2 of the interval timer, and the gate and data bits of port 61h.
constexpr std::uint16_t TimerChannel2Port = 0x42;
constexpr std::uint16_t SpeakerControlPort = 0x61;
constexpr std::uint8_t SpeakerGateAndData = 0x03;  // bit 0 gates the timer, bit 1 drives the speaker
constexpr long TonePasses = 50000;

constexpr int MaxTextLength = UserInterface::TextBufferSize - 1;

}  // namespace

UserInterface::UserInterface() : textBuffer{} { valid = true; }

UserInterface& UserInterface::append(const char* text) {
    const std::size_t length = std::strlen(textBuffer);
    const std::size_t room = MaxTextLength - length;
    const std::size_t count = std::min(std::strlen(text), room);
    std::memcpy(textBuffer + length, text, count);
    textBuffer[length + count] = '\0';
    return *this;
}

int UserInterface::titledMenu(const char* title, const char* const* items, int initial) {
    // Gone however the menu ends, also when a request to end the program passes through.
    struct Untitle {
        const char*& title;
        ~Untitle() { title = nullptr; }
    } untitle{menuTitle_};
    menuTitle_ = title;
    return menu(items, initial);
}

const char* UserInterface::takeMenuTitle() { return std::exchange(menuTitle_, nullptr); }

UserInterface& UserInterface::control(int operation) {
    switch (operation) {
        case 0:
            textBuffer[0] = '\0';
            break;
        case 1:
        case 2:
            present(operation);
            break;
        default:
            break;
    }
    return *this;
}

UserInterface& UserInterface::appendNumber(std::int16_t number) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%d", number);
    return append(digits);
}

void UserInterface::help(const char* text) {
    char freeBytes[24];
    std::snprintf(freeBytes, sizeof freeBytes, "%zu", pc::farFreeBytes());
    control(0);
    append("Nápověda :\n"_kam).append(text).append("\n\n Volná paměť : "_kam).append(freeBytes);
    control(2);
}

void UserInterface::beep() { speakerTone(1); }

void UserInterface::beepLow() { speakerTone(2); }

void speakerTone(int n) {
    pc::disableInterrupts();
    // The divisor is (8n + 16) * 256: its low byte is 0, its high byte 8n + 16.
    pc::outByte(TimerChannel2Port, 0);
    pc::outByte(TimerChannel2Port, static_cast<std::uint8_t>(8 * n + 16));
    pc::outByte(SpeakerControlPort, pc::inByte(SpeakerControlPort) | SpeakerGateAndData);
    // The tone lasts as long as this loop runs; each pass stores to a volatile, so that
    // the compiler keeps the loop between switching the speaker on and off.
    [[maybe_unused]] volatile long lastPass = 0;
    for (long pass = 0; pass < TonePasses; ++pass) lastPass = pass;
    pc::outByte(SpeakerControlPort,
                pc::inByte(SpeakerControlPort) & static_cast<std::uint8_t>(~SpeakerGateAndData));
    pc::enableInterrupts();
}

int UserInterface::menuWithSpokenItems(const char* const* items, const char* const*, int initial) {
    return menu(items, initial);
}

}  // namespace kavin
