#include "framework/invoke.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <atomic>

namespace fw {

struct Resolver::Shared {
    Sink sink;
    TextSink text_sink;
    std::atomic<bool> settled{false};
};

Resolver::Resolver(Sink sink, TextSink text_sink) : shared_(std::make_shared<Shared>()) {
    shared_->sink = std::move(sink);
    shared_->text_sink = std::move(text_sink);
}

void Resolver::resolve(const QJsonValue& value) const {
    if (shared_ && !shared_->settled.exchange(true) && shared_->sink) shared_->sink(true, value);
}

void Resolver::resolve_json(const QByteArray& json) const {
    if (!shared_ || shared_->settled.exchange(true)) return;
    if (shared_->text_sink) return shared_->text_sink(json);
    const QJsonArray wrapped = QJsonDocument::fromJson("[" + json + "]").array();
    if (shared_->sink) shared_->sink(true, wrapped.isEmpty() ? QJsonValue() : wrapped.first());
}

void Resolver::reject(const QString& text) const {
    if (shared_ && !shared_->settled.exchange(true) && shared_->sink)
        shared_->sink(false, QJsonValue(text));
}

bool Resolver::settled() const {
    return shared_ && shared_->settled.load();
}

}  // namespace fw
