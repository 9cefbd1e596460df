// The page policy placed into served pages ahead of every script, keeping the character set early.
#include "framework/scheme_handler.h"

#include <gtest/gtest.h>

#include "framework/context.h"

namespace {

const QString kPolicy = QStringLiteral("script-src 'self'; object-src 'none'");
const QByteArray kMeta =
    R"(<meta http-equiv="Content-Security-Policy" content="script-src 'self'; object-src 'none'">)";

TEST(PagePolicy, PlacedBeforeTheFirstScript) {
    const std::pair<QByteArray, QByteArray> cases[] = {
        {"<!DOCTYPE html><html><head>\n<meta charset=\"UTF-8\">\n<script>1</script>",
         "<!DOCTYPE html><html><head>\n<meta charset=\"UTF-8\">" + kMeta + "\n<script>1</script>"},
        {"<html><HEAD lang=en><script>1</script><meta charset=utf-8>",
         "<html><HEAD lang=en>" + kMeta + "<script>1</script><meta charset=utf-8>"},
        {"<html><header></header><script>1</script>",
         kMeta + "<html><header></header><script>1</script>"},
        {"<p>no head</p>", kMeta + "<p>no head</p>"},
    };
    for (const auto& [page, expected] : cases) {
        EXPECT_EQ(fw::with_content_security_policy(page, kPolicy).toStdString(),
                  expected.toStdString());
    }
    EXPECT_EQ(fw::with_content_security_policy("<head>", {}), "<head>");
    EXPECT_EQ(
        fw::with_content_security_policy("<head>", QStringLiteral("a \"b\" & c")),
        R"(<head><meta http-equiv="Content-Security-Policy" content="a &quot;b&quot; &amp; c">)");
}

TEST(PagePolicy, TheApplicationsPolicyNamesEveryScriptOfTheAssetSet) {
    const fw::AppContext ctx = qv_generated::app_context(qv_generated::asset_set());
    const QString policy = ctx.content_security_policy;
    EXPECT_TRUE(policy.startsWith(QStringLiteral("script-src 'self' "))) << policy.toStdString();
    EXPECT_TRUE(policy.endsWith(QStringLiteral("; object-src 'none'; base-uri 'none'")));
    EXPECT_FALSE(policy.contains(QStringLiteral("'unsafe-inline'")));
    EXPECT_FALSE(policy.contains(QStringLiteral("'unsafe-eval'")));
    for (const QString& hash : ctx.assets.script_hashes())
        EXPECT_TRUE(policy.contains(hash)) << hash.toStdString();
}

}  // namespace
