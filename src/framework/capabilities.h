// The capability table: which window labels may call which framework commands. Pure data and
// one pure check, so it is tested without any window.
#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <map>
#include <optional>
#include <vector>

#include "framework/result.h"

namespace fw {

// A glob over window labels where "*" matches any run of characters.
class LabelPattern {
  public:
    explicit LabelPattern(const QString& glob);
    bool matches(const QString& label) const;
    const QString& glob() const { return glob_; }

  private:
    QString glob_;
    QRegularExpression re_;
};

// The framework's window constructor. Its grants name, as targets, the windows a window may open.
inline const QString kCreateWindowKey = QStringLiteral("plugin:webview|create_webview_window");

// What a page is told of a command its window may not call.
QString not_allowed(const QString& cmd);

struct Grant {
    std::vector<LabelPattern> windows;
    std::vector<LabelPattern> url_scope;  // only for commands that open URLs; empty otherwise
    // Windows other than its own that a window of this grant may act on with a window command.
    std::vector<LabelPattern> targets;
};

class CapabilityTable {
  public:
    void add(const QString& key, Grant grant) { grants_[key].push_back(std::move(grant)); }

    // Allowed when a grant of the key matches the calling label (and, when a URL is given,
    // that grant's scope matches the URL). Errors are the texts pages receive.
    Result<void> check(const QString& key, const QString& label,
                       const std::optional<QString>& url = std::nullopt,
                       const QString& with_app = {}) const;
    // A window command aimed at another window: allowed when a grant of the key that matches the
    // caller also names the target. A window may always aim at itself (the first check still
    // applies to it).
    Result<void> check_target(const QString& key, const QString& label,
                              const QString& target) const;
    // A new window: allowed when a grant of the window constructor that matches the caller names
    // the new window's label, so that a page cannot take up the label, and with it the grants, of
    // a kind its window does not open.
    bool may_open(const QString& label, const QString& new_label) const;
    bool has_key(const QString& key) const { return grants_.count(key) > 0; }
    QStringList keys() const;

  private:
    bool names_target(const QString& key, const QString& label, const QString& target) const;

    std::map<QString, std::vector<Grant>> grants_;
};

}  // namespace fw
