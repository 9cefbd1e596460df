// The framework's own commands (window, web view, event, application, opener groups), each
// checked against the capability table for the calling window first.
#include "framework/framework_commands.h"

#include <QApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QRegularExpression>
#include <QScreen>
#include <QWindow>
#include <map>

#include "framework/application.h"
#include "framework/args.h"
#include "framework/opener.h"
#include "framework/web_window.h"

namespace fw {
namespace {

using Handler = std::function<void(Application&, InvokeMessage&)>;

QJsonObject point_json(QPointF p) {
    return {{"x", qRound(p.x())}, {"y", qRound(p.y())}};
}
QJsonObject size_json(QSizeF s) {
    return {{"width", qRound(s.width())}, {"height", qRound(s.height())}};
}

QJsonValue monitor_json(const QScreen* s) {
    if (!s) return QJsonValue();
    const double dpr = s->devicePixelRatio();
    const QRect g = s->geometry(), a = s->availableGeometry();
    return QJsonObject{{"name", s->name()},
                       {"position", point_json(g.topLeft() * dpr)},
                       {"size", size_json(g.size() * dpr)},
                       {"scaleFactor", dpr},
                       {"workArea", QJsonObject{{"position", point_json(a.topLeft() * dpr)},
                                                {"size", size_json(a.size() * dpr)}}}};
}

// A size or position from the page: {type: "Logical"|"Physical", width/height or x/y}, in
// logical points afterwards; nothing when a number lies beyond what a window can be.
std::optional<QPointF> logical_pair(const QJsonValue& v, const char* a, const char* b, double dpr) {
    const QJsonObject o = v.toObject();
    QPointF p(o.value(QLatin1String(a)).toDouble(), o.value(QLatin1String(b)).toDouble());
    if (o.value(u"type").toString() == u"Physical") p /= dpr;
    if (!in_window_range(p.x()) || !in_window_range(p.y())) return std::nullopt;
    return p;
}

bool valid_event_name(const QString& name) {
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9\\-/:_]+$"));
    return re.match(name).hasMatch();
}

Qt::Edges edges_for(const QString& d) {
    static const std::map<QString, Qt::Edges> kEdges = {
        {"North", Qt::TopEdge},
        {"South", Qt::BottomEdge},
        {"East", Qt::RightEdge},
        {"West", Qt::LeftEdge},
        {"NorthEast", Qt::TopEdge | Qt::RightEdge},
        {"NorthWest", Qt::TopEdge | Qt::LeftEdge},
        {"SouthEast", Qt::BottomEdge | Qt::RightEdge},
        {"SouthWest", Qt::BottomEdge | Qt::LeftEdge},
    };
    auto it = kEdges.find(d);
    return it == kEdges.end() ? Qt::Edges() : it->second;
}

// ---- window group: every command names its target by `label` (the caller when absent) ----
using WindowFn = std::function<Result<QJsonValue>(WebWindow&, const QJsonValue& value)>;

Result<QJsonValue> done() {
    return QJsonValue();
}

const std::map<QString, WindowFn>& window_commands() {
    static const std::map<QString, WindowFn> kCommands = {
        {"scale_factor",
         [](WebWindow& w, const QJsonValue&) -> Result<QJsonValue> {
             return w.devicePixelRatioF();
         }},
        {"inner_position",
         [](WebWindow& w, const QJsonValue&) -> Result<QJsonValue> {
             return point_json(w.mapToGlobal(QPoint(0, 0)) * w.devicePixelRatioF());
         }},
        {"outer_position",
         [](WebWindow& w, const QJsonValue&) -> Result<QJsonValue> {
             return point_json(w.frameGeometry().topLeft() * w.devicePixelRatioF());
         }},
        {"inner_size",
         [](WebWindow& w, const QJsonValue&) -> Result<QJsonValue> {
             return size_json(w.size() * w.devicePixelRatioF());
         }},
        {"outer_size",
         [](WebWindow& w, const QJsonValue&) -> Result<QJsonValue> {
             return size_json(w.frameGeometry().size() * w.devicePixelRatioF());
         }},
        {"is_fullscreen",
         [](WebWindow& w, const QJsonValue&) -> Result<QJsonValue> { return w.isFullScreen(); }},
        {"is_minimized",
         [](WebWindow& w, const QJsonValue&) -> Result<QJsonValue> { return w.isMinimized(); }},
        {"is_maximized",
         [](WebWindow& w, const QJsonValue&) -> Result<QJsonValue> { return w.isMaximized(); }},
        {"is_focused",
         [](WebWindow& w, const QJsonValue&) -> Result<QJsonValue> { return w.isActiveWindow(); }},
        {"is_decorated",
         [](WebWindow& w, const QJsonValue&) -> Result<QJsonValue> {
             return !(w.windowFlags() & Qt::FramelessWindowHint);
         }},
        {"is_resizable",
         [](WebWindow& w, const QJsonValue&) -> Result<QJsonValue> {
             return w.config().resizable;
         }},
        {"is_maximizable",
         [](WebWindow& w, const QJsonValue&) -> Result<QJsonValue> {
             return w.config().maximizable;
         }},
        {"is_minimizable",
         [](WebWindow& w, const QJsonValue&) -> Result<QJsonValue> {
             return w.config().minimizable;
         }},
        {"is_closable",
         [](WebWindow& w, const QJsonValue&) -> Result<QJsonValue> { return w.config().closable; }},
        {"is_visible",
         [](WebWindow& w, const QJsonValue&) -> Result<QJsonValue> { return w.isVisible(); }},
        {"is_enabled",
         [](WebWindow& w, const QJsonValue&) -> Result<QJsonValue> { return w.isEnabled(); }},
        {"is_always_on_top",
         [](WebWindow& w, const QJsonValue&) -> Result<QJsonValue> {
             return bool(w.windowFlags() & Qt::WindowStaysOnTopHint);
         }},
        {"title",
         [](WebWindow& w, const QJsonValue&) -> Result<QJsonValue> { return w.windowTitle(); }},
        {"theme",
         [](WebWindow& w, const QJsonValue&) -> Result<QJsonValue> {
             return w.theme_name().isEmpty() ? QStringLiteral("light") : w.theme_name();
         }},
        {"current_monitor",
         [](WebWindow& w, const QJsonValue&) -> Result<QJsonValue> {
             return monitor_json(w.screen());
         }},
        {"primary_monitor",
         [](WebWindow&, const QJsonValue&) -> Result<QJsonValue> {
             return monitor_json(QGuiApplication::primaryScreen());
         }},
        {"available_monitors",
         [](WebWindow&, const QJsonValue&) -> Result<QJsonValue> {
             QJsonArray out;
             for (const QScreen* s : QGuiApplication::screens()) out.append(monitor_json(s));
             return out;
         }},
        {"monitor_from_point",
         [](WebWindow& w, const QJsonValue& v) -> Result<QJsonValue> {
             const auto p = logical_pair(v, "x", "y", w.devicePixelRatioF());
             if (!p) return err(QStringLiteral("invalid point"));
             return monitor_json(QGuiApplication::screenAt(p->toPoint()));
         }},
        {"cursor_position",
         [](WebWindow& w, const QJsonValue&) -> Result<QJsonValue> {
             return point_json(QCursor::pos() * w.devicePixelRatioF());
         }},
        {"close",
         [](WebWindow& w, const QJsonValue& v) -> Result<QJsonValue> {
             if (v.toObject().value(u"force").toBool())
                 w.force_close();
             else
                 w.close();
             return done();
         }},
        {"destroy",
         [](WebWindow& w, const QJsonValue&) -> Result<QJsonValue> {
             w.force_close();
             return done();
         }},
        {"show",
         [](WebWindow& w, const QJsonValue&) -> Result<QJsonValue> {
             w.show();
             return done();
         }},
        {"hide",
         [](WebWindow& w, const QJsonValue&) -> Result<QJsonValue> {
             w.hide();
             return done();
         }},
        {"set_focus",
         [](WebWindow& w, const QJsonValue&) -> Result<QJsonValue> {
             w.focus();
             return done();
         }},
        {"minimize",
         [](WebWindow& w, const QJsonValue&) -> Result<QJsonValue> {
             w.showMinimized();
             return done();
         }},
        {"unminimize",
         [](WebWindow& w, const QJsonValue&) -> Result<QJsonValue> {
             w.unminimize();
             return done();
         }},
        {"maximize",
         [](WebWindow& w, const QJsonValue&) -> Result<QJsonValue> {
             w.showMaximized();
             return done();
         }},
        {"unmaximize",
         [](WebWindow& w, const QJsonValue&) -> Result<QJsonValue> {
             if (w.isMaximized()) w.showNormal();
             return done();
         }},
        {"toggle_maximize",
         [](WebWindow& w, const QJsonValue&) -> Result<QJsonValue> {
             w.isMaximized() ? w.showNormal() : w.showMaximized();
             return done();
         }},
        {"internal_toggle_maximize",
         [](WebWindow& w, const QJsonValue&) -> Result<QJsonValue> {
             if (w.config().maximizable) w.isMaximized() ? w.showNormal() : w.showMaximized();
             return done();
         }},
        {"set_fullscreen",
         [](WebWindow& w, const QJsonValue& v) -> Result<QJsonValue> {
             if (!v.isBool())
                 return err(QStringLiteral(
                     "invalid args `value` for command `set_fullscreen`: expected a boolean"));
             v.toBool() ? w.showFullScreen() : w.showNormal();
             return done();
         }},
        {"set_title",
         [](WebWindow& w, const QJsonValue& v) -> Result<QJsonValue> {
             if (!v.isString())
                 return err(QStringLiteral(
                     "invalid args `value` for command `set_title`: expected a string"));
             w.setWindowTitle(v.toString());
             return done();
         }},
        {"set_size",
         [](WebWindow& w, const QJsonValue& v) -> Result<QJsonValue> {
             const auto s = logical_pair(v, "width", "height", w.devicePixelRatioF());
             if (!s || s->x() <= 0 || s->y() <= 0)
                 return err(QStringLiteral("invalid window size"));
             w.set_logical_size(s->x(), s->y());
             return done();
         }},
        {"set_min_size",
         [](WebWindow& w, const QJsonValue& v) -> Result<QJsonValue> {
             if (v.isNull() || v.isUndefined()) {
                 w.setMinimumSize(0, 0);
                 return done();
             }
             const auto s = logical_pair(v, "width", "height", w.devicePixelRatioF());
             if (!s || s->x() < 0 || s->y() < 0) return err(QStringLiteral("invalid window size"));
             w.setMinimumSize(int(s->x()), int(s->y()));
             return done();
         }},
        {"set_position",
         [](WebWindow& w, const QJsonValue& v) -> Result<QJsonValue> {
             const auto p = logical_pair(v, "x", "y", w.devicePixelRatioF());
             if (!p) return err(QStringLiteral("invalid window position"));
             w.move(p->toPoint());
             return done();
         }},
        {"center",
         [](WebWindow& w, const QJsonValue&) -> Result<QJsonValue> {
             w.center_on_screen();
             return done();
         }},
        {"set_always_on_top",
         [](WebWindow& w, const QJsonValue& v) -> Result<QJsonValue> {
             w.set_always_on_top(v.toBool());
             return done();
         }},
        {"set_theme",
         [](WebWindow& w, const QJsonValue& v) -> Result<QJsonValue> {
             w.set_theme_name(v.isString() ? v.toString() : QString());
             return done();
         }},
        {"request_user_attention",
         [](WebWindow& w, const QJsonValue& v) -> Result<QJsonValue> {
             if (!v.isNull() && !v.isUndefined()) QApplication::alert(&w);
             return done();
         }},
        {"start_dragging",
         [](WebWindow& w, const QJsonValue&) -> Result<QJsonValue> {
             if (!w.windowHandle() || !w.windowHandle()->startSystemMove())
                 return err(QStringLiteral("the window system refused to move the window"));
             return done();
         }},
        {"start_resize_dragging",
         [](WebWindow& w, const QJsonValue& v) -> Result<QJsonValue> {
             const Qt::Edges edges = edges_for(v.toString());
             if (!edges)
                 return err(QStringLiteral("unknown resize direction `%1`").arg(v.toString()));
             if (!w.windowHandle() || !w.windowHandle()->startSystemResize(edges))
                 return err(QStringLiteral("the window system refused to resize the window"));
             return done();
         }},
    };
    return kCommands;
}

void settle(const InvokeMessage& msg, const Result<QJsonValue>& r) {
    if (r)
        msg.resolver.resolve(r.value());
    else
        msg.resolver.reject(r.error());
}

// Built-in window events are the framework's to send; a page may only listen to them.
bool reserved_event_name(const QString& name) {
    return name.startsWith(QStringLiteral("framework://"));
}

// The window a command acts on: the caller's own, or the one its `label` names when a grant
// of the command lets the caller act on that one.
Result<WebWindow*> target_window(Application& app, const InvokeMessage& msg) {
    const QJsonValue given = msg.args.value(u"label");
    if (!given.isUndefined() && !given.isNull() && !given.isString())
        return Args(msg).invalid("label", given, "a string");
    const QString label = given.toString(msg.window_label);
    if (auto allowed = app.context().capabilities.check_target(msg.cmd, msg.window_label, label);
        !allowed)
        return err(allowed.error());
    WebWindow* w = app.window(label);
    if (!w) return err(QStringLiteral("window not found"));
    return w;
}

}  // namespace

void run_framework_command(Application& app, InvokeMessage& msg) {
    const QString key = msg.cmd;
    const qsizetype bar = key.indexOf(u'|');
    const QString group = key.mid(7, bar - 7);
    const QString name = key.mid(bar + 1);

    std::optional<QString> url;
    if (key == kOpenUrlKey) url = msg.args.value(u"url").toString();
    const QString with = msg.args.value(u"with").toString();
    if (auto allowed = app.context().capabilities.check(key, msg.window_label, url, with);
        !allowed) {
        msg.resolver.reject(allowed.error());
        return;
    }
    WebWindow* caller = app.window(msg.window_label);

    if (group == u"window") {
        if (name == u"get_all_windows") {
            msg.resolver.resolve(QJsonArray::fromStringList(app.window_labels()));
            return;
        }
        auto it = window_commands().find(name);
        if (it != window_commands().end()) {
            auto w = target_window(app, msg);
            if (!w) return msg.resolver.reject(w.error());
            return settle(msg, it->second(*w.value(), msg.args.value(u"value")));
        }
    } else if (group == u"event") {
        if (name == u"listen" || name == u"unlisten") {
            auto event = Args(msg).text("event");
            if (!event) return msg.resolver.reject(event.error());
            if (!valid_event_name(event.value()))
                return msg.resolver.reject(
                    QStringLiteral("invalid event name `%1`").arg(event.value()));
            auto handler = Args(msg).id("handler");
            if (!handler) return msg.resolver.reject(handler.error());
            if (!caller) return msg.resolver.reject(QStringLiteral("window not found"));
            auto& set = caller->listeners()[event.value()];
            if (name == u"listen")
                set.insert(handler.value());
            else
                set.erase(handler.value());
            return msg.resolver.resolve(QJsonValue(handler.value()));
        }
        if (name == u"emit" || name == u"emit_to") {
            auto event = Args(msg).text("event");
            if (!event) return msg.resolver.reject(event.error());
            if (!valid_event_name(event.value()) || reserved_event_name(event.value()))
                return msg.resolver.reject(
                    QStringLiteral("invalid event name `%1`").arg(event.value()));
            const QJsonValue payload = msg.args.value(u"payload");
            if (name == u"emit") {
                (void)app.emit_all(event.value(), payload);
            } else {
                auto target = Args(msg).text("target");
                if (!target) return msg.resolver.reject(target.error());
                (void)app.emit_to(target.value(), event.value(), payload);
            }
            return msg.resolver.resolve(QJsonValue());
        }
    } else if (group == u"app") {
        const AppIdentity& id = app.context().identity;
        if (name == u"version") return msg.resolver.resolve(id.version);
        if (name == u"name") return msg.resolver.resolve(id.product_name);
        if (name == u"identifier") return msg.resolver.resolve(id.identifier);
        if (name == u"framework_version")
            return msg.resolver.resolve(QString::fromLatin1(qVersion()));
        if (name == u"supports_multiple_windows") return msg.resolver.resolve(true);
        if (name == u"bundle_type" || name == u"register_listener" || name == u"remove_listener")
            return msg.resolver.resolve(QJsonValue());
    } else if (group == u"webview") {
        if (name == u"create_webview_window") {
            const QJsonValue options = msg.args.value(u"options");
            if (options.isUndefined() || options.isNull())
                return msg.resolver.reject(
                    QStringLiteral("command %1 missing required key options").arg(name));
            if (!options.isObject())
                return msg.resolver.reject(
                    QStringLiteral(
                        "invalid args `options` for command `%1`: expected a window configuration")
                        .arg(name));
            auto config = WindowConfig::from_page_json(options.toObject());
            if (!config) return msg.resolver.reject(config.error());
            if (!app.context().capabilities.may_open(msg.window_label, config.value().label))
                return msg.resolver.reject(not_allowed(key));
            // The new window lives in the caller's data store: the same sign-in, never the store
            // of another instance.
            if (!caller) return msg.resolver.reject(QStringLiteral("window not found"));
            config.value().data_store_identifier = caller->config().data_store_identifier;
            auto built = app.build_window(config.value(), {});
            if (!built) return msg.resolver.reject(built.error());
            return msg.resolver.resolve(QJsonValue());
        }
        if (name == u"get_all_webviews")
            return msg.resolver.resolve(QJsonArray::fromStringList(app.window_labels()));
        if (name == u"webview_position" || name == u"webview_size") {
            auto w = target_window(app, msg);
            if (!w) return msg.resolver.reject(w.error());
            return settle(msg, window_commands().at(name == u"webview_size"
                                                        ? "inner_size"
                                                        : "inner_position")(*w.value(), {}));
        }
        if (name == u"internal_toggle_devtools") return msg.resolver.resolve(QJsonValue());
    } else if (group == u"opener") {
        if (name == u"open_url") {
            auto u = Args(msg).text("url");
            if (!u) return msg.resolver.reject(u.error());
            if (auto opened =
                    open_url(app.context().capabilities, msg.window_label, u.value(), with);
                !opened)
                return msg.resolver.reject(opened.error());
            return msg.resolver.resolve(QJsonValue());
        }
        if (name == u"reveal_item_in_dir") {
            auto p = Args(msg).text("path");
            if (!p) return msg.resolver.reject(p.error());
            const QFileInfo info(p.value());
            if (!info.isAbsolute() || !info.exists())
                return msg.resolver.reject(
                    QStringLiteral("Failed to reveal %1: no such file").arg(p.value()));
            QDesktopServices::openUrl(QUrl::fromLocalFile(info.absolutePath()));
            return msg.resolver.resolve(QJsonValue());
        }
    }
    msg.resolver.reject(QStringLiteral("Command %1 not found").arg(key));
}

}  // namespace fw
