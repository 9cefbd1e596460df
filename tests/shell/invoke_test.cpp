// The one-shot answer of a command call, given as a value or as JSON text.
#include "framework/invoke.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

namespace {

TEST(Resolver, JsonTextReachesATextSinkAsIsAndIsReadBackOtherwise) {
    const QByteArray text = R"({"b":1,"a":[true,null]})";
    QByteArray seen_text;
    int values = 0;
    fw::Resolver with_text([&](bool, const QJsonValue&) { ++values; },
                           [&](const QByteArray& json) { seen_text = json; });
    with_text.resolve_json(text);
    with_text.resolve(QJsonValue(5));  // settled already
    EXPECT_EQ(seen_text, text);
    EXPECT_EQ(values, 0);

    QJsonValue seen;
    bool ok = false;
    fw::Resolver value_only([&](bool o, const QJsonValue& v) { ok = o, seen = v; });
    value_only.resolve_json(text);
    EXPECT_TRUE(ok);
    EXPECT_EQ(seen, QJsonValue(QJsonObject{{"a", QJsonArray{true, QJsonValue()}}, {"b", 1}}));
    fw::Resolver scalar([&](bool, const QJsonValue& v) { seen = v; });
    scalar.resolve_json("\"text\"");
    EXPECT_EQ(seen, QJsonValue("text"));
}

}  // namespace
