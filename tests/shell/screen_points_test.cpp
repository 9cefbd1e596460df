// Points of the desktop to device pixels: one scaled screen, screens of different scales side by
// side, and points beyond every screen.
#include "platform/screen_points.h"

#include <gtest/gtest.h>

#include "qt_print.h"

TEST(ScreenPoints, EachPointIsScaledOnTheScreenThatHoldsIt) {
    // 1600x1000 pixels at 1, then 2560x1440 pixels at 2 to its right: 1280x720 points from x 1600.
    const std::vector<platform::ScreenScale> mixed = {{{0, 0, 1600, 1000}, 1.0},
                                                      {{1600, 0, 1280, 720}, 2.0}};
    const std::vector<platform::ScreenScale> doubled = {{{0, 0, 800, 500}, 2.0}};
    struct Case {
        const char* what;
        std::vector<platform::ScreenScale> screens;
        QPoint point, pixel;
    };
    const Case cases[] = {
        {"the centre of a 2x screen", doubled, {400, 250}, {800, 500}},
        {"its corner", doubled, {0, 0}, {0, 0}},
        {"its last point", doubled, {799, 499}, {1598, 998}},
        {"on the unscaled screen", mixed, {800, 500}, {800, 500}},
        {"the centre of the scaled one", mixed, {1600 + 640, 360}, {1600 + 1280, 720}},
        {"below the scaled one: the nearest screen", mixed, {2000, 900}, {2400, 1800}},
        {"no screens: as given", {}, {123, 456}, {123, 456}},
        {"far beyond: saturated", doubled, {2000000000, -2000000000}, {INT_MAX, INT_MIN}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::to_device_pixels(c.point, c.screens), c.pixel) << c.what;
}
