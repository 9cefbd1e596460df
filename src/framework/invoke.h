// One command call from a page: name, arguments, who called, and the one-shot answer.
#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

namespace fw {

// Settles a page's promise exactly once. Copies share the same call; later settles are
// ignored. Safe to use from any thread: the answer is posted to the main thread, and it is
// dropped when the calling window is gone by then.
class Resolver {
  public:
    using Sink = std::function<void(bool ok, const QJsonValue& value)>;
    // Receives an answer already written as JSON text.
    using TextSink = std::function<void(const QByteArray& json)>;

    Resolver() = default;
    explicit Resolver(Sink sink, TextSink text_sink = {});

    void resolve(const QJsonValue& value) const;
    // Resolves with a value given as JSON text, so that its object keys reach the page in the
    // order they were written (a QJsonObject sorts them). Without a text sink the text is read
    // back into a value.
    void resolve_json(const QByteArray& json) const;
    void reject(const QString& text) const;
    bool settled() const;

  private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

struct InvokeMessage {
    QString cmd;
    QJsonObject args;
    // Established by the framework from the web view the call came through, never taken from
    // the page: the label of the calling window, and the address of the calling page.
    QString window_label;
    QUrl page_url;
    bool app_origin = false;  // the page lies on the application's own asset origin
    Resolver resolver;
};

}  // namespace fw
