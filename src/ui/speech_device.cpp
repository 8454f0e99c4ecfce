/*
 * Wraps the DOS calls for the synthesizer and turns their raw results into plain answers. Text
 * goes out through writeSpeech, which endSpokenPiece and speakWholeText build on, while position,
 * rate and voices travel by control calls beside the text. No state is kept between calls: the
 * caller holds the handle and closes it.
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
    const bool whole = writeSpeech(handle, bytes, count) == count;
    endSpokenPiece(handle);
    return whole;
}

bool readSpeechPosition(int handle, SpeechPosition& position) {
    std::uint8_t data[pc::SpeechControlDataSize] = {};
    // A short answer counts as none, and position stays as the caller had it.
    if (pc::dosIoctlRead(handle, data, sizeof data) != static_cast<long>(sizeof data)) return false;
    const auto doubleWord = [&data](std::size_t at) {
        // Low byte first: 2C 01 00 00 gives 44 + 256 = 300. The top byte is widened before its
        // shift, since 80h moved up 24 places does not fit a signed int.
        return static_cast<std::uint32_t>(data[at] | data[at + 1] << 8 | data[at + 2] << 16 |
                                          static_cast<std::uint32_t>(data[at + 3]) << 24);
    };
    position.written = doubleWord(0);
    position.word = doubleWord(4);
    position.wordKnown = position.word != pc::SpeechNoWord;
    position.tellsWords = data[8] != 0;
    position.cut = doubleWord(9);
    position.cutKnown = position.cut != pc::SpeechNoWord;
    return true;
}

bool speechFinished(int handle) { return pc::dosOutputReady(handle); }

namespace {

VoiceAnswer answerOf(long result) {
    if (result >= 0) return VoiceAnswer::Done;
    return result == -pc::DosInvalidData ? VoiceAnswer::Refused : VoiceAnswer::NoVoice;
}

// Room for the names of every voice a synthesizer has for one language.
constexpr std::size_t VoiceListRoom = 16384;

}  // namespace

VoiceAnswer setSpeechRate(int handle, int percent) {
    const std::uint8_t data[3] = {pc::SpeechSetRate, static_cast<std::uint8_t>(percent & 0xFF),
                                  static_cast<std::uint8_t>((percent >> 8) & 0xFF)};
    return answerOf(pc::dosIoctlWrite(handle, data, sizeof data));
}

VoiceAnswer setSpeechVoice(int handle, const char* name) {
    // The length goes with the call, so the name needs no closing null; a null name leaves the
    // command byte alone.
    std::string data(1, static_cast<char>(pc::SpeechSetVoice));
    if (name != nullptr) data += name;
    return answerOf(pc::dosIoctlWrite(handle, data.data(), data.size()));
}

std::vector<std::string> speechVoices(int handle) {
    std::vector<char> block(VoiceListRoom);
    const long filled = pc::dosGenericIoctl(handle, pc::SpeechIoctlCategory, pc::SpeechQueryVoices,
                                            block.data(), block.size());
    std::vector<std::string> names;
    // Names lie end to end and an empty one closes the list: after "Ana" at 0 the next starts at
    // 4. A negative count skips the loop.
    for (long at = 0; at < filled && block[static_cast<std::size_t>(at)] != '\0';) {
        names.emplace_back(block.data() + at);
        at += static_cast<long>(names.back().size()) + 1;
    }
    return names;
}

}  // namespace kavin
