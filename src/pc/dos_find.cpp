#include "pc/dos_impl.h"

namespace pc {

bool dosFindFirst(const char*, std::uint8_t, FindData& found) {
    found.searchId = -1;
    return false;
}
bool dosFindNext(FindData&) { return false; }
void dosFindClose(FindData& found) { found.searchId = -1; }

}  // namespace pc
