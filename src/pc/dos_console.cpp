// The console: the standard error stream, as DOS's handle 2, and one keystroke read
// without echo. The video BIOS's teletype also puts the text on the emulated screen,
// whichever of its modes the adapter shows.
#include <cstdio>

#include "pc/dos_impl.h"
#include "codepage/kamenicky.h"

namespace pc {

void consoleWrite(const char* text, std::size_t length) {
    Dos::Impl& dos = dosImpl();
    dos.environment.activity();
    const std::string utf8 = codepage::kamenickyToUtf8(std::string_view(text, length));
    std::fwrite(utf8.data(), 1, utf8.size(), stderr);
    std::fflush(stderr);
    dos.environment.showOnScreen(text, length);
}

int consoleReadKey() { return dosImpl().environment.readKey() & 0xFF; }

}  // namespace pc
