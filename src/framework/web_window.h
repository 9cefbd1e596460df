// One top-level window holding one web view, built from a window-configuration record.
#pragma once

#include <QPointer>
#include <QSet>
#include <QWebEnginePage>
#include <QWidget>
#include <functional>
#include <map>
#include <set>

#include "framework/origin_policy.h"
#include "framework/window_config.h"

class QWebEngineView;
class QWebEngineProfile;
class QWebChannel;

namespace fw {

class Bridge;

// The page of a window: every main-frame and frame navigation is put to its filter, and pages
// never open windows of the engine's own.
class WebPage : public QWebEnginePage {
    Q_OBJECT
  public:
    using NavigationFilter = std::function<bool(const QUrl& url, bool main_frame)>;
    WebPage(QWebEngineProfile* profile, NavigationFilter filter, QObject* parent)
        : QWebEnginePage(profile, parent), filter_(std::move(filter)) {}

  protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool main_frame) override {
        return filter_(url, main_frame);
    }
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }

  private:
    NavigationFilter filter_;
};

class WebWindow : public QWidget {
    Q_OBJECT
  public:
    // What the window hands to the application: calls of its page, addresses for the opener, and
    // addresses its page or a frame asked a new window for (the page decides what becomes of them).
    struct Hooks {
        std::function<void(WebWindow*, const QString& text)> call;
        std::function<void(WebWindow*, const QUrl& url)> open_external;
        std::function<void(WebWindow*, const QUrl& url)> new_window_requested;
    };
    WebWindow(const WindowConfig& config, QWebEngineProfile* profile,
              const QStringList& init_scripts, const QString& framework_script, const QUrl& url,
              const AppOrigin& app, Hooks hooks);
    ~WebWindow() override;

    const QString& label() const { return label_; }
    const WindowConfig& config() const { return config_; }
    WebPage* page() const { return page_; }
    Bridge* bridge() const { return bridge_; }
    QUrl page_url() const;
    // Created on the application origin (else on a remote address, such as a player's page).
    bool app_window() const { return app_window_; }
    // The main frame currently shows a page of the application origin.
    bool shows_app_page() const { return app_.contains(page_url()); }

    // Counts the documents the main frame has shown: a new one on each cross-document load of an
    // application page (the page announces itself first thing) and on each change of origin.
    // A call records it; its answer reaches the page only while it is unchanged.
    quint64 document() const { return document_; }

    // Sends one JSON message to the page (a reply or an event).
    void post(const QString& text);

    // Listener ids the current document registered, per event name. A new document starts with
    // none; same-document changes (fragments, history entries) keep them.
    std::map<QString, std::set<qint64>>& listeners() { return listeners_; }
    bool has_listener(const QString& event) const;

    void set_always_on_top(bool on);
    void focus();       // raise and activate
    void unminimize();  // only when minimised
    void set_logical_size(double w, double h);
    void center_on_screen();
    void show_per_config();
    QString theme_name() const { return theme_; }
    void set_theme_name(const QString& t) { theme_ = t; }
    // A close that the page has already allowed (or that nobody intercepts).
    void force_close();

  signals:
    void focus_changed(bool focused);
    void close_requested();
    void hidden();  // hidden by the application, not minimised by the window system
    void resized();
    void moved();

  protected:
    void closeEvent(QCloseEvent* e) override;
    bool event(QEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void moveEvent(QMoveEvent* e) override;

  private:
    bool accept_navigation(const QUrl& url, bool main_frame);
    void begin_document();
    void on_url_changed(const QUrl& url);

    QString label_;
    WindowConfig config_;
    AppOrigin app_;
    Hooks hooks_;
    bool app_window_ = false;
    quint64 document_ = 0;
    QUrl last_url_;      // the main frame's last address
    QUrl last_app_url_;  // and its last address on the application origin
    QWebEngineView* view_ = nullptr;
    WebPage* page_ = nullptr;
    QWebChannel* channel_ = nullptr;
    Bridge* bridge_ = nullptr;
    std::map<QString, std::set<qint64>> listeners_;
    QString theme_;
    bool closing_ = false;
};

}  // namespace fw
