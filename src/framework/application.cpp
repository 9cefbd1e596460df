#include "framework/application.h"

#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QWebEngineProfile>
#include <QWebEngineUrlScheme>
#include <QWindow>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "framework/args.h"
#include "framework/bridge.h"
#include "framework/downloads.h"
#include "framework/engine_flags.h"
#include "framework/framework_commands.h"
#include "framework/opener.h"
#include "framework/render_path.h"
#include "framework/reopen_channel.h"
#include "framework/scheme_handler.h"
#include "framework/web_window.h"

// The framework's page scripts are compiled into this static library as a Qt resource, which
// the linker keeps only when something names it (from the global namespace).
static void init_framework_resources() {
    Q_INIT_RESOURCE(framework_js);
}

namespace fw {
namespace {

QString read_resource(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll());
}

QString json_text(const QJsonObject& o) {
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

QByteArray value_json(const QJsonValue& v) {
    return QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
}

bool is_media_feature(QWebEnginePage::Feature f) {
    switch (f) {
        case QWebEnginePage::MediaAudioCapture:
        case QWebEnginePage::MediaVideoCapture:
        case QWebEnginePage::MediaAudioVideoCapture:
        case QWebEnginePage::DesktopVideoCapture:
        case QWebEnginePage::DesktopAudioVideoCapture:
            return true;
        default:
            return false;
    }
}

void add_engine_flags() {
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", with_engine_flags(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS")));
    // The engine prints its set-up at start; the application keeps quiet (QT_LOGGING_RULES
    // still wins for whoever wants to see it).
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
    // The engine's sandbox cannot start as root; a normal user always keeps it.
    if (::geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // Every thread of a renderer that allocates (its raster and pool workers) gets a C library heap
    // arena of its own, which keeps what the thread freed: 1 to 2 MiB of each window's memory. Two
    // arenas besides the main thread's are enough for them. The engine's processes inherit this
    // environment; one the user set wins.
    if (!qEnvironmentVariableIsSet("MALLOC_ARENA_MAX")) qputenv("MALLOC_ARENA_MAX", "2");
}

}  // namespace

// ---------------------------------------------------------------- Builder

Builder::Builder(int& argc, char** argv) : argc_(argc), argv_(argv) {}

Builder& Builder::plugin(Plugin p) {
    (p == Plugin::Opener ? opener_ : dialog_) = true;
    return *this;
}
Builder& Builder::invoke_handler(CommandHandler h) {
    invoke_handler_ = std::move(h);
    return *this;
}
Builder& Builder::on_window_event(WindowEventHandler h) {
    window_event_handler_ = std::move(h);
    return *this;
}
Builder& Builder::setup(SetupFn fn) {
    setup_ = std::move(fn);
    return *this;
}
Builder& Builder::downloads_folder(std::function<std::optional<QString>()> fn) {
    downloads_folder_ = std::move(fn);
    return *this;
}

Result<std::unique_ptr<Application>> Builder::build(AppContext context) {
    SchemeHandler::register_scheme(context.app_scheme.toUtf8());
    add_engine_flags();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QCoreApplication::setApplicationName(context.identity.identifier);
    QCoreApplication::setApplicationVersion(context.identity.version);
    auto* qapp = new QApplication(argc_, argv_);
    if (!QGuiApplication::primaryScreen()) return err(QStringLiteral("no screen is available"));
    choose_render_path();
    qapp->setQuitOnLastWindowClosed(false);
    QGuiApplication::setApplicationDisplayName(context.identity.product_name);
    // The desktop entry that launches us carries the identifier's name.
    QGuiApplication::setDesktopFileName(context.identity.identifier);
    QGuiApplication::setWindowIcon(QIcon(QPixmap::fromImage(context.default_window_icon)));
    return std::unique_ptr<Application>(new Application(*this, std::move(context), qapp));
}

// ---------------------------------------------------------------- Application

Application::Application(Builder& b, AppContext ctx, QApplication* qapp)
    : qapp_(qapp),
      ctx_(std::move(ctx)),
      opener_(b.opener_),
      dialog_(b.dialog_),
      invoke_handler_(std::move(b.invoke_handler_)),
      window_event_handler_(std::move(b.window_event_handler_)),
      setup_(std::move(b.setup_)),
      downloads_folder_(std::move(b.downloads_folder_)) {
    states_.merge_from(b.states_);
    origin_ = AppOrigin{ctx_.app_scheme, ctx_.app_host};
    app_origin_ = ctx_.app_scheme + QStringLiteral("://") + ctx_.app_host;
    QThreadPool::globalInstance()->setMaxThreadCount(std::max(16, QThread::idealThreadCount()));
    // Made here, so that any thread may close it from the start on.
    reopen_ = new ReopenServer(this);
    connect(reopen_, &ReopenServer::reopen_requested, this, &Application::raise_reopen);

    init_framework_resources();
    QString body = read_resource(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    body += u'\n' + read_resource(QStringLiteral(":/framework/core.js"));
    if (dialog_) body += u'\n' + read_resource(QStringLiteral(":/framework/dialog.js"));
    if (opener_) body += u'\n' + read_resource(QStringLiteral(":/framework/opener.js"));
    // By address, not by origin: about:blank and blob: documents inherit the origin of the page
    // that made them, but they are not the application's pages.
    framework_script_ =
        QStringLiteral("(function () {\nif (location.href.indexOf(%1) !== 0) return;\n%2\n})();\n")
            .arg(QString::fromUtf8(
                     QJsonDocument(QJsonArray{app_origin_ + u'/'}).toJson(QJsonDocument::Compact))
                     .mid(1)
                     .chopped(1),
                 body);
}

Application::~Application() = default;

int Application::run(RunEventHandler handler) {
    run_event_handler_ = std::move(handler);
    watch_tray_host();
    QTimer::singleShot(0, this, [this] {
        if (!setup_) return;
        auto r = setup_(*this);
        if (!r) {
            std::fprintf(stderr, "Failed to setup app: %s\n", qPrintable(r.error()));
            std::fflush(stderr);
            std::_Exit(101);
        }
    });
    return qapp_->exec();
}

WebWindow* Application::window(const QString& label) const {
    auto it = windows_.find(label);
    return it == windows_.end() ? nullptr : it->second.data();
}

QStringList Application::window_labels() {
    return on_main([this] {
        QStringList out;
        for (const auto& [label, w] : windows_)
            if (w) out << label;
        return out;
    });
}

bool Application::has_window(const QString& label) {
    return on_main([&] { return window(label) != nullptr; });
}

Result<bool> Application::is_minimized(const QString& label) {
    return with_window<bool>(label, [](WebWindow& w) { return w.isMinimized(); });
}

Result<bool> Application::is_visible(const QString& label) {
    return with_window<bool>(label, [](WebWindow& w) { return w.isVisible(); });
}

Result<QString> Application::title(const QString& label) {
    return with_window<QString>(label, [](WebWindow& w) { return w.windowTitle(); });
}

Result<void> Application::show(const QString& label) {
    return with_window<void>(label, [](WebWindow& w) { w.show(); });
}

Result<void> Application::hide(const QString& label) {
    return with_window<void>(label, [](WebWindow& w) { w.hide(); });
}

Result<void> Application::set_focus(const QString& label) {
    return with_window<void>(label, [](WebWindow& w) { w.focus(); });
}

Result<void> Application::minimize(const QString& label) {
    return with_window<void>(label, [](WebWindow& w) { w.showMinimized(); });
}

Result<void> Application::unminimize(const QString& label) {
    return with_window<void>(label, [](WebWindow& w) { w.unminimize(); });
}

Result<void> Application::set_always_on_top(const QString& label, bool on_top) {
    return with_window<void>(label, [on_top](WebWindow& w) { w.set_always_on_top(on_top); });
}

QWebEngineProfile* Application::profile_for(const std::optional<QByteArray>& id) {
    const QByteArray name = id ? id->toHex() : QByteArray("default");
    if (auto it = profiles_.find(name); it != profiles_.end()) return it->second;
    auto* profile = new QWebEngineProfile(QString::fromLatin1(name), this);
    if (auto dir = app_data_dir()) {
        const QString base =
            dir.value() + QStringLiteral("/webstores/") + QString::fromLatin1(name);
        profile->setPersistentStoragePath(base);
        profile->setCachePath(base + QStringLiteral("/cache"));
    }
    profile->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
    profile->installUrlSchemeHandler(
        ctx_.app_scheme.toUtf8(),
        new SchemeHandler(ctx_.assets, origin_, ctx_.page_policies, profile));
    install_download_handler(
        profile, origin_,
        downloads_folder_ ? downloads_folder_ : [] { return std::optional<QString>(); });
    profiles_[name] = profile;
    return profile;
}

QString Application::framework_script_for(const QString& label) const {
    QString quoted =
        QString::fromUtf8(QJsonDocument(QJsonArray{label}).toJson(QJsonDocument::Compact));
    quoted = quoted.mid(1).chopped(1);
    QString script = framework_script_;
    return script.replace(QStringLiteral("__FRAMEWORK_WINDOW_LABEL__"), quoted);
}

Result<void> Application::build_window(const WindowConfig& config,
                                       const WindowBuildOptions& options) {
    return on_main([&]() -> Result<void> {
        if (exiting_) return err(QStringLiteral("the application is exiting"));
        if (window(config.label))
            return err(
                QStringLiteral("a webview with label `%1` already exists").arg(config.label));
        if (!config.parent.isEmpty() && !window(config.parent))
            return err(
                QStringLiteral("parent window with label `%1` not found").arg(config.parent));

        QUrl url(config.url);
        if (url.isRelative()) {
            QString path = config.url;
            while (path.startsWith(u'/')) path.remove(0, 1);
            url = QUrl(app_origin_ + u'/' + path);
        } else if (url.scheme() != u"http" && url.scheme() != u"https" && !is_app_origin(url)) {
            return err(QStringLiteral("invalid window url `%1`").arg(config.url));
        }

        WebWindow::Hooks hooks{
            [this](WebWindow* win, const QString& text) { on_page_call(win, text); },
            [this](WebWindow* win, const QUrl& target) { open_external(win, target); },
            [this](WebWindow* win, const QUrl& target) {
                emit_window_event(win, QStringLiteral("framework://new-window-requested"),
                                  QJsonObject{{"url", target.toString(QUrl::FullyEncoded)}});
            }};
        auto* w =
            new WebWindow(config, profile_for(config.data_store_identifier), options.init_scripts,
                          framework_script_for(config.label), url, origin_, std::move(hooks));
        // Its native window is made now, while the page loads, so that showing it only maps it.
        w->winId();
        if (!config.parent.isEmpty()) {
            if (auto* p = window(config.parent))
                w->windowHandle()->setTransientParent(p->windowHandle());
        }
        const QString label = config.label;
        windows_[label] = w;

        connect(w->page(), &QWebEnginePage::featurePermissionRequested, w,
                [this, w](const QUrl& origin, QWebEnginePage::Feature feature) {
                    // An application page framed by another page is not the application.
                    const bool grant = is_media_feature(feature) &&
                                       media_permission_allowed(origin_, origin, w->page_url());
                    w->page()->setFeaturePermission(origin, feature,
                                                    grant ? QWebEnginePage::PermissionGrantedByUser
                                                          : QWebEnginePage::PermissionDeniedByUser);
                });
        connect(w, &WebWindow::focus_changed, this, [this, w, label](bool focused) {
            emit_window_event(
                w,
                focused ? QStringLiteral("framework://focus") : QStringLiteral("framework://blur"),
                QJsonValue());
            WindowEvent e{WindowEvent::Kind::FocusChanged, focused};
            if (window_event_handler_) window_event_handler_(*this, label, e);
        });
        connect(w, &WebWindow::close_requested, this, [this, w] {
            emit_window_event(w, QStringLiteral("framework://close-requested"), QJsonValue());
        });
        connect(w, &WebWindow::hidden, this, [this, label] {
            WindowEvent e{WindowEvent::Kind::Hidden, false};
            if (!exiting_ && window_event_handler_) window_event_handler_(*this, label, e);
        });
        w->bridge()->set_tray_available(tray_host_);
        connect(w, &WebWindow::resized, this, [this, w] {
            const double dpr = w->devicePixelRatioF();
            emit_window_event(w, QStringLiteral("framework://resized"),
                              QJsonObject{{"width", qRound(w->width() * dpr)},
                                          {"height", qRound(w->height() * dpr)}});
        });
        connect(w, &WebWindow::moved, this, [this, w] {
            const double dpr = w->devicePixelRatioF();
            const QPoint p = w->frameGeometry().topLeft();
            emit_window_event(w, QStringLiteral("framework://moved"),
                              QJsonObject{{"x", qRound(p.x() * dpr)}, {"y", qRound(p.y() * dpr)}});
        });
        connect(w, &QObject::destroyed, this, [this, label] { on_window_destroyed(label); });

        if (config.visible) w->show_per_config();
        return {};
    });
}

void Application::on_window_destroyed(const QString& label) {
    windows_.erase(label);
    if (exiting_) return;
    WindowEvent e{WindowEvent::Kind::Destroyed, false};
    if (window_event_handler_) window_event_handler_(*this, label, e);
    if (windows_.empty()) {
        RunEvent ev{RunEvent::Kind::ExitRequested, 0};
        if (run_event_handler_) run_event_handler_(*this, ev);
        if (!ev.exit_prevented) shutdown_and_exit(ev.exit_code);
    }
}

// ---------------------------------------------------------------- bridge

void Application::open_external(WebWindow* w, const QUrl& url) {
    // A refused address goes nowhere; the page learns nothing of it.
    (void)open_url(ctx_.capabilities, w->label(), url.toString(QUrl::FullyEncoded));
}

void Application::on_page_call(WebWindow* w, const QString& text) {
    const QJsonObject call = QJsonDocument::fromJson(text.toUtf8()).object();
    // Without an id the page could not be answered; a number beyond exact integers is no id.
    const std::optional<qint64> id = exact_id(call.value(u"id"));
    if (!id) return;

    InvokeMessage msg;
    msg.cmd = call.value(u"cmd").toString();
    msg.args = call.value(u"args").toObject();
    msg.window_label = w->label();
    msg.page_url = w->page_url();
    msg.app_origin = is_app_origin(msg.page_url);
    QPointer<WebWindow> target(w);
    const quint64 document = w->document();
    const bool from_app = msg.app_origin;
    const auto post = [this, target, document, from_app](QString text) {
        run_on_main([target, document, from_app, text = std::move(text)] {
            // Only the document that asked hears the answer: not a page that replaced it, nor
            // the same window gone or off the application's origin meanwhile. A page of another
            // origin only ever hears its own refusals.
            if (target && target->document() == document && (target->shows_app_page() || !from_app))
                target->post(text);
        });
    };
    msg.resolver = Resolver(
        [post, id = *id](bool ok, const QJsonValue& value) {
            post(json_text({{"kind", "reply"}, {"id", id}, {"ok", ok}, {"value", value}}));
        },
        [post, id = *id](const QByteArray& json) {
            // Written by hand so that the value's own key order reaches the page.
            post(QStringLiteral(R"({"kind":"reply","id":%1,"ok":true,"value":%2})")
                     .arg(id)
                     .arg(QString::fromUtf8(json)));
        });

    // Only the application's own pages reach any command; the page's address is ours to read.
    if (!msg.app_origin) {
        msg.resolver.reject(not_allowed(msg.cmd));
        return;
    }
    if (msg.cmd.startsWith(QStringLiteral("plugin:"))) {
        run_framework_command(*this, msg);
        return;
    }
    const Resolver resolver = msg.resolver;
    const QString cmd = msg.cmd;
    if (!invoke_handler_ || !invoke_handler_(*this, std::move(msg)))
        resolver.reject(QStringLiteral("Command %1 not found").arg(cmd));
}

void Application::deliver(const QString& target, const QString& event,
                          const QByteArray& payload_json) {
    for (const auto& [label, w] : windows_) {
        if (!w || (!target.isEmpty() && label != target)) continue;
        if (!w->shows_app_page()) continue;
        auto it = w->listeners().find(event);
        if (it == w->listeners().end() || it->second.empty()) continue;
        QJsonArray handlers;
        for (qint64 h : it->second) handlers.append(h);
        QJsonObject msg{{"kind", "event"}, {"event", event}, {"handlers", handlers}};
        if (!target.isEmpty()) msg.insert(QStringLiteral("windowLabel"), target);
        // The payload goes in as written, keeping its own key order.
        w->post(json_text(msg).chopped(1) + QStringLiteral(",\"payload\":") +
                QString::fromUtf8(payload_json) + u'}');
    }
}

void Application::emit_window_event(WebWindow* w, const QString& event, const QJsonValue& payload) {
    deliver(w->label(), event, value_json(payload));
}

Result<void> Application::emit_all(const QString& event, const QJsonValue& payload) {
    return emit_all_json(event, value_json(payload));
}

Result<void> Application::emit_all_json(const QString& event, const QByteArray& payload) {
    if (!run_on_main([this, event, payload] { deliver({}, event, payload); }))
        return err(QStringLiteral("the event loop is gone"));
    return {};
}

Result<void> Application::emit_to(const QString& label, const QString& event,
                                  const QJsonValue& payload) {
    if (!run_on_main([this, label, event, payload = value_json(payload)] {
            deliver(label, event, payload);
        }))
        return err(QStringLiteral("the event loop is gone"));
    return {};
}

bool Application::run_on_main(std::function<void()> fn) {
    return QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

void Application::spawn(std::function<void()> task) {
    QThreadPool::globalInstance()->start(std::move(task));
}

Result<QString> app_data_dir_of(const QString& identifier) {
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base)) {
        const QString home = qEnvironmentVariable("HOME");
        if (home.isEmpty()) return err(QStringLiteral("no home folder"));
        base = home + QStringLiteral("/.local/share");
    }
    return base + u'/' + identifier;
}

Result<QString> Application::app_data_dir() const {
    return app_data_dir_of(ctx_.identity.identifier);
}

// ---------------------------------------------------------------- exit

void Application::exit(int status) {
    stop_listening_for_reopen();
    if (!exit_started_.exchange(true)) {
        // Whatever happens below, the process is gone a moment later.
        std::thread([status] {
            std::this_thread::sleep_for(std::chrono::seconds(3));
            std::fflush(nullptr);
            std::_Exit(status);
        }).detach();
        run_on_main([this, status] { shutdown_and_exit(status); });
    }
    if (QThread::currentThread() == thread()) return;
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

void Application::shutdown_and_exit(int status) {
    exiting_ = true;
    // Closing the pages and their profiles lets the engine write web storage out before the
    // process ends; the wait is bounded.
    std::vector<QPointer<WebWindow>> doomed;
    for (auto& [label, w] : windows_) doomed.push_back(w);
    for (auto& w : doomed) delete w.data();
    windows_.clear();
    for (auto& [name, p] : profiles_) delete p;
    profiles_.clear();
    QEventLoop loop;
    QTimer::singleShot(400, &loop, &QEventLoop::quit);
    loop.exec();
    std::fflush(nullptr);
    std::_Exit(status);
}

}  // namespace fw
