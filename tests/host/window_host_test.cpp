#include "host/window_host.h"

#include <gtest/gtest.h>

namespace {

TEST(WindowScale, TheWholePictureFitsTheScreenWithItsTitleBar) {
    struct Case {
        int requested;
        int usableWidth;
        int usableHeight;
        int scale;
    };
    const Case cases[] = {
        {0, 1280, 1024, 2},   // the largest that fits
        {0, 3840, 2160, 4},   // the height decides
        {1, 1280, 1024, 1},   // a scale that fits is kept
        {3, 1280, 1024, 2},   // one that does not is brought down
        {16, 1920, 1080, 2},
        {4, 640, 480, 1},     // never below one: the picture is shrunk to the window then
        {0, 320, 200, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(host::scaleThatFits(c.requested, c.usableWidth, c.usableHeight), c.scale)
            << c.requested << " on " << c.usableWidth << " x " << c.usableHeight;
    }
}

TEST(WindowScale, ALargerScreenModeFitsByItsOwnSize) {
    EXPECT_EQ(host::scaleThatFits(0, 3840, 2160, 1280, 1024), 2);
    EXPECT_EQ(host::scaleThatFits(0, 1920, 1080, 1280, 1024), 1);
    // A mode as large as the monitor does not fit a window with its title bar even at
    // one: the scale is still 1, and the window shrinks the picture to fit.
    EXPECT_EQ(host::scaleThatFits(3, 1920, 1080, 1920, 1080), 1);
}

}  // namespace
