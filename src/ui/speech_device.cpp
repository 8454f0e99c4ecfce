/*
 * Keeps no state between calls: the handle from openSpeechDevice carries each write and position
 * query until closeSpeechDevice, and the start-up probe opens and closes a handle of its own.
 */
#include "ui/speech_device.h"

#include "pc/dos.h"

namespace kavin {

bool speechDevicePresent() {
    const int handle = pc::dosOpen(SpeechProbeName, pc::OpenAccess::Write, pc::Translation::Text);
    if (handle < 0) return false;
    pc::dosClose(handle);
    return true;
}

int openSpeechDevice() {
    return pc::dosOpen(SpeechDeviceName, pc::OpenAccess::Write, pc::Translation::Binary);
}

void closeSpeechDevice(int handle) {
    if (handle >= 0) pc::dosClose(handle);
}

std::size_t writeSpeech(int handle, const char* bytes, std::size_t count) {
    const long accepted = pc::dosWrite(handle, bytes, count);
    return accepted < 0 ? 0 : static_cast<std::size_t>(accepted);
}

void endSpokenPiece(int handle) { writeSpeech(handle, PieceEnd, PieceEndLength); }

bool speakWholeText(int handle, const char* bytes, std::size_t count) {
    // Judged before the piece end goes out, so those two bytes do not count; the end is written
    // even after a short write.
    const bool whole = writeSpeech(handle, bytes, count) == count;
    endSpokenPiece(handle);
    return whole;
}

bool readSpeechPosition(int handle, SpeechPosition& position) {
    std::uint8_t data[pc::SpeechControlDataSize] = {};
    if (pc::dosIoctlRead(handle, data, sizeof data) != static_cast<long>(sizeof data)) return false;
    const auto doubleWord = [&data](std::size_t at) {
        // Low byte first: 34h 12h 0 0 gives 1234h. The top byte is widened to unsigned before its
        // shift, which could otherwise reach the sign bit of an int.
        return static_cast<std::uint32_t>(data[at] | data[at + 1] << 8 | data[at + 2] << 16 |
                                          static_cast<std::uint32_t>(data[at + 3]) << 24);
    };
    position.written = doubleWord(0);
    position.word = doubleWord(4);
    position.wordKnown = position.word != pc::SpeechNoWord;
    position.tellsWords = data[8] != 0;
    return true;
}

bool speechFinished(int handle) { return pc::dosOutputReady(handle); }

}  // namespace kavin
