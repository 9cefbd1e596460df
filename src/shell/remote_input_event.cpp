// Reading a remote input event from its JSON object or array form, with the reader's messages.
#include <QJsonArray>
#include <QJsonObject>
#include <algorithm>
#include <cmath>
#include <limits>

#include "framework/args.h"
#include "shell/input_injection.h"

namespace shell {
namespace {

constexpr int kFieldCount = 6;

// A JSON number with no fraction that fits 64 bits: page scripts cannot tell 5 from 5.0, so
// both count as the integer.
std::optional<qint64> as_integer(const QJsonValue& value) {
    if (!value.isDouble()) return std::nullopt;
    const double d = value.toDouble();
    if (!std::isfinite(d) || d != std::trunc(d) || std::fabs(d) >= 9.2e18) return std::nullopt;
    return static_cast<qint64>(d);
}

fw::Err invalid_type(const QJsonValue& value, const char* expected) {
    return fw::err(QStringLiteral("invalid type: %1, expected %2")
                       .arg(fw::describe_json(value), QLatin1String(expected)));
}

// Reads field `index` (in the order of the record) into the event; null leaves an optional
// field absent.
fw::Result<void> read_field(int index, const QJsonValue& value, RemoteInputEvent& event) {
    if (index == 0) {
        if (!value.isString()) return invalid_type(value, "a string");
        event.kind = value.toString();
        return {};
    }
    if (value.isNull()) return {};
    switch (index) {
        case 1:
        case 2: {
            const auto i = as_integer(value);
            if (!i) return invalid_type(value, "i32");
            if (*i < std::numeric_limits<qint32>::min() || *i > std::numeric_limits<qint32>::max())
                return fw::err(QStringLiteral("invalid value: integer `%1`, expected i32").arg(*i));
            (index == 1 ? event.x : event.y) = static_cast<qint32>(*i);
            return {};
        }
        case 3:
        case 4:
            if (!value.isString()) return invalid_type(value, "a string");
            (index == 3 ? event.button : event.key) = value.toString();
            return {};
        default:
            if (!value.isDouble()) return invalid_type(value, "f64");
            event.delta_y = value.toDouble();
            return {};
    }
}

}  // namespace

fw::Result<RemoteInputEvent> read_remote_input_event(const QJsonValue& value) {
    static const QString names[kFieldCount] = {"kind", "x", "y", "button", "key", "deltaY"};
    RemoteInputEvent event;
    if (value.isObject()) {
        // Keys are met in sorted order, so the first failing field is the same for any sender.
        const QJsonObject object = value.toObject();
        bool has_kind = false;
        for (auto it = object.begin(); it != object.end(); ++it) {
            const int index =
                static_cast<int>(std::find(names, names + kFieldCount, it.key()) - names);
            if (index == kFieldCount) continue;
            if (auto r = read_field(index, it.value(), event); !r) return fw::err(r.error());
            has_kind = has_kind || index == 0;
        }
        if (!has_kind) return fw::err(QStringLiteral("missing field `kind`"));
        return event;
    }
    if (value.isArray()) {
        const QJsonArray array = value.toArray();
        if (array.isEmpty())
            return fw::err(QStringLiteral(
                "invalid length 0, expected struct RemoteInputEvent with 6 elements"));
        for (int i = 0; i < std::min<int>(array.size(), kFieldCount); ++i) {
            if (auto r = read_field(i, array.at(i), event); !r) return fw::err(r.error());
        }
        if (array.size() > kFieldCount)
            return fw::err(QStringLiteral("invalid length %1, expected fewer elements in array")
                               .arg(array.size()));
        return event;
    }
    return invalid_type(value, "struct RemoteInputEvent");
}

}  // namespace shell
