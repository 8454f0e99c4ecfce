// Message reporting: the formatting buffer, the error-code table, the program's message
// sink and the check that every creator applies to a new object.
#include "app/report.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "pc/dos.h"
#include "codepage/kamenicky.h"
#include "ui/user_interface.h"

namespace kavin {

AppGlobalsType AppGlobals;

// A constant initialisation: the sink is in place before any code of the program runs,
// so that even a report from a static constructor or from the entry point's first step
// reaches the user.
MessageSink messageSink = showMessage;

const char* outOfMemoryText = "Operaci nelze uskutečnit, neboť není dostatek paměti."_kam;

namespace {

struct CodedText {
    int code;
    const char* text;
};

constexpr CodedText ErrorTexts[] = {
    {51, "Chyba formátu čísla %s v sekci %s!"_kam},
    {52, "V sekci %s musí být buď ano nebo ne, nikoli %s!"_kam},
    {53, "%s není platná hodnota návěští %s."_kam},
    {54, "V sekci %s musí být buď ano nebo ne, nikoli %s!"_kam},
    {55, "%s není platná hodnota návěští %s."_kam},
    {61, "Chyba při otevírání souboru %s."_kam},
    {62, "Chyba formátu souboru %s."_kam},
    {63, "Chyba při čtení ze souboru %s."_kam},
    {64, "Chyba při psaní do souboru %s."_kam},
    {65, "Chyba při zavírání souboru %s."_kam},
    {errorCode::BadSectionHeader,
     "Chyba formátu souboru %s: na řádku %u chybí ] za názvem sekce."_kam},
};

constexpr std::size_t UnlistedCodeTextSize = 20;

const char* ErrorPrefix = "CHYBA : "_kam;
const char* InformationPrefix = "INFORMACE : "_kam;
const char* PressAnyKey = "Stiskněte cokoliv."_kam;

// vsnprintf never writes past the buffer: a longer message is cut at its 199th byte.
// Every text is in a single-byte code page, so the cut never splits a character.
void formatAndSend(MessageKind kind, std::uint16_t origin, const char* format, va_list arguments) {
    char buffer[MessageBufferSize];
    std::vsnprintf(buffer, sizeof buffer, format, arguments);
    if (messageSink != nullptr) messageSink(buffer, kind, origin);
}

void writeToConsole(const char* text) { pc::consoleWrite(text, std::strlen(text)); }

// A message on the console: like every other message, it asks for a key and waits for
// one, so that a user in front of a screen that waits knows why. The console writes
// through at once, so each line is out before the wait; the line break after the key
// leaves the next output a line of its own.
void tellOnConsole(const char* prefix, const char* text) {
    writeToConsole("\n");
    writeToConsole(prefix);
    writeToConsole(text);
    writeToConsole("\n");
    writeToConsole(PressAnyKey);
    pc::consoleReadKey();
    writeToConsole("\n");
}

}  // namespace

bool constructionFailed(CheckedObject* object) {
    if (object == nullptr) {
        reportError("%s", outOfMemoryText);
        return true;
    }
    if (object->valid) return false;
    // The constructor has already said why it gave up.
    delete object;
    return true;
}

void reportError(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    formatAndSend(MessageKind::Error, 0, format, arguments);
    va_end(arguments);
}

void reportInfo(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    formatAndSend(MessageKind::Information, 0, format, arguments);
    va_end(arguments);
}

void reportCodedError(std::uint16_t origin, int code, ...) {
    va_list arguments;
    va_start(arguments, code);
    formatAndSend(MessageKind::Error, origin, errorText(code), arguments);
    va_end(arguments);
}

const char* errorText(int code) {
    for (const CodedText& entry : ErrorTexts) {
        if (entry.code == code) return entry.text;
    }
    static char unlisted[UnlistedCodeTextSize];
    std::snprintf(unlisted, sizeof unlisted, "Chyba %d", code);
    return unlisted;
}

void reportErrorOnConsole(const char* text) { tellOnConsole(ErrorPrefix, text); }

void showMessage(const char* text, MessageKind kind, std::uint16_t /*origin*/) {
    const char* prefix = kind == MessageKind::Error ? ErrorPrefix : InformationPrefix;
    if (AppGlobals.output != nullptr) {
        AppGlobals.output->control(0).append(prefix).append(text).append("\n").append(PressAnyKey);
        AppGlobals.output->control(2);
        return;
    }
    tellOnConsole(prefix, text);
}

}  // namespace kavin
