#include <cstdio>

#include "pc/dos_impl.h"
#include "pc/kamenicky.h"
#include "pc/machine.h"

namespace pc {

void consoleWrite(const char* text, std::size_t length) {
    const std::string utf8 = kamenickyToUtf8(std::string_view(text, length));
    std::fwrite(utf8.data(), 1, utf8.size(), stderr);
    std::fflush(stderr);
}

int consoleReadKey() { return machine().bios.readKey() & 0xFF; }

}  // namespace pc
