// Argument decoding with the decoder's messages.
#include "framework/args.h"

#include <QLocale>
#include <cmath>

namespace fw {

namespace {

// The reader's quotation of a string: quoted, with quotes, backslashes and controls escaped.
QString quoted(const QString& text) {
    QString out = QStringLiteral("\"");
    for (const char32_t ch : text.toUcs4()) {
        switch (ch) {
            case U'"':
                out += QStringLiteral("\\\"");
                break;
            case U'\\':
                out += QStringLiteral("\\\\");
                break;
            case U'\n':
                out += QStringLiteral("\\n");
                break;
            case U'\r':
                out += QStringLiteral("\\r");
                break;
            case U'\t':
                out += QStringLiteral("\\t");
                break;
            case U'\0':
                out += QStringLiteral("\\0");
                break;
            default:
                if (ch < 0x20 || ch == 0x7f)
                    out += QStringLiteral("\\u{%1}").arg(static_cast<uint>(ch), 0, 16);
                else
                    out += QString::fromUcs4(&ch, 1);
        }
    }
    return out + u'"';
}

}  // namespace

QString describe_json(const QJsonValue& value) {
    switch (value.type()) {
        case QJsonValue::Null:
            return QStringLiteral("null");
        case QJsonValue::Bool:
            return QStringLiteral("boolean `%1`").arg(value.toBool() ? "true" : "false");
        case QJsonValue::Double: {
            const double d = value.toDouble();
            if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.2e18)
                return QStringLiteral("integer `%1`").arg(static_cast<qint64>(d));
            return QStringLiteral("floating point `%1`")
                .arg(QString::number(d, 'g', QLocale::FloatingPointShortest));
        }
        case QJsonValue::String:
            return QStringLiteral("string %1").arg(quoted(value.toString()));
        case QJsonValue::Array:
            return QStringLiteral("sequence");
        case QJsonValue::Object:
            return QStringLiteral("map");
        case QJsonValue::Undefined:
            break;
    }
    return QStringLiteral("unit value");
}

std::optional<qint64> exact_id(const QJsonValue& v) {
    if (!v.isDouble()) return std::nullopt;
    const double d = v.toDouble();
    constexpr double kMax = 9007199254740991.0;  // 2^53 - 1
    if (!(d >= 0 && d <= kMax) || std::trunc(d) != d) return std::nullopt;
    return qint64(d);
}

Result<QJsonValue> Args::value(const char* key) const {
    const auto it = args_.find(QLatin1String(key));
    if (it == args_.end() || it->isUndefined())
        return err(
            QStringLiteral("command %1 missing required key %2").arg(cmd_, QLatin1String(key)));
    return *it;
}

Result<QString> Args::text(const char* key) const {
    auto v = value(key);
    if (!v) return err(v.error());
    if (!v.value().isString()) return invalid(key, v.value(), "a string");
    return v.value().toString();
}

Result<bool> Args::boolean(const char* key) const {
    auto v = value(key);
    if (!v) return err(v.error());
    if (!v.value().isBool()) return invalid(key, v.value(), "a boolean");
    return v.value().toBool();
}

Result<QJsonObject> Args::object(const char* key) const {
    auto v = value(key);
    if (!v) return err(v.error());
    if (!v.value().isObject()) return invalid(key, v.value(), "a map");
    return v.value().toObject();
}

Result<qint64> Args::id(const char* key) const {
    auto v = value(key);
    if (!v) return err(v.error());
    if (auto n = exact_id(v.value())) return *n;
    return invalid(key, v.value(), "a whole number from 0 to 2^53 - 1");
}

Err Args::invalid(const char* key, const QJsonValue& v, const char* expected) const {
    return err(QStringLiteral("invalid args `%1` for command `%2`: invalid type: %3, expected %4")
                   .arg(QLatin1String(key), cmd_, describe_json(v), QLatin1String(expected)));
}

}  // namespace fw
