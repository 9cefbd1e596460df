// Reading the generated context's window entries; a broken entry ends the process.
#include "framework/context.h"

#include <QJsonDocument>
#include <cstdio>
#include <cstdlib>

namespace fw {

void context_creation_failed(const QString& why) {
    std::fprintf(stderr, "the generated context failed during creation: %s\n", qPrintable(why));
    std::fflush(stderr);
    std::_Exit(101);
}

WindowConfig context_window(const char* json) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(json), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        context_creation_failed(QStringLiteral("a window entry is not a JSON object"));
    auto config = WindowConfig::from_json(doc.object());
    if (!config)
        context_creation_failed(QStringLiteral("invalid window entry: %1").arg(config.error()));
    return std::move(config).value();
}

}  // namespace fw
