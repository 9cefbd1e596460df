// The capability table's check: glob patterns over window labels, URL scopes and targets.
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

bool LabelPattern::matches(const QString& label) const {
    return re_.match(label).hasMatch();
}

namespace {

bool any_matches(const std::vector<LabelPattern>& patterns, const QString& label) {
    for (const auto& p : patterns)
        if (p.matches(label)) return true;
    return false;
}

}  // namespace

QString not_allowed(const QString& cmd) {
    return QStringLiteral("Command %1 not allowed by ACL").arg(cmd);
}

Result<void> CapabilityTable::check(const QString& key, const QString& label,
                                    const std::optional<QString>& url,
                                    const QString& with_app) const {
    const QString denied = not_allowed(key);
    auto it = grants_.find(key);
    if (it == grants_.end()) return err(denied);
    bool window_allowed = false;
    for (const Grant& g : it->second) {
        if (!any_matches(g.windows, label)) continue;
        window_allowed = true;
        if (!url) return {};
        for (const auto& s : g.url_scope)
            if (s.matches(*url)) return {};
    }
    if (!window_allowed) return err(denied);
    return err(QStringLiteral("Not allowed to open url %1%2").arg(*url, with_app));
}

bool CapabilityTable::names_target(const QString& key, const QString& label,
                                   const QString& target) const {
    if (auto it = grants_.find(key); it != grants_.end()) {
        for (const Grant& g : it->second)
            if (any_matches(g.windows, label) && any_matches(g.targets, target)) return true;
    }
    return false;
}

Result<void> CapabilityTable::check_target(const QString& key, const QString& label,
                                           const QString& target) const {
    if (target == label || names_target(key, label, target)) return {};
    return err(not_allowed(key));
}

QStringList CapabilityTable::keys() const {
    QStringList out;
    for (const auto& [key, grants] : grants_) out << key;
    return out;
}

bool CapabilityTable::may_open(const QString& label, const QString& new_label) const {
    return names_target(kCreateWindowKey, label, new_label);
}

}  // namespace fw
