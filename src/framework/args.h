// Decoding of a command's named JSON arguments, with the framework's error texts: a missing key
// names the command and key; a value of the wrong type (JSON null included) is an invalid type.
#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

#include "framework/invoke.h"
#include "framework/result.h"

namespace fw {

// How the decoder names a JSON value in its messages ("string \"x\"", "integer `5`",
// "floating point `1.5`", "null"), for every decoder of page input.
QString describe_json(const QJsonValue& v);

class Args {
  public:
    Args(const QJsonObject& args, const QString& cmd) : args_(args), cmd_(cmd) {}
    explicit Args(const InvokeMessage& msg) : Args(msg.args, msg.cmd) {}

    // Any JSON value, null included; only an absent key is missing.
    Result<QJsonValue> value(const char* key) const;
    Result<QString> text(const char* key) const;
    Result<bool> boolean(const char* key) const;
    Result<QJsonObject> object(const char* key) const;
    // A whole number from 0 to 2^53 - 1, the integers a page's numbers hold exactly.
    Result<qint64> id(const char* key) const;

    Err invalid(const char* key, const QJsonValue& v, const char* expected) const;

  private:
    const QJsonObject& args_;
    QString cmd_;
};

// The whole numbers a page's numbers hold exactly, from 0 up; nothing for any other value.
std::optional<qint64> exact_id(const QJsonValue& v);

}  // namespace fw
