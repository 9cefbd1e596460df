#include "framework/origin_policy.h"

namespace fw {
namespace {

// Schemes the engine itself serves to any page: nothing outside the page is reached by them.
bool is_web_scheme(const QString& scheme) {
    return scheme == u"http" || scheme == u"https" || scheme == u"about" || scheme == u"blob" ||
           scheme == u"data";
}

bool goes_to_opener(const QString& scheme) {
    return scheme == u"http" || scheme == u"https" || scheme == u"mailto" || scheme == u"tel";
}

}  // namespace

Navigation navigation_for(const AppOrigin& app, bool app_window, bool main_frame,
                          const QUrl& target) {
    const QString scheme = target.scheme().toLower();
    if (app.contains(target)) {
        // A remote page never brings the application's pages (and their interface) into its window.
        return app_window ? Navigation::Accept : Navigation::Refuse;
    }
    // Frames keep to the web; accepting anything else would hand it to the system.
    if (!main_frame) return is_web_scheme(scheme) ? Navigation::Accept : Navigation::Refuse;
    if (app_window) return goes_to_opener(scheme) ? Navigation::Opener : Navigation::Refuse;
    if (scheme == app.scheme) return Navigation::Refuse;
    return is_web_scheme(scheme) ? Navigation::Accept : Navigation::Refuse;
}

bool scheme_request_allowed(const AppOrigin& app, const QUrl& request, const QUrl& initiator) {
    if (request.host() != app.host || request.port() != -1) return false;
    if (!initiator.isValid() || initiator.isEmpty()) return true;
    return app.contains(initiator);
}

bool media_permission_allowed(const AppOrigin& app, const QUrl& requesting_origin,
                              const QUrl& page_url) {
    return app.contains(requesting_origin) && app.contains(page_url);
}

}  // namespace fw
