// Machine facts and low-end mode: the report the web client adapts to, the stored preference,
// and the MAC addresses it identifies the device with.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

#include "platform/machine_facts.h"

namespace shell {

struct LowEndInfo {
    bool active = false;
    QString pref = QStringLiteral("auto");
    bool detected = false;
    bool launch_active = false;
    quint64 ram_mb = 0;
    int cores = 0;

    // The JSON object with its keys in this order (active, pref, detected, launchActive, ramMb,
    // cores); a QJsonObject would sort them.
    QByteArray to_json_text() const;
};

// The preference file under the application folder; nothing when HOME is not set.
std::optional<QString> low_end_pref_path();

LowEndInfo low_end_report(const platform::MachineFacts& facts);
// At most 8 distinct six-byte addresses, all-zero ones skipped, as "aa:bb:cc:dd:ee:ff".
QStringList mac_address_texts(const std::optional<std::vector<QByteArray>>& addresses);

}  // namespace shell
