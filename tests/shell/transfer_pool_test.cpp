// Transfers on threads of their own: quitting and opening windows go on while every worker
// the app has would be taken by image saves hanging on a silent server.
#include "shell/transfer_pool.h"

#include <gtest/gtest.h>

#include <QThreadPool>
#include <atomic>
#include <optional>

#include "fake_app.h"
#include "shell/pinned_windows.h"
#include "shell/router.h"
#include "shell/session_data_store.h"
#include "shell/session_lock.h"
#include "shell/tray.h"
#include "test_http_server.h"

namespace {

// Tasks go to the worker pool, as in the running application.
class PooledApp : public FakeApp {
  public:
    void spawn(std::function<void()> task) override {
        QThreadPool::globalInstance()->start(std::move(task));
    }
};

bool wait_until(const std::function<bool()>& done, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

void invoke(PooledApp& app, const QString& cmd, const QJsonObject& args,
            std::atomic<int>& settled) {
    fw::InvokeMessage msg;
    msg.cmd = cmd;
    msg.args = args;
    msg.window_label = "main";
    msg.app_origin = true;
    msg.resolver = fw::Resolver([&settled](bool, const QJsonValue&) { ++settled; });
    ASSERT_TRUE(shell::app_invoke_handler(app, std::move(msg)));
}

TEST(TransferPool, QuitAndWindowCreationNeverWaitBehindStalledTransfers) {
    std::optional<TestHttpServer> server(std::in_place);
    server->route("/silent.png", {200, "OK", {}, {}, true, TestHttpServer::Pace::Silent});
    PooledApp app;
    app.states.manage(std::make_shared<shell::SessionLock>());
    app.states.manage(std::make_shared<shell::PinnedWindows>());
    app.states.manage(std::make_shared<shell::SessionDataStore>(
        shell::SessionDataStore{shell::data_store_id_for_slot(1)}));
    app.windows["main"] = FakeWindow{"Quelvane"};

    const int saves = QThreadPool::globalInstance()->maxThreadCount() + shell::kTransferThreads;
    std::atomic<int> saved{0};
    for (int i = 0; i < saves; ++i)
        invoke(app, "save_image_to_downloads", {{"url", server->url("/silent.png")}}, saved);

    struct Row {
        const char* what;
        std::function<void(std::atomic<int>& done)> start;
        int answers;  // settled calls that show it went through
    };
    const Row rows[] = {
        {"confirm_quit", [&](std::atomic<int>& done) { invoke(app, "confirm_quit", {}, done); }, 1},
        {"create_secondary_window",
         [&](std::atomic<int>& done) {
             invoke(app, "create_secondary_window",
                    {{"options", QJsonObject{{"label", "room-1"}, {"url", "index.html"}}}}, done);
         },
         1},
    };
    for (const auto& row : rows) {
        std::atomic<int> done{0};
        row.start(done);
        EXPECT_TRUE(wait_until([&] { return done == row.answers; }, std::chrono::seconds(20)))
            << row.what << " waited behind " << saves << " stalled image saves";
    }
    const size_t asked = app.dialogs.size();
    shell::handle_tray_menu_event(app, "quit");
    EXPECT_TRUE(wait_until(
        [&] {
            std::lock_guard l(app.mu);
            return app.dialogs.size() == asked + 1;
        },
        std::chrono::seconds(20)))
        << "the tray's Quit asked nothing while image saves stalled";

    // The server goes, the stalled saves fail, and the queued ones after them.
    server.reset();
    EXPECT_TRUE(wait_until([&] { return saved == saves; }, std::chrono::seconds(120)));
}

}  // namespace
