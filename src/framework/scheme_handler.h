// Serves the embedded assets on the application scheme (app://localhost/...).
#pragma once

#include <QWebEngineUrlSchemeHandler>

#include "framework/assets.h"

namespace fw {

class SchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    SchemeHandler(const AssetSet& assets, QObject* parent) : QWebEngineUrlSchemeHandler(parent), assets_(assets) {}
    void requestStarted(QWebEngineUrlRequestJob* job) override;

    // Registers the scheme as secure, CORS-enabled and with host syntax. Before the application
    // object exists.
    static void register_scheme(const QByteArray& scheme);

private:
    const AssetSet& assets_;
};

}  // namespace fw
