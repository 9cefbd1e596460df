// Window-configuration records from config entries and from pages.
#include "framework/window_config.h"

#include <gtest/gtest.h>

#include <QJsonArray>

#include "framework/context.h"

TEST(WindowConfig, CamelAndKebabKeysAndTypeErrors) {
    auto c =
        fw::WindowConfig::from_json({{"label", "room-1"},
                                     {"min-width", 715},
                                     {"minHeight", 600},
                                     {"always-on-top", true},
                                     {"backgroundThrottling", "disabled"},
                                     {"trafficLightPosition", QJsonObject{{"x", 16}, {"y", 27}}}});
    ASSERT_TRUE(c.ok());
    EXPECT_EQ(c.value().min_width, 715);
    EXPECT_EQ(c.value().min_height, 600);
    EXPECT_TRUE(c.value().always_on_top);
    EXPECT_TRUE(c.value().background_throttling_disabled);
    EXPECT_EQ(c.value().traffic_light_position, QPointF(16, 27));

    auto bad = fw::WindowConfig::from_json({{"label", "x"}, {"width", "wide"}});
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error(), "invalid type for `width`: expected a number");
    EXPECT_FALSE(fw::WindowConfig::from_json({{"label", ""}}).ok());
}

TEST(WindowConfig, PagesCannotSetWhatOnlyTheShellSets) {
    QJsonArray id;
    for (char b : QByteArray("QuelvaneSession\x01", 16)) id.append(int(b));
    auto c = fw::WindowConfig::from_page_json({{"label", "dm-1"},
                                               {"proxyUrl", "http://evil:1"},
                                               {"data-directory", "/tmp/x"},
                                               {"additionalBrowserArgs", "--no-sandbox"},
                                               {"userAgent", "x"},
                                               {"devtools", true},
                                               {"dataStoreIdentifier", id}});
    ASSERT_TRUE(c.ok());
    EXPECT_TRUE(c.value().proxy_url.isEmpty());
    EXPECT_TRUE(c.value().data_directory.isEmpty());
    EXPECT_TRUE(c.value().additional_browser_args.isEmpty());
    EXPECT_TRUE(c.value().user_agent.isEmpty());
    EXPECT_FALSE(c.value().devtools.has_value());
    EXPECT_FALSE(c.value().data_store_identifier.has_value());
    auto shell_side = fw::WindowConfig::from_json({{"label", "dm-1"}, {"dataStoreIdentifier", id}});
    EXPECT_EQ(shell_side.value().data_store_identifier, QByteArray("QuelvaneSession\x01", 16));
}

TEST(WindowConfig, NumbersBeyondAWindowAreRefusedBeforeAnyConversion) {
    const std::pair<QJsonObject, const char*> cases[] = {
        {{{"width", 1e300}}, "invalid value for `width`: out of range"},
        {{{"height", -1}}, "invalid value for `height`: out of range"},
        {{{"minWidth", 16777216}}, "invalid value for `minWidth`: out of range"},
        {{{"x", -1e20}}, "invalid value for `x`: out of range"},
        {{{"trafficLightPosition", QJsonObject{{"x", 1e300}, {"y", 1}}}},
         "invalid value for `trafficLightPosition`: out of range"},
    };
    for (auto [obj, text] : cases) {
        obj.insert("label", "dm-1");
        auto c = fw::WindowConfig::from_page_json(obj);
        ASSERT_FALSE(c.ok()) << text;
        EXPECT_EQ(c.error().toStdString(), text);
    }
    auto edge = fw::WindowConfig::from_page_json(
        {{"label", "dm-1"}, {"width", 16777215}, {"x", -16777215}});
    ASSERT_TRUE(edge.ok()) << edge.error().toStdString();
    EXPECT_EQ(edge.value().x, -16777215);
}

// The generated context reads its window entries through this; a broken one ends the start with
// status 101 and a message, never with an abort.
TEST(ContextWindow, ABrokenEntryEndsTheProcessWithStatus101) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EQ(fw::context_window(R"({"label":"main","width":384})").width, 384);
    EXPECT_EXIT(fw::context_window(R"({"label":"main","width":"wide"})"),
                ::testing::ExitedWithCode(101),
                "the generated context failed during creation: invalid window entry: invalid type "
                "for `width`: expected a number");
    EXPECT_EXIT(fw::context_window("[1]"), ::testing::ExitedWithCode(101),
                "the generated context failed during creation");
}
