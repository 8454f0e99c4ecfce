/*
 * Passes once the test binary compiles, links and runs; checks nothing else.
 */
#include <gtest/gtest.h>
TEST(HostPlaceholder, Builds) { SUCCEED(); }
