#include "framework/invoke.h"

#include <atomic>

namespace fw {

struct Resolver::Shared {
    Sink sink;
    std::atomic<bool> settled{false};
};

Resolver::Resolver(Sink sink) : shared_(std::make_shared<Shared>()) { shared_->sink = std::move(sink); }

void Resolver::resolve(const QJsonValue& value) const {
    if (shared_ && !shared_->settled.exchange(true) && shared_->sink) shared_->sink(true, value);
}

void Resolver::reject(const QString& text) const {
    if (shared_ && !shared_->settled.exchange(true) && shared_->sink) shared_->sink(false, QJsonValue(text));
}

bool Resolver::settled() const { return shared_ && shared_->settled.load(); }

}  // namespace fw
