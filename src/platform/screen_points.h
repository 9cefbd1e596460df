// Points of the desktop as pages measure it (logical points, the screen's size divided by its
// scale) to the device pixels that synthetic input is posted at, screen by screen.
#pragma once

#include <QPoint>
#include <QRect>
#include <vector>

namespace platform {

struct ScreenScale {
    QRect geometry;  // in points; its top-left corner is the screen's corner in device pixels too
    double ratio;    // device pixels per point
};

// The screens of the running application (main thread); none when it has no screens.
std::vector<ScreenScale> current_screen_scales();

// The device pixel of a point: scaled on the screen that holds it (else the nearest one), from
// that screen's corner. Unchanged when there is no screen.
QPoint to_device_pixels(QPoint point, const std::vector<ScreenScale>& screens);

}  // namespace platform
