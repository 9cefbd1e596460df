// A top-level window with its web view: page settings, scripts, navigation and documents.
#include "framework/web_window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHideEvent>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QWindow>
#include <tuple>

#include "framework/bridge.h"

namespace fw {
namespace {

QWebEngineScript main_frame_script(const QString& name, const QString& source) {
    QWebEngineScript s;
    s.setName(name);
    s.setSourceCode(source);
    s.setInjectionPoint(QWebEngineScript::DocumentCreation);
    s.setWorldId(QWebEngineScript::MainWorld);
    s.setRunsOnSubFrames(false);
    return s;
}

QColor parse_color(const QString& text) {
    QColor c(text);
    return c.isValid() ? c : QColor();
}

}  // namespace

WebWindow::WebWindow(const WindowConfig& config, QWebEngineProfile* profile,
                     const QStringList& init_scripts, const QString& framework_script,
                     const QUrl& url, const AppOrigin& app, Hooks hooks)
    : label_(config.label),
      config_(config),
      app_(app),
      hooks_(std::move(hooks)),
      app_window_(app.contains(url)),
      theme_(config.theme) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(config.title);

    Qt::WindowFlags flags = Qt::Window;
    if (!config.decorations) flags |= Qt::FramelessWindowHint;
    if (config.always_on_top) flags |= Qt::WindowStaysOnTopHint;
    if (!config.minimizable) flags &= ~Qt::WindowMinimizeButtonHint;
    setWindowFlags(flags);
    if (!config.focus) setAttribute(Qt::WA_ShowWithoutActivating);

    view_ = new QWebEngineView(this);
    page_ = new WebPage(
        profile,
        [this](const QUrl& target, bool main_frame) {
            return accept_navigation(target, main_frame);
        },
        view_);
    view_->setPage(page_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);

    if (config.transparent) {
        setAttribute(Qt::WA_TranslucentBackground);
        page_->setBackgroundColor(Qt::transparent);
    } else if (QColor c = parse_color(config.background_color); c.isValid()) {
        page_->setBackgroundColor(c);
    }
    page_->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    page_->settings()->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, true);
    page_->settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
    page_->settings()->setAttribute(QWebEngineSettings::LocalStorageEnabled, true);
    // Addresses of other schemes reach the navigation filter, which alone decides what leaves
    // for the system's handlers (the engine would otherwise open them itself on a click).
    page_->settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::AllowAllUnknownUrlSchemes);
    // A page asking for a new window gets none. The request may come from any frame of the page
    // (a player's, whose address nobody checked), so it never goes to the opener directly: the page
    // is told, and its own link check decides.
    connect(page_, &QWebEnginePage::newWindowRequested, this,
            [this](QWebEngineNewWindowRequest& request) {
                if (navigation_for(app_, app_window_, true, request.requestedUrl()) ==
                        Navigation::Opener &&
                    shows_app_page())
                    hooks_.new_window_requested(this, request.requestedUrl());
            });

    bridge_ = new Bridge([this](const QString& text) { hooks_.call(this, text); },
                         [this] { begin_document(); }, this);
    channel_ = new QWebChannel(this);
    channel_->registerObject(QStringLiteral("bridge"), bridge_);
    page_->setWebChannel(channel_, QWebEngineScript::MainWorld);

    page_->scripts().insert(main_frame_script(QStringLiteral("framework"), framework_script));
    int n = 0;
    for (const QString& src : init_scripts)
        page_->scripts().insert(main_frame_script(QStringLiteral("init-%1").arg(n++), src));

    connect(page_, &QWebEnginePage::urlChanged, this, &WebWindow::on_url_changed);

    const double w = config.width.value_or(800), h = config.height.value_or(600);
    resize(int(w), int(h));
    if (config.min_width || config.min_height)
        setMinimumSize(int(config.min_width.value_or(0)), int(config.min_height.value_or(0)));
    if (config.max_width || config.max_height)
        setMaximumSize(int(config.max_width.value_or(QWIDGETSIZE_MAX)),
                       int(config.max_height.value_or(QWIDGETSIZE_MAX)));
    if (!config.resizable) setFixedSize(int(w), int(h));
    if (config.x && config.y)
        move(int(*config.x), int(*config.y));
    else if (config.center)
        center_on_screen();

    page_->load(url);
}

WebWindow::~WebWindow() = default;

QUrl WebWindow::page_url() const {
    return page_->url();
}

bool WebWindow::accept_navigation(const QUrl& url, bool main_frame) {
    const Navigation verdict = navigation_for(app_, app_window_, main_frame, url);
    // Only a page of ours sends anything to the opener; run once the engine is done asking.
    if (verdict == Navigation::Opener && shows_app_page())
        QTimer::singleShot(0, this, [this, url] { hooks_.open_external(this, url); });
    return verdict == Navigation::Accept;
}

void WebWindow::begin_document() {
    ++document_;
    listeners_.clear();
}

void WebWindow::on_url_changed(const QUrl& url) {
    const auto origin = [](const QUrl& u) { return std::tuple(u.scheme(), u.host(), u.port()); };
    if (origin(url) != origin(last_url_)) begin_document();
    last_url_ = url;
    if (app_.contains(url)) {
        last_app_url_ = url;
    } else if (app_window_ && last_app_url_.isValid()) {
        // The few documents the filter never sees (about:blank) do not keep an application
        // window: it goes back to the page it showed.
        QTimer::singleShot(0, this, [this] {
            if (!shows_app_page()) page_->load(last_app_url_);
        });
    }
}

void WebWindow::post(const QString& text) {
    emit bridge_->message(text);
}

bool WebWindow::has_listener(const QString& event) const {
    auto it = listeners_.find(event);
    return it != listeners_.end() && !it->second.empty();
}

void WebWindow::set_always_on_top(bool on) {
    Qt::WindowFlags flags = windowFlags();
    if (bool(flags & Qt::WindowStaysOnTopHint) == on) return;
    flags.setFlag(Qt::WindowStaysOnTopHint, on);
    // Only the stacking changes. QWidget::setWindowFlag would re-create and show the native window,
    // which can move it and hand it the focus; the window handle takes the new hint in place.
    overrideWindowFlags(flags);
    if (QWindow* handle = windowHandle()) handle->setFlags(flags);
}

void WebWindow::focus() {
    raise();
    activateWindow();
}

void WebWindow::unminimize() {
    if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
}

void WebWindow::set_logical_size(double w, double h) {
    if (!config_.resizable)
        setFixedSize(int(w), int(h));
    else
        resize(int(w), int(h));
}

void WebWindow::center_on_screen() {
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
}

void WebWindow::show_per_config() {
    if (config_.fullscreen)
        showFullScreen();
    else if (config_.maximized)
        showMaximized();
    else
        show();
    if (config_.focus) focus();
}

void WebWindow::force_close() {
    closing_ = true;
    close();
}

void WebWindow::closeEvent(QCloseEvent* e) {
    // The page decides when it listens for close requests; it answers with a forced close.
    if (!closing_ && has_listener(QStringLiteral("framework://close-requested"))) {
        e->ignore();
        emit close_requested();
        return;
    }
    e->accept();
}

bool WebWindow::event(QEvent* e) {
    if (e->type() == QEvent::WindowActivate)
        emit focus_changed(true);
    else if (e->type() == QEvent::WindowDeactivate)
        emit focus_changed(false);
    return QWidget::event(e);
}

void WebWindow::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    if (!e->spontaneous() && !closing_) emit hidden();
}

void WebWindow::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    emit resized();
}

void WebWindow::moveEvent(QMoveEvent* e) {
    QWidget::moveEvent(e);
    emit moved();
}

}  // namespace fw
