// Serves the embedded assets on the application scheme (app://localhost/...), to the
// application's own pages only, each page under its content-security policy.
#pragma once

#include <QWebEngineUrlSchemeHandler>

#include "framework/assets.h"
#include "framework/origin_policy.h"
#include "framework/page_policy.h"

namespace fw {

class SchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
  public:
    SchemeHandler(const AssetSet& assets, AppOrigin origin, std::vector<PagePolicy> policies,
                  QObject* parent)
        : QWebEngineUrlSchemeHandler(parent),
          assets_(assets),
          origin_(std::move(origin)),
          policies_(std::move(policies)) {}
    void requestStarted(QWebEngineUrlRequestJob* job) override;

    // Registers the scheme as secure, CORS-enabled and with host syntax. Before the application
    // object exists.
    static void register_scheme(const QByteArray& scheme);

  private:
    const AssetSet& assets_;
    AppOrigin origin_;
    std::vector<PagePolicy> policies_;
};

// A page with the policy as its first rule: a <meta http-equiv> element right after the
// page's character-set declaration (which must stay within the first bytes), else right after
// <head>, else at the very start. Nothing changes for an empty policy.
QByteArray with_content_security_policy(const QByteArray& html, const QString& policy);

}  // namespace fw
