// The speech synthesizer as the program reaches it: a DOS character device named MLUV that
// takes plain Kamenický text, byte for byte, with no control codes. Every spoken piece ends
// with a full stop and a space, where the synthesizer pauses. What turns the bytes into a
// voice is the device's business; here is only what the program itself decides: the names,
// how it opens the device and what it writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kavin {

// The name under which the speech interface and the speech-file mode open the device.
inline constexpr const char* SpeechDeviceName = "MLUV";
// The start-up probe has always used the lower-case name; DOS device names ignore case.
inline constexpr const char* SpeechProbeName = "mluv";
// Ends every spoken piece.
inline constexpr const char* PieceEnd = ". ";
inline constexpr std::size_t PieceEndLength = 2;

// The probe at start: whether a synthesizer is installed. It opens the device for writing
// in text mode, writes nothing and closes it again at once.
bool speechDevicePresent();

// Opens the device for writing in binary mode, so that a line break goes out as one byte.
// The DOS handle, or -1 when no synthesizer is installed.
int openSpeechDevice();
void closeSpeechDevice(int handle);

// Writes the bytes in one write; how many the device accepted (0 when the write failed).
std::size_t writeSpeech(int handle, const char* bytes, std::size_t count);
// Writes the full stop and space that end a spoken piece.
void endSpokenPiece(int handle);

// The speech-file mode: the whole text in a single write, then the end of a piece. False
// when the device took fewer bytes than the text has.
bool speakWholeText(int handle, const char* bytes, std::size_t count);

// Where the voice is in what was written through a handle, as the device tells it.
struct SpeechPosition {
    std::uint32_t written = 0;  // bytes written through the handle so far
    bool tellsWords = false;    // the voice tells which word it says
    bool wordKnown = false;     // it says one of the bytes written now
    std::uint32_t word = 0;     // the offset of that word's first byte
    bool cutKnown = false;      // a key has cut off some of the bytes written
    std::uint32_t cut = 0;      // the offset of the first byte of the word it cut off
};
// False when the device gives no such account.
bool readSpeechPosition(int handle, SpeechPosition& position);
// The voice has said everything written through the handle (and anything else it had).
bool speechFinished(int handle);

// Beyond the text: how the voice speaks, told through the device's control data. A change
// holds for everything written after it, through every handle.
enum class VoiceAnswer {
    Done,
    NoVoice,  // the device has no voice to change (it passes the bytes on to a file)
    Refused,  // the voice cannot speak so
};
// The rate in percent of the voice's normal rate; SpeechOwnRate for the voice's own.
inline constexpr int SpeechOwnRate = 0;
VoiceAnswer setSpeechRate(int handle, int percent);
// A voice by its name in the voice list; empty for the engine's own voice.
VoiceAnswer setSpeechVoice(int handle, const char* name);
// The names of the voices that speak Czech; none when the device has no such list.
std::vector<std::string> speechVoices(int handle);

}  // namespace kavin
