// The update download against a local TLS server: address check, status texts, progress
// events, the ".dmg" rule, and the hand-over that ends the process.
#include <gtest/gtest.h>

#include <QJsonObject>

#include "fake_app.h"
#include "qt_print.h"
#include "test_http_server.h"
#include "transfer_limit_cases.h"
#include "update_rig.h"

namespace {

const QString kNotPublished = QString::fromUtf8(
    "This server hasn't published a macOS update yet — download it from the website.");

TEST(UpdateProgress, KeysInOrderPercentCutTowardsZeroAndMinusOneWithoutATotal) {
    struct Case {
        quint64 downloaded, total;
        const char* json;
    };
    const Case cases[] = {
        {65536, 0, R"({"downloaded":65536,"total":0,"percent":-1})"},
        {0, 10, R"({"downloaded":0,"total":10,"percent":0})"},
        {1, 3, R"({"downloaded":1,"total":3,"percent":33})"},
        {2, 3, R"({"downloaded":2,"total":3,"percent":66})"},
        {3, 3, R"({"downloaded":3,"total":3,"percent":100})"},
        {50ull << 20, 200ull << 20, R"({"downloaded":52428800,"total":209715200,"percent":25})"},
        {2ull << 30, 2ull << 30, R"({"downloaded":2147483648,"total":2147483648,"percent":100})"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shell::update_progress_json(c.downloaded, c.total), c.json) << c.json;
}

class UpdateDownload : public ::testing::Test {
  protected:
    shell::CommandResult run(const QString& url) {
        return shell::download_and_install_update(app, url, rig.system());
    }
    // The progress events, checked for shape: one per 64 KiB written, and one for the rest.
    std::vector<QJsonObject> progress(qint64 size) {
        std::vector<QJsonObject> events;
        for (const auto& e : app.emitted) {
            EXPECT_EQ(e.event, "update-download-progress");
            EXPECT_TRUE(e.target.isEmpty()) << "progress goes to every window";
            EXPECT_TRUE(e.payload_json.startsWith(R"({"downloaded":)")) << "sent as JSON text";
            events.push_back(e.payload.toObject());
        }
        for (size_t i = 0; i + 1 < events.size(); ++i) {
            const double chunk = events[i]["downloaded"].toDouble() -
                                 (i ? events[i - 1]["downloaded"].toDouble() : 0);
            EXPECT_GE(chunk, double(shell::kUpdateChunk)) << "event " << i;
        }
        return events;
    }

    FakeApp app;
    UpdateRig rig;
    TestHttpServer server{true};
    const QByteArray body = QByteArray(300000, 'u');
};

TEST_F(UpdateDownload, RefusesAnythingButHttpsBeforeAnyRequest) {
    const QString address = server.url("/Quelvane.dmg").mid(5);  // "://127.0.0.1:port/..."
    for (const QString& url : {"http" + address, "HTTPS" + address, "ftp" + address}) {
        const auto r = run(url);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error(), "Invalid update URL");
    }
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(UpdateDownload, FailuresBeforeTheBodyEmitNothing) {
    const int closed = TestHttpServer::closed_port();
    struct Case {
        QString url, error;
    };
    const Case cases[] = {
        {server.url("/missing.dmg"), "Download failed (404 Not Found)"},
        {QStringLiteral("https://127.0.0.1:%1/Quelvane.dmg").arg(closed),
         QStringLiteral("error sending request for url (https://127.0.0.1:%1/Quelvane.dmg)")
             .arg(closed)},
    };
    for (const auto& c : cases) {
        const auto r = run(c.url);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error(), c.error);
    }
    EXPECT_TRUE(app.emitted.empty());
    EXPECT_EQ(rig.entries(rig.temp), QStringList{});
}

// A download that began on https stays on it: a redirect to plain http, directly or after a hop,
// ends it before anything is asked of the plain server.
TEST_F(UpdateDownload, ARedirectFromHttpsNeverLeadsToPlainHttp) {
    TestHttpServer plain;
    plain.route("/Quelvane.dmg", {200, "OK", {}, body});
    const QString downgraded = plain.url("/Quelvane.dmg");
    server.route("/down.dmg", {302, "Found", {{"Location", downgraded.toUtf8()}}, {}});
    server.route("/hop.dmg", {302, "Found", {{"Location", "/down.dmg"}}, {}});
    for (const char* path : {"/down.dmg", "/hop.dmg"}) {
        const auto r = run(server.url(path));
        ASSERT_FALSE(r.ok()) << path;
        EXPECT_EQ(r.error(), "error following redirect for url (" + downgraded + ")") << path;
    }
    EXPECT_TRUE(plain.requests().isEmpty());
    EXPECT_TRUE(app.emitted.empty());
}

TEST_F(UpdateDownload, WithoutALengthEveryEventHasTotalZeroAndPercentMinusOne) {
    server.route("/latest", {200, "OK", {}, body, false});
    const auto r = run(server.url("/latest"));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), kNotPublished) << "only after the whole body";
    const auto events = progress(body.size());
    ASSERT_FALSE(events.empty());
    for (const auto& e : events) {
        EXPECT_EQ(e["total"].toDouble(), 0);
        EXPECT_EQ(e["percent"].toDouble(), -1);
    }
    EXPECT_EQ(events.back()["downloaded"].toDouble(), body.size());
    EXPECT_EQ(rig.entries(rig.temp), QStringList{}) << "the private download folder is removed";
}

TEST_F(UpdateDownload, AKnownLengthGivesTheRightPercents) {
    server.route("/Quelvane.dmg", {200, "OK", {}, body});
    const auto r = run(server.url("/Quelvane.dmg?build=2"));  // the query stays in the name
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), kNotPublished);
    const auto events = progress(body.size());
    ASSERT_FALSE(events.empty());
    for (const auto& e : events) {
        EXPECT_EQ(e["total"].toDouble(), body.size());
        EXPECT_EQ(e["percent"].toDouble(),
                  std::trunc(e["downloaded"].toDouble() * 100 / body.size()));
    }
    EXPECT_EQ(events.back()["percent"].toDouble(), 100);
}

TEST_F(UpdateDownload, InstallFailuresComeAfterTheDownload) {
    server.route("/Quelvane.dmg", {200, "OK", {}, body});
    rig.executable = rig.root.filePath("bin/quelvane");
    const auto r = run(server.url("/Quelvane.dmg"));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(),
              QString::fromUtf8("Running outside an .app bundle — install the update manually."));
    EXPECT_EQ(progress(body.size()).back()["downloaded"].toDouble(), body.size());
}

TEST_F(UpdateDownload, TransfersPastTheirLimitsFailWithTheirOwnTextsAndLeaveNothing) {
    for (const auto& c : route_limit_cases(server, ".dmg", {})) {
        rig.limits = c.limits;
        const auto r = run(server.url(c.path));
        ASSERT_FALSE(r.ok()) << c.path.toStdString();
        EXPECT_EQ(r.error(), c.text) << c.path.toStdString();
        EXPECT_EQ(rig.entries(rig.temp), QStringList{})
            << c.path.toStdString() << ": the download is removed";
    }
    EXPECT_EQ(rig.installed_version(), "#!/bin/sh\necho 1\n");
    EXPECT_TRUE(rig.events.isEmpty());
}

TEST_F(UpdateDownload, ASignedImageIsInstalledAndTheProcessEnds) {
    QFile image(rig.image("Quelvane.app", "2", rig.key));
    ASSERT_TRUE(image.open(QIODevice::ReadOnly));
    server.route("/updates/", {200, "OK", {}, image.readAll()});
    // An address ending in "/" saves as "Quelvane_Update.dmg", which passes the ".dmg" rule.
    try {
        (void)run(server.url("/updates/"));
        FAIL() << "the process should have ended";
    } catch (const ExitCalled& exit) {
        EXPECT_EQ(exit.status, 0);
    }
    EXPECT_EQ(rig.installed_version(), "#!/bin/sh\necho 2\n");
    EXPECT_EQ(rig.events, (QStringList{"release", "launch " + rig.installed}));
    EXPECT_EQ(rig.entries(rig.temp), QStringList{});
}

}  // namespace
