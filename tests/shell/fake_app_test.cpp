#include "fake_app.h"

#include <gtest/gtest.h>

TEST(FakeApp, RecordsWindowOperationsAndFailsForMissingWindows) {
    FakeApp app;
    app.windows["main"] = FakeWindow{"Quelvane", false, false};
    EXPECT_TRUE(app.show("main").ok());
    EXPECT_FALSE(app.show("gone").ok());
    EXPECT_TRUE(app.set_always_on_top("main", true).ok());
    EXPECT_EQ(app.calls, (QStringList{"show:main", "show:gone", "set_always_on_top:main=true"}));
    EXPECT_TRUE(app.windows["main"].visible);
    EXPECT_TRUE(app.windows["main"].always_on_top);
}
