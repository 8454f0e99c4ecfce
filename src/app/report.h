// Message reporting, the root of every long-lived object, and the application-wide
// references.
//
// Every error and notice reaches the user through one message sink. The layer formats a
// message and hands it to the sink; the program's sink, showMessage, prefixes it with its
// kind, shows it through the current output interface (or on the console while there is
// none) and waits for a key.
#pragma once

#include <cstdint>

namespace kavin {

class Application;
class Settings;
class Display;
class ScreenFont;
class UserInterface;
class PageVoice;
class TemporaryFiles;
class PageWords;

// Root of every long-lived object. A constructor sets `valid` as its last step when it
// obtained everything it needed; one that fails returns normally and leaves it false.
class CheckedObject {
public:
    virtual ~CheckedObject() = default;
    bool valid = false;
};

// Reports out of memory for a null object, destroys an object whose construction failed,
// and says whether the creator must give up on it.
bool constructionFailed(CheckedObject* object);

struct AppGlobalsType {
    Application* application = nullptr;
    Settings* settings = nullptr;
    Display* display = nullptr;
    ScreenFont* screenFont = nullptr;
    UserInterface* output = nullptr;
    // The voice that reads the document aloud in the reading mode, when there is one.
    PageVoice* pageVoice = nullptr;
    // The claims and names of the run's temporary files, kept by the entry point.
    TemporaryFiles* temporaryFiles = nullptr;
    // The words recognised on the document, for its reflow, when they can be had.
    PageWords* pageWords = nullptr;
    char programDir[80] = {};
};
extern AppGlobalsType AppGlobals;

enum class MessageKind : std::uint8_t { Error = 0, Information = 1 };
using MessageSink = void (*)(const char* text, MessageKind kind, std::uint16_t origin);
extern MessageSink messageSink;

// "Operaci nelze uskutečnit, neboť není dostatek paměti."
extern const char* outOfMemoryText;

// All three format printf-style into a 200-byte buffer, cutting a longer message safely,
// and return after the sink has returned.
inline constexpr int MessageBufferSize = 200;
void reportError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void reportInfo(const char* format, ...) __attribute__((format(printf, 1, 2)));
void reportCodedError(std::uint16_t origin, int code, ...);
// The text of an error code; an unlisted code gives "Chyba " and the code, built in one
// static buffer that the next such call overwrites.
const char* errorText(int code);

// The codes that the configuration reader reports. A real number in the wrong format has
// no text of its own and shows as "Chyba 56"; a section header without its closing
// bracket has one, with the file and the line.
namespace errorCode {
inline constexpr int BadInteger = 53;
inline constexpr int BadYesNo = 54;
inline constexpr int BadReal = 56;
inline constexpr int CannotOpen = 61;
inline constexpr int CannotRead = 63;
inline constexpr int CannotWrite = 64;
inline constexpr int CannotClose = 65;
inline constexpr int BadSectionHeader = 66;
}  // namespace errorCode

// The program's sink.
void showMessage(const char* text, MessageKind kind, std::uint16_t origin);

// An error told on the console as the sink tells it before any output exists, but whole,
// however long: for the messages of the start that name a path.
void reportErrorOnConsole(const char* text);

}  // namespace kavin
