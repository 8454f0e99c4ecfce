// Placeholder until message reporting is built.
#include "app/report.h"

namespace kavin {
AppGlobalsType AppGlobals;
MessageSink messageSink = nullptr;
const char* outOfMemoryText = "";
bool constructionFailed(CheckedObject* object) {
    if (object == nullptr) return true;
    if (object->valid) return false;
    delete object;
    return true;
}
void reportError(const char*, ...) {}
void reportInfo(const char*, ...) {}
void reportCodedError(std::uint16_t, int, ...) {}
const char* errorText(int) { return ""; }
void showMessage(const char*, MessageKind, std::uint16_t) {}
}  // namespace kavin
