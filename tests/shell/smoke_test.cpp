#include <gtest/gtest.h>

#include "shell/run.h"

TEST(Run, TranslocationMarker) {
    EXPECT_TRUE(shell::is_app_translocated("/private/var/folders/x/AppTranslocation/1/Quelvane Native.app"));
    EXPECT_FALSE(shell::is_app_translocated("/Applications/Quelvane Native.app"));
}
