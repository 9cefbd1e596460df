// One top-level window holding one web view, built from a window-configuration record.
#pragma once

#include <QPointer>
#include <QSet>
#include <QWebEnginePage>
#include <QWidget>
#include <functional>
#include <map>
#include <set>

#include "framework/window_config.h"

class QWebEngineView;
class QWebEngineProfile;
class QWebChannel;

namespace fw {

class Bridge;

class WebPage : public QWebEnginePage {
    Q_OBJECT
public:
    WebPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {}

protected:
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
};

class WebWindow : public QWidget {
    Q_OBJECT
public:
    using CallSink = std::function<void(WebWindow*, const QString& text)>;
    WebWindow(const WindowConfig& config, QWebEngineProfile* profile, const QStringList& init_scripts,
              const QString& framework_script, const QUrl& url, CallSink sink);
    ~WebWindow() override;

    const QString& label() const { return label_; }
    const WindowConfig& config() const { return config_; }
    WebPage* page() const { return page_; }
    Bridge* bridge() const { return bridge_; }
    QUrl page_url() const;

    // Sends one JSON message to the page (a reply or an event).
    void post(const QString& text);

    // Listener ids the page registered, per event name. Cleared on every new page load.
    std::map<QString, std::set<qint64>>& listeners() { return listeners_; }
    bool has_listener(const QString& event) const;

    void set_always_on_top(bool on);
    void focus();        // raise and activate
    void unminimize();   // only when minimised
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
    void resized();
    void moved();

protected:
    void closeEvent(QCloseEvent* e) override;
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void moveEvent(QMoveEvent* e) override;

private:
    QString label_;
    WindowConfig config_;
    QWebEngineView* view_ = nullptr;
    WebPage* page_ = nullptr;
    QWebChannel* channel_ = nullptr;
    Bridge* bridge_ = nullptr;
    std::map<QString, std::set<qint64>> listeners_;
    QString theme_;
    bool closing_ = false;
};

}  // namespace fw
