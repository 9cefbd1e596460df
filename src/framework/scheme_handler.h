// Serves the embedded assets on the application scheme (app://localhost/...), to the
// application's own pages only, every page under the application's content-security policy.
#pragma once

#include <QWebEngineUrlSchemeHandler>

#include "framework/assets.h"
#include "framework/origin_policy.h"

namespace fw {

class SchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
  SchemeHandler(const AssetSet& assets, AppOrigin origin, QString policy, QObject* parent)
      : QWebEngineUrlSchemeHandler(parent),
        assets_(assets),
        origin_(std::move(origin)),
        policy_(std::move(policy)) {}
  void requestStarted(QWebEngineUrlRequestJob* job) override;

  // Registers the scheme as secure, CORS-enabled and with host syntax. Before the application
  // object exists.
  static void register_scheme(const QByteArray& scheme);

private:
    const AssetSet& assets_;
    AppOrigin origin_;
    QString policy_;
};

// A page with the policy as its first rule: a <meta http-equiv> element right after the
// page's character-set declaration (which must stay within the first bytes), else right after
// <head>, else at the very start. Nothing changes for an empty policy.
QByteArray with_content_security_policy(const QByteArray& html, const QString& policy);

}  // namespace fw
