// The switches the application adds to the engine's, without losing those the environment gives.
#include "framework/engine_flags.h"

#include <gtest/gtest.h>

namespace {

struct FeatureCase {
    const char* flags;
    const char* expected;
};

TEST(EngineFlags, ADisabledFeatureJoinsTheListTheEnvironmentSet) {
    const FeatureCase cases[] = {
        {"", "--disable-features=Audio"},
        {"--use-fake-ui-for-media-stream",
         "--use-fake-ui-for-media-stream --disable-features=Audio"},
        {"--disable-features=WebRtcHideLocalIpsWithMdns",
         "--disable-features=Audio,WebRtcHideLocalIpsWithMdns"},
        {"--a --disable-features=X --b", "--a --disable-features=Audio,X --b"},
        {"--disable-features=\"X,Y\" --b", "--disable-features=\"Audio,X,Y\" --b"},
        {"--disable-features= --b", "--disable-features=Audio --b"},
        // The engine reads the last of two switches only.
        {"--disable-features=X --disable-features=Y",
         "--disable-features=X --disable-features=Audio,Y"},
        // Only a switch counts, not the same text inside another switch's value.
        {"--js-flags=--disable-features=X",
         "--js-flags=--disable-features=X --disable-features=Audio"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fw::with_disabled_feature(c.flags, "Audio").toStdString(), c.expected) << c.flags;
}

TEST(EngineFlags, TheEnvironmentKeepsItsSwitchesAndItsSayOnTheAudioService) {
    const QByteArray from_tests =
        "--use-fake-device-for-media-stream --disable-features=WebRtcHideLocalIpsWithMdns";
    const QByteArray flags = fw::with_engine_flags(from_tests);
    EXPECT_TRUE(flags.contains("--use-fake-device-for-media-stream"));
    EXPECT_TRUE(
        flags.contains("--disable-features=AudioServiceOutOfProcess,WebRtcHideLocalIpsWithMdns"))
        << flags.toStdString();
    EXPECT_EQ(flags.count("--disable-features"), 1);
    EXPECT_TRUE(flags.contains("--disable-backgrounding-occluded-windows"));
    // Run again over its own output (a child started with this environment), nothing is added
    // twice.
    EXPECT_EQ(fw::with_engine_flags(flags), flags);

    const QByteArray out_of_process =
        fw::with_engine_flags("--enable-features=AudioServiceOutOfProcess");
    EXPECT_FALSE(out_of_process.contains("--disable-features")) << out_of_process.toStdString();
}

}  // namespace
