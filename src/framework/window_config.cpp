#include "framework/window_config.h"

#include <QJsonArray>

namespace fw {
namespace {

// camelCase key -> kebab-case key
QString kebab(const QString& camel) {
    QString out;
    for (QChar c : camel) {
        if (c.isUpper()) {
            out += u'-';
            out += c.toLower();
        } else {
            out += c;
        }
    }
    return out;
}

class Reader {
  public:
    explicit Reader(const QJsonObject& obj) : obj_(obj) {}

    // The value under the camelCase key or its kebab-case form.
    std::optional<QJsonValue> find(const QString& key) const {
        auto it = obj_.find(key);
        if (it == obj_.end()) it = obj_.find(kebab(key));
        if (it == obj_.end() || it->isUndefined()) return std::nullopt;
        return *it;
    }

    void boolean(const QString& key, bool& out) {
        if (auto v = find(key)) {
            if (v->isBool())
                out = v->toBool();
            else if (!v->isNull())
                fail(key, "a boolean");
        }
    }
    void boolean(const QString& key, std::optional<bool>& out) {
        if (auto v = find(key)) {
            if (v->isBool())
                out = v->toBool();
            else if (!v->isNull())
                fail(key, "a boolean");
        }
    }
    // Sizes are never negative; positions may be.
    void number(const QString& key, std::optional<double>& out, bool negative = false) {
        if (auto v = find(key)) {
            if (!v->isDouble()) {
                if (!v->isNull()) fail(key, "a number");
                return;
            }
            const double d = v->toDouble();
            if (!in_window_range(d) || (!negative && d < 0))
                fail_range(key);
            else
                out = d;
        }
    }
    void text(const QString& key, QString& out) {
        if (auto v = find(key)) {
            if (v->isString())
                out = v->toString();
            else if (!v->isNull())
                fail(key, "a string");
        }
    }

    void fail(const QString& key, const char* expected) {
        if (error_.isEmpty())
            error_ = QStringLiteral("invalid type for `%1`: expected %2")
                         .arg(key, QLatin1String(expected));
    }
    void fail_range(const QString& key) {
        if (error_.isEmpty())
            error_ = QStringLiteral("invalid value for `%1`: out of range").arg(key);
    }
    const QString& error() const { return error_; }

  private:
    const QJsonObject& obj_;
    QString error_;
};

}  // namespace

Result<WindowConfig> WindowConfig::from_json(const QJsonObject& obj) {
    WindowConfig c;
    Reader r(obj);
    r.text(QStringLiteral("label"), c.label);
    r.boolean(QStringLiteral("create"), c.create);
    r.text(QStringLiteral("url"), c.url);
    r.text(QStringLiteral("title"), c.title);
    r.number(QStringLiteral("width"), c.width);
    r.number(QStringLiteral("height"), c.height);
    r.number(QStringLiteral("minWidth"), c.min_width);
    r.number(QStringLiteral("minHeight"), c.min_height);
    r.number(QStringLiteral("maxWidth"), c.max_width);
    r.number(QStringLiteral("maxHeight"), c.max_height);
    r.number(QStringLiteral("x"), c.x, true);
    r.number(QStringLiteral("y"), c.y, true);
    r.boolean(QStringLiteral("center"), c.center);
    r.boolean(QStringLiteral("resizable"), c.resizable);
    r.boolean(QStringLiteral("maximizable"), c.maximizable);
    r.boolean(QStringLiteral("minimizable"), c.minimizable);
    r.boolean(QStringLiteral("closable"), c.closable);
    r.boolean(QStringLiteral("fullscreen"), c.fullscreen);
    r.boolean(QStringLiteral("maximized"), c.maximized);
    r.boolean(QStringLiteral("visible"), c.visible);
    r.boolean(QStringLiteral("focus"), c.focus);
    r.boolean(QStringLiteral("focusable"), c.focusable);
    r.boolean(QStringLiteral("decorations"), c.decorations);
    r.boolean(QStringLiteral("transparent"), c.transparent);
    r.boolean(QStringLiteral("shadow"), c.shadow);
    r.boolean(QStringLiteral("alwaysOnTop"), c.always_on_top);
    r.boolean(QStringLiteral("alwaysOnBottom"), c.always_on_bottom);
    r.boolean(QStringLiteral("skipTaskbar"), c.skip_taskbar);
    r.boolean(QStringLiteral("visibleOnAllWorkspaces"), c.visible_on_all_workspaces);
    r.boolean(QStringLiteral("contentProtected"), c.content_protected);
    r.text(QStringLiteral("theme"), c.theme);
    r.text(QStringLiteral("titleBarStyle"), c.title_bar_style);
    r.boolean(QStringLiteral("hiddenTitle"), c.hidden_title);
    r.text(QStringLiteral("parent"), c.parent);
    r.text(QStringLiteral("backgroundColor"), c.background_color);
    r.text(QStringLiteral("userAgent"), c.user_agent);
    r.text(QStringLiteral("proxyUrl"), c.proxy_url);
    r.text(QStringLiteral("dataDirectory"), c.data_directory);
    r.text(QStringLiteral("additionalBrowserArgs"), c.additional_browser_args);
    r.boolean(QStringLiteral("devtools"), c.devtools);

    if (auto v = r.find(QStringLiteral("backgroundThrottling"))) {
        if (v->isString())
            c.background_throttling_disabled = v->toString() == u"disabled";
        else if (!v->isNull())
            r.fail(QStringLiteral("backgroundThrottling"), "a string");
    }
    if (auto v = r.find(QStringLiteral("trafficLightPosition"))) {
        if (v->isObject()) {
            const auto o = v->toObject();
            const QPointF p(o.value(u"x").toDouble(), o.value(u"y").toDouble());
            if (in_window_range(p.x()) && in_window_range(p.y()))
                c.traffic_light_position = p;
            else
                r.fail_range(QStringLiteral("trafficLightPosition"));
        } else if (!v->isNull()) {
            r.fail(QStringLiteral("trafficLightPosition"), "an object with x and y");
        }
    }
    if (auto v = r.find(QStringLiteral("dataStoreIdentifier"))) {
        if (v->isArray()) {
            QByteArray id;
            for (const auto& b : v->toArray()) id.append(char(b.toInt()));
            if (id.size() == 16)
                c.data_store_identifier = id;
            else
                r.fail(QStringLiteral("dataStoreIdentifier"), "an array of 16 bytes");
        } else if (!v->isNull()) {
            r.fail(QStringLiteral("dataStoreIdentifier"), "an array of 16 bytes");
        }
    }
    if (!r.error().isEmpty()) return err(r.error());
    if (c.label.isEmpty()) return err(QStringLiteral("window label must not be empty"));
    return c;
}

Result<WindowConfig> WindowConfig::from_page_json(QJsonObject obj) {
    static const char* const kShellOnly[] = {"proxyUrl",
                                             "dataDirectory",
                                             "additionalBrowserArgs",
                                             "userAgent",
                                             "devtools",
                                             "dataStoreIdentifier",
                                             "incognito",
                                             "browserExtensionsEnabled"};
    for (const char* key : kShellOnly) {
        obj.remove(QLatin1String(key));
        obj.remove(kebab(QLatin1String(key)));
    }
    return from_json(obj);
}

}  // namespace fw
