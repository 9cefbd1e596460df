// An input injector for tests: records every call as a line of text and fails on request.
#pragma once

#include <QStringList>
#include <memory>

#include "platform/input_injector.h"

namespace platform {

class FakeInputInjector final : public InputInjector {
  public:
    struct Log {
        QStringList
            calls;  // "move 5 6", "down right", "up left", "scroll -2", "press Shift", "release a"
        QString fail_on;  // a call that begins with this text fails (empty: none)
        int opened = 0;
        int closed = 0;
    };

    explicit FakeInputInjector(std::shared_ptr<Log> log) : log_(std::move(log)) { ++log_->opened; }
    ~FakeInputInjector() override { ++log_->closed; }

    fw::Result<void> move_to(int x, int y) override {
        return record(QStringLiteral("move %1 %2").arg(x).arg(y),
                      "failed creating event to move the mouse");
    }
    fw::Result<void> button(MouseButton button, bool press) override {
        const char* name = button == MouseButton::Left     ? "left"
                           : button == MouseButton::Middle ? "middle"
                                                           : "right";
        return record(QStringLiteral("%1 %2").arg(press ? "down" : "up", name),
                      "failed creating event to enter mouse button");
    }
    fw::Result<void> scroll_lines(int lines) override {
        return record(QStringLiteral("scroll %1").arg(lines), "failed creating event to scroll");
    }
    fw::Result<void> key(const Key& key, bool press) override {
        return record(QStringLiteral("%1 %2").arg(press ? "press" : "release", key_name(key)),
                      "failed creating event to enter key");
    }

    static QString key_name(const Key& key) {
        static const char* names[] = {"Alt",   "Backspace", "CapsLock", "Control", "Delete",
                                      "Down",  "End",       "Return",   "Escape",  "Home",
                                      "Left",  "Meta",      "PageDown", "PageUp",  "Right",
                                      "Shift", "Space",     "Tab",      "Up"};
        if (const auto* named = std::get_if<NamedKey>(&key))
            return QLatin1String(names[static_cast<int>(*named)]);
        const char32_t ch = std::get<char32_t>(key);
        return QString::fromUcs4(&ch, 1);
    }

  private:
    fw::Result<void> record(const QString& call, const char* failure) {
        log_->calls << call;
        if (!log_->fail_on.isEmpty() && call.startsWith(log_->fail_on))
            return fw::err(
                QStringLiteral("simulating input failed: (%1)").arg(QLatin1String(failure)));
        return {};
    }

    std::shared_ptr<Log> log_;
};

}  // namespace platform
