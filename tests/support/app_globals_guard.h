// Keeps the application-wide references as a test found them: a test sets what it needs
// (settings, display, output, program directory) after making a guard, and the guard puts
// everything back when the test ends, so no test leaves a dangling reference to the next.
#pragma once

#include "app/report.h"

namespace test {

class AppGlobalsGuard {
public:
    AppGlobalsGuard() : saved_(kavin::AppGlobals) {}
    ~AppGlobalsGuard() { kavin::AppGlobals = saved_; }
    AppGlobalsGuard(const AppGlobalsGuard&) = delete;
    AppGlobalsGuard& operator=(const AppGlobalsGuard&) = delete;

private:
    kavin::AppGlobalsType saved_;
};

}  // namespace test
