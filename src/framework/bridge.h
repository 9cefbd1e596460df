// The web channel object of one page: the only way from page script to C++. Calls arrive as
// JSON text {id, cmd, args}; replies and events leave through the message signal. A page of the
// application announces each new document before its first call.
#pragma once

#include <QObject>
#include <QString>
#include <functional>

namespace fw {

class Bridge : public QObject {
    Q_OBJECT
    // Whether a system tray host is there for the tray icon: a fact of the desktop that the
    // page reads (and hears change) through the global interface, never a command.
    Q_PROPERTY(bool trayAvailable READ tray_available NOTIFY tray_available_changed)
  public:
    using Handler = std::function<void(const QString& text)>;
    Bridge(Handler handler, std::function<void()> document_begun, QObject* parent)
        : QObject(parent),
          handler_(std::move(handler)),
          document_begun_(std::move(document_begun)) {}

    Q_INVOKABLE void invoke(const QString& text) { handler_(text); }
    Q_INVOKABLE void begin_document() { document_begun_(); }

    bool tray_available() const { return tray_available_; }
    void set_tray_available(bool available) {
        if (available == tray_available_) return;
        tray_available_ = available;
        emit tray_available_changed(available);
    }

  signals:
    void message(const QString& text);
    void tray_available_changed(bool available);

  private:
    Handler handler_;
    std::function<void()> document_begun_;
    bool tray_available_ = true;
};

}  // namespace fw
