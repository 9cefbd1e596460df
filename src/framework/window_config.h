// Window-configuration records: the keys a window entry or a page's window options may carry.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QPointF>
#include <QString>
#include <cmath>
#include <optional>

#include "framework/result.h"

namespace fw {

// Window sizes and positions in logical points: numbers a window can take (the widget toolkit's
// own limit), checked before any conversion to whole numbers.
constexpr double kMaxWindowExtent = 16777215;
inline bool in_window_range(double v) {
    return std::isfinite(v) && std::fabs(v) <= kMaxWindowExtent;
}

struct WindowConfig {
    QString label = QStringLiteral("main");
    bool create = true;
    QString url = QStringLiteral("index.html");
    QString title;
    std::optional<double> width, height, min_width, min_height, max_width, max_height, x, y;
    bool center = false;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool fullscreen = false;
    bool maximized = false;
    bool visible = true;
    bool focus = true;
    bool focusable = true;
    bool decorations = true;
    bool transparent = false;
    bool shadow = true;
    bool always_on_top = false;
    bool always_on_bottom = false;
    bool skip_taskbar = false;
    bool visible_on_all_workspaces = false;
    bool content_protected = false;
    QString theme;  // "", "light" or "dark"
    QString title_bar_style = QStringLiteral("visible");
    bool hidden_title = false;
    std::optional<QPointF> traffic_light_position;
    bool background_throttling_disabled = false;
    QString parent;
    std::optional<QByteArray> data_store_identifier;  // 16 raw bytes
    QString background_color;
    // Keys only the shell may set; a page's options never reach them (see from_page_json).
    QString user_agent, proxy_url, data_directory, additional_browser_args;
    std::optional<bool> devtools;

    // Reads a record whose keys are camelCase or kebab-case. Unknown keys are ignored;
    // a known key with a value of the wrong type is an error.
    static Result<WindowConfig> from_json(const QJsonObject& obj);
    // The same for window options that come from a page: the keys that only the shell
    // may set (proxy, data directory, browser arguments, user agent, devtools, data store)
    // are dropped before reading.
    static Result<WindowConfig> from_page_json(QJsonObject obj);
};

}  // namespace fw
