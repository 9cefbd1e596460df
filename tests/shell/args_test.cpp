// Decoding of command arguments: missing keys, wrong types (null among them) and exact ids.
#include "framework/args.h"

#include <gtest/gtest.h>

#include <QJsonArray>

#include "qt_print.h"

namespace {

TEST(Args, MissingWrongTypeAndNull) {
    const QJsonObject args{{"name", "x"}, {"flag", QJsonValue()}, {"n", 5},
                           {"big", 1.5},  {"huge", 1e19},         {"list", QJsonArray{}}};
    const fw::Args a(args, QStringLiteral("cmd"));
    EXPECT_EQ(a.text("name").value(), "x");
    EXPECT_EQ(a.text("none").error(), "command cmd missing required key none");
    EXPECT_EQ(a.boolean("flag").error(),
              "invalid args `flag` for command `cmd`: invalid type: null, expected a boolean");
    EXPECT_EQ(a.text("n").error(),
              "invalid args `n` for command `cmd`: invalid type: integer `5`, expected a string");
    EXPECT_EQ(a.text("big").error(),
              "invalid args `big` for command `cmd`: invalid type: floating point `1.5`, expected "
              "a string");
    // beyond 64 bits a whole number is told as the floating point it is, never converted
    EXPECT_EQ(a.text("huge").error(),
              "invalid args `huge` for command `cmd`: invalid type: floating point `1e+19`, "
              "expected a string");
    EXPECT_EQ(a.object("list").error(),
              "invalid args `list` for command `cmd`: invalid type: sequence, expected a map");
    EXPECT_TRUE(a.value("flag").ok());  // present, if null
}

TEST(Args, IdsAreExactWholeNumbers) {
    const std::pair<QJsonValue, bool> cases[] = {
        {0, true},
        {1, true},
        {9007199254740991.0, true},
        {9007199254740992.0, false},
        {-1, false},
        {1.5, false},
        {1e300, false},
        {QJsonValue("1"), false},
        {QJsonValue(), false},
    };
    for (const auto& [v, ok] : cases) {
        EXPECT_EQ(fw::exact_id(v).has_value(), ok) << v.toDouble();
        if (ok) EXPECT_EQ(double(*fw::exact_id(v)), v.toDouble());
    }
    EXPECT_EQ(fw::Args(QJsonObject{{"handler", 2.5}}, QStringLiteral("plugin:event|listen"))
                  .id("handler")
                  .error(),
              "invalid args `handler` for command `plugin:event|listen`: "
              "invalid type: floating point `2.5`, expected a whole number from 0 to 2^53 - 1");
}

}  // namespace
