#include "platform/screen_points.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>
#include <limits>

namespace platform {
namespace {

// Squared distance from a point to a rectangle; 0 inside it.
double distance_to(const QRect& r, QPoint p) {
    const double dx = p.x() < r.left()    ? r.left() - p.x()
                      : p.x() > r.right() ? p.x() - r.right()
                                          : 0;
    const double dy = p.y() < r.top()      ? r.top() - p.y()
                      : p.y() > r.bottom() ? p.y() - r.bottom()
                                           : 0;
    return dx * dx + dy * dy;
}

int clamp_to_int(double v) {
    if (!(v > std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    if (!(v < std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    return static_cast<int>(std::lround(v));
}

}  // namespace

std::vector<ScreenScale> current_screen_scales() {
    std::vector<ScreenScale> out;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return out;
    for (const QScreen* screen : QGuiApplication::screens())
        out.push_back({screen->geometry(), screen->devicePixelRatio()});
    return out;
}

QPoint to_device_pixels(QPoint point, const std::vector<ScreenScale>& screens) {
    const ScreenScale* best = nullptr;
    double best_distance = std::numeric_limits<double>::infinity();
    for (const ScreenScale& s : screens) {
        const double d = distance_to(s.geometry, point);
        if (d < best_distance) {
            best = &s;
            best_distance = d;
        }
    }
    if (!best || !(best->ratio > 0)) return point;
    const QPoint corner = best->geometry.topLeft();
    return {clamp_to_int(corner.x() + (double(point.x()) - corner.x()) * best->ratio),
            clamp_to_int(corner.y() + (double(point.y()) - corner.y()) * best->ratio)};
}

}  // namespace platform
