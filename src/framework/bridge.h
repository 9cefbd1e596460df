// The web channel object of one page: the only way from page script to C++. Calls arrive as
// JSON text {id, cmd, args}; replies and events leave through the message signal.
#pragma once

#include <QObject>
#include <QString>
#include <functional>

namespace fw {

class Bridge : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const QString& text)>;
    Bridge(Handler handler, QObject* parent) : QObject(parent), handler_(std::move(handler)) {}

    Q_INVOKABLE void invoke(const QString& text) { handler_(text); }

signals:
    void message(const QString& text);

private:
    Handler handler_;
};

}  // namespace fw
