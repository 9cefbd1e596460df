// The choice of a served page's policy.
#include "framework/page_policy.h"

#include <QUrlQuery>

namespace fw {

std::optional<QString> policy_for(const std::vector<PagePolicy>& policies, const QString& key,
                                  const QUrl& url) {
    const QUrlQuery query(url);
    const PagePolicy* plain = nullptr;
    for (const PagePolicy& p : policies) {
        if (p.key != key) continue;
        if (p.query.isEmpty()) {
            if (!plain) plain = &p;
            continue;
        }
        const qsizetype eq = p.query.indexOf(u'=');
        const QString name = p.query.left(eq), value = p.query.mid(eq + 1);
        if (query.hasQueryItem(name) && query.queryItemValue(name, QUrl::FullyDecoded) == value)
            return p.policy;
    }
    if (plain) return plain->policy;
    return std::nullopt;
}

}  // namespace fw
