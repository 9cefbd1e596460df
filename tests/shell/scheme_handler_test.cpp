// The page policy placed into served pages ahead of every script, keeping the character set early,
// and the policy each page gets.
#include "framework/scheme_handler.h"

#include <gtest/gtest.h>

#include "framework/context.h"
#include "framework/page_policy.h"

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

// The directive of a policy by name: its sources, or nothing.
std::optional<QStringList> directive(const QString& policy, const QString& name) {
    for (const QString& d : policy.split(u';')) {
        QStringList words = d.trimmed().split(u' ', Qt::SkipEmptyParts);
        if (!words.isEmpty() && words.takeFirst() == name) return words;
    }
    return std::nullopt;
}

TEST(PagePolicy, EveryPageHasOneNamingEveryScriptOfTheAssetSetAndNoInlineScript) {
    const fw::AppContext ctx = qv_generated::app_context(qv_generated::asset_set());
    int pages = 0;
    for (const QString& key : ctx.assets.keys()) {
        if (!key.endsWith(u".html")) continue;
        ++pages;
        const QUrl url(QStringLiteral("app://localhost") + key);
        const auto policy = fw::policy_for(ctx.page_policies, key, url);
        ASSERT_TRUE(policy) << key.toStdString();
        const auto script = directive(*policy, QStringLiteral("script-src"));
        ASSERT_TRUE(script) << policy->toStdString();
        EXPECT_EQ(script->value(0), QStringLiteral("'self'"));
        EXPECT_FALSE(script->contains(QStringLiteral("'unsafe-inline'")));
        EXPECT_FALSE(script->contains(QStringLiteral("'unsafe-eval'")));
        for (const QString& hash : ctx.assets.script_hashes())
            EXPECT_TRUE(script->contains(hash)) << key.toStdString() << " " << hash.toStdString();
        EXPECT_EQ(directive(*policy, QStringLiteral("object-src")), QStringList{"'none'"});
        EXPECT_EQ(directive(*policy, QStringLiteral("base-uri")), QStringList{"'none'"});
        EXPECT_EQ(directive(*policy, QStringLiteral("form-action")), QStringList{"'none'"});
        EXPECT_EQ(directive(*policy, QStringLiteral("default-src")), QStringList{"'self'"});
    }
    EXPECT_EQ(pages, 6);
}

TEST(PagePolicy, ChosenByThePageAndTheQueryItsWindowLoadsItWith) {
    const std::vector<fw::PagePolicy> policies = {
        {"/index.html", "popout=dmcall", "call"},
        {"/index.html", "", "main"},
        {"/toast.html", "", "toast"},
    };
    const std::tuple<const char*, const char*, std::optional<QString>> cases[] = {
        {"/index.html", "app://localhost/index.html", "main"},
        {"/index.html", "app://localhost/index.html?popout=dmcall&code=a", "call"},
        {"/index.html", "app://localhost/index.html?code=a&popout=dmcall", "call"},
        {"/index.html", "app://localhost/index.html?popout=dm&code=dmcall", "main"},
        {"/index.html", "app://localhost/index.html?popout=dmcallx", "main"},
        {"/index.html", "app://localhost/?popout=dmcall", "call"},
        {"/toast.html", "app://localhost/toast.html?popout=dmcall", "toast"},
        {"/extlink.html", "app://localhost/extlink.html", std::nullopt},
    };
    for (const auto& [key, url, expected] : cases)
        EXPECT_EQ(fw::policy_for(policies, key, QUrl(url)), expected) << url;
}

}  // namespace
