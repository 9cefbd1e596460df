// The application's side of the reopen channel: listening for later starts, closing for good, and
// the reopen run event each start raises.
#include "framework/application.h"
#include "framework/reopen_channel.h"
#include "framework/web_window.h"

namespace fw {

Result<void> Application::listen_for_reopen(const QString& socket_path) {
    return on_main([&]() -> Result<void> {
        QString error;
        if (!reopen_->listen(socket_path, &error)) return err(error);
        return {};
    });
}

void Application::stop_listening_for_reopen() {
    reopen_->close();
}

void Application::raise_reopen() {
    if (exiting_ || !run_event_handler_) return;
    RunEvent e{RunEvent::Kind::Reopen};
    for (const auto& [label, w] : windows_)
        if (w && w->isVisible() && !w->isMinimized()) e.has_visible_windows = true;
    run_event_handler_(*this, e);
}

}  // namespace fw
