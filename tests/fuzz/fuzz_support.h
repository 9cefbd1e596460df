// What the harnesses share: turning fuzz bytes into JSON, a private scratch folder, and a
// finding that stops the run with its reason.
#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace fuzz {

inline QByteArray bytes(const uint8_t* data, size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

// One JSON value of any kind (a document holds only an object or an array, so it is read as the
// one element of an array); nothing when the text is not exactly one value.
inline std::optional<QJsonValue> json_value(const uint8_t* data, size_t size) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson('[' + bytes(data, size) + ']', &error);
    if (error.error != QJsonParseError::NoError || document.array().size() != 1)
        return std::nullopt;
    return document.array().first();
}

// A broken promise of the code under test: libFuzzer keeps the input that caused it.
[[noreturn]] inline void finding(const char* what, const QString& detail = {}) {
    std::fprintf(stderr, "finding: %s %s\n", what, qPrintable(detail));
    std::abort();
}

// A fresh 0700 folder under TMPDIR for this process, removed when the process ends.
QByteArray scratch_folder(const char* name);

// Removes a folder and everything in it, whatever the modes inside; links are not followed.
void remove_all(const QByteArray& folder);

}  // namespace fuzz
