#include "framework/capabilities.h"

namespace fw {

LabelPattern::LabelPattern(const QString& glob) : glob_(glob) {
    QString re;
    const QStringList parts = glob.split(u'*');
    for (int i = 0; i < parts.size(); ++i) {
        if (i > 0) re += QStringLiteral(".*");
        re += QRegularExpression::escape(parts[i]);
    }
    re_ = QRegularExpression(QRegularExpression::anchoredPattern(re),
                             QRegularExpression::DotMatchesEverythingOption);
}

bool LabelPattern::matches(const QString& label) const { return re_.match(label).hasMatch(); }

Result<void> CapabilityTable::check(const QString& key, const QString& label,
                                    const std::optional<QString>& url, const QString& with_app) const {
    const QString denied = QStringLiteral("Command %1 not allowed by ACL").arg(key);
    auto it = grants_.find(key);
    if (it == grants_.end()) return err(denied);
    bool window_allowed = false;
    for (const Grant& g : it->second) {
        bool matches = false;
        for (const auto& p : g.windows)
            if (p.matches(label)) { matches = true; break; }
        if (!matches) continue;
        window_allowed = true;
        if (!url) return {};
        for (const auto& s : g.url_scope)
            if (s.matches(*url)) return {};
    }
    if (!window_allowed) return err(denied);
    return err(QStringLiteral("Not allowed to open url %1%2").arg(*url, with_app));
}

}  // namespace fw
