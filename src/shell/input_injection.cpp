// Remote-control input: the permission gate, the per-kind plan and the paced input engine.
#include "shell/input_injection.h"

#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "platform/accessibility.h"

namespace shell {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kEventPause = std::chrono::milliseconds(20);

// The input engine of one call: it remembers the keys it pressed, releases them when the call
// ends, and paces its events so that the receiving side sees each one apart.
class InputEngine {
  public:
    InputEngine(std::unique_ptr<platform::InputInjector> injector, const InputSystem& system)
        : injector_(std::move(injector)), system_(system) {}

    ~InputEngine() {
        for (const auto& key : std::vector(held_)) (void)key_event(key, false);
        drain();
        if (pending_ > Clock::duration::zero()) system_.sleep(pending_);
    }

    fw::Result<void> move_to(int x, int y) { return posted(injector_->move_to(x, y)); }
    fw::Result<void> button(platform::MouseButton button, bool press) {
        return posted(injector_->button(button, press));
    }
    fw::Result<void> scroll_lines(int lines) { return posted(injector_->scroll_lines(lines)); }
    fw::Result<void> key_event(const platform::Key& key, bool press) {
        auto result = posted(injector_->key(key, press));
        std::erase(held_, key);
        if (result && press) held_.push_back(key);
        return result;
    }

  private:
    fw::Result<void> posted(fw::Result<void> result) {
        if (result) {
            drain();
            pending_ += kEventPause;
        }
        return result;
    }

    // Lets the pending pause run down by the time since the last event.
    void drain() {
        const auto now = system_.now();
        if (last_) pending_ = std::max(Clock::duration::zero(), pending_ - (now - *last_));
        last_ = now;
    }

    std::unique_ptr<platform::InputInjector> injector_;
    const InputSystem& system_;
    std::vector<platform::Key> held_;
    Clock::duration pending_ = Clock::duration::zero();
    std::optional<Clock::time_point> last_;
};

platform::MouseButton button_for_name(const std::optional<QString>& name) {
    if (name == QStringLiteral("middle")) return platform::MouseButton::Middle;
    if (name == QStringLiteral("right")) return platform::MouseButton::Right;
    return platform::MouseButton::Left;
}

fw::Result<void> act(const RemoteInputEvent& event, InputEngine& engine) {
    const QString& kind = event.kind;
    const bool at_point = event.x && event.y;
    if (kind == QStringLiteral("move")) {
        if (at_point) return engine.move_to(*event.x, *event.y);
    } else if (kind == QStringLiteral("down") || kind == QStringLiteral("up")) {
        if (at_point) {
            if (auto moved = engine.move_to(*event.x, *event.y); !moved) return moved;
        }
        return engine.button(button_for_name(event.button), kind == QStringLiteral("down"));
    } else if (kind == QStringLiteral("wheel")) {
        if (event.delta_y) {
            if (const int lines = wheel_lines(*event.delta_y)) return engine.scroll_lines(lines);
        }
    } else if (kind == QStringLiteral("keydown") || kind == QStringLiteral("keyup")) {
        if (event.key) {
            if (const auto key = key_for_name(*event.key))
                return engine.key_event(*key, kind == QStringLiteral("keydown"));
        }
    }
    return {};
}

}  // namespace

int wheel_lines(double delta_y) {
    const double lines = std::round(delta_y * WHEEL_STEP_SCALE);
    if (std::isnan(lines)) return 0;
    if (lines >= std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (lines <= std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(lines);
}

std::optional<platform::Key> key_for_name(const QString& name) {
    using platform::NamedKey;
    static const std::pair<const char*, NamedKey> table[] = {
        {"Alt", NamedKey::Alt},
        {"Backspace", NamedKey::Backspace},
        {"CapsLock", NamedKey::CapsLock},
        {"Control", NamedKey::Control},
        {"Delete", NamedKey::Delete},
        {"ArrowDown", NamedKey::DownArrow},
        {"End", NamedKey::End},
        {"Enter", NamedKey::Return},
        {"Escape", NamedKey::Escape},
        {"Home", NamedKey::Home},
        {"ArrowLeft", NamedKey::LeftArrow},
        {"Meta", NamedKey::Meta},
        {"PageDown", NamedKey::PageDown},
        {"PageUp", NamedKey::PageUp},
        {"ArrowRight", NamedKey::RightArrow},
        {"Shift", NamedKey::Shift},
        {" ", NamedKey::Space},
        {"Tab", NamedKey::Tab},
        {"ArrowUp", NamedKey::UpArrow},
    };
    for (const auto& [text, key] : table) {
        if (name == QLatin1String(text)) return platform::Key(key);
    }
    const auto chars = name.toUcs4();
    if (chars.size() == 1) return platform::Key(chars.front());
    return std::nullopt;
}

InputSystem desktop_input_system() {
    return {platform::accessibility_trusted, platform::open_input_injector, Clock::now,
            [](Clock::duration d) { std::this_thread::sleep_for(d); }};
}

CommandResult inject_input_event(const QJsonValue& value, const InputSystem& system) {
    auto event = read_remote_input_event(value);
    if (!event)
        return fw::err(QStringLiteral("invalid args `event` for command `inject_input_event`: %1")
                           .arg(event.error()));
    if (!system.trusted())
        return fw::err(
            QStringLiteral("the application does not have the permission to simulate input"));
    auto injector = system.open();
    if (!injector) return fw::err(injector.error());
    fw::Result<void> outcome;
    {
        InputEngine engine(std::move(injector).value(), system);
        outcome = act(event.value(), engine);
    }
    if (!outcome) return fw::err(outcome.error());
    return QJsonValue(QJsonValue::Null);
}

CommandResult inject_input_event(const QJsonValue& event) {
    return inject_input_event(event, desktop_input_system());
}

}  // namespace shell
