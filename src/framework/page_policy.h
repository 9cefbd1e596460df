// Each page's content-security policy, chosen by the page's asset key and the query of its address.
#pragma once

#include <QString>
#include <QUrl>
#include <optional>
#include <vector>

namespace fw {

struct PagePolicy {
    QString key;    // the page's asset key ("/index.html")
    QString query;  // "name=value" the address must carry for this policy; empty: any address
    QString policy;
};

// The policy of the page `key` served for `url`: the first entry of the key whose query the address
// carries, else the key's entry without a query; nothing for a key without an entry.
std::optional<QString> policy_for(const std::vector<PagePolicy>& policies, const QString& key,
                                  const QUrl& url);

}  // namespace fw
