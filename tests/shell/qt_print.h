// GoogleTest printers for Qt's text types, so that failed expectations show readable values.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QByteArray& b, std::ostream* os) {
    constexpr qsizetype kShown = 64;
    *os << '"' << b.left(kShown).toStdString() << (b.size() > kShown ? "...\" (" : "\" (")
        << b.size() << " bytes)";
}
inline void PrintTo(const QStringList& l, std::ostream* os) {
    *os << '{';
    for (qsizetype i = 0; i < l.size(); ++i)
        *os << (i ? ", \"" : "\"") << l[i].toStdString() << '"';
    *os << '}';
}
