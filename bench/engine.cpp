// The bare-engine reference: Qt WebEngine windows on the embedded pages, served by the framework's
// scheme handler from the same asset table, with no shell, no bridge and no threads of its own.
//
//   bench_engine [URL ...]    one window per URL (default app://localhost/index.html)
//
// The first window is shown once its page has loaded, the others at once. Web data lives in a
// persistent profile under $HOME, so a second start with the same HOME is a warm one.
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include "framework/context.h"
#include "framework/scheme_handler.h"

int main(int argc, char** argv) {
    fw::SchemeHandler::register_scheme("app");
    // The engine's sandbox cannot start as root, as in the application.
    if (::geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);

    QStringList urls;
    for (const QString& a : app.arguments().mid(1))
        if (!a.startsWith(u'-')) urls << a;
    if (urls.isEmpty()) urls << QStringLiteral("app://localhost/index.html");

    const fw::AssetSet assets = qv_generated::asset_set();
    const QString store = QDir::homePath() + QStringLiteral("/.local/share/bench-engine/webstore");
    auto* profile = new QWebEngineProfile(QStringLiteral("default"), &app);
    profile->setPersistentStoragePath(store);
    profile->setCachePath(store + QStringLiteral("/cache"));
    // Served as the application serves them: its origin, its pages' policies.
    profile->installUrlSchemeHandler(
        "app", new fw::SchemeHandler(
                   assets, fw::AppOrigin{QStringLiteral("app"), QStringLiteral("localhost")},
                   qv_generated::app_context(assets).page_policies, profile));

    for (int i = 0; i < urls.size(); ++i) {
        auto* view = new QWebEngineView;
        view->setAttribute(Qt::WA_DeleteOnClose);
        view->setPage(new QWebEnginePage(profile, view));
        view->setWindowTitle(i == 0 ? QStringLiteral("bench-engine")
                                    : QStringLiteral("bench-engine %1").arg(i));
        if (i == 0) {
            view->resize(384, 488);
            QObject::connect(
                view, &QWebEngineView::loadFinished, view, [view] { view->show(); },
                Qt::SingleShotConnection);
        } else {
            view->resize(480, 640);
            view->show();
        }
        view->load(QUrl(urls[i]));
    }
    return app.exec();
}
