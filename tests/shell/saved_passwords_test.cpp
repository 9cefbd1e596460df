// Saved passwords through the real Secret Service (gnome-keyring in the test desktop session).
#include <gtest/gtest.h>
#include <unistd.h>

#include "shell/commands.h"

namespace {

TEST(SavedPasswords, SaveReadOverwriteDeleteAndAccountsAreExact) {
    if (qEnvironmentVariableIsEmpty("QV_IN_DESKTOP_SESSION"))
        GTEST_SKIP() << "needs the keyring of tests/harness/desktop-session";
    // Names of this run only, so that runs sharing a keyring never meet.
    const QString alice = QStringLiteral("Alice-%1").arg(getpid()), lower = alice.toLower();
    const QString password = QStringLiteral("p\u00e4ss w\u00f6rd \u2713 \"quoted\"");

    auto missing = shell::get_saved_password(alice);
    ASSERT_TRUE(missing.ok()) << missing.error().toStdString();
    EXPECT_TRUE(missing.value().isNull());
    EXPECT_TRUE(shell::delete_saved_password(alice).value().isNull());  // nothing to delete

    auto saved = shell::save_saved_password(alice, password);
    ASSERT_TRUE(saved.ok()) << saved.error().toStdString();
    EXPECT_TRUE(saved.value().isNull());
    EXPECT_EQ(shell::get_saved_password(alice).value(), QJsonValue(password));
    EXPECT_TRUE(shell::get_saved_password(lower).value().isNull());  // another account

    ASSERT_TRUE(shell::save_saved_password(lower, "second").ok());
    ASSERT_TRUE(shell::save_saved_password(alice, "overwritten").ok());
    EXPECT_EQ(shell::get_saved_password(alice).value(), QJsonValue("overwritten"));
    EXPECT_EQ(shell::get_saved_password(lower).value(), QJsonValue("second"));

    EXPECT_TRUE(shell::delete_saved_password(alice).value().isNull());
    EXPECT_TRUE(shell::get_saved_password(alice).value().isNull());
    EXPECT_EQ(shell::get_saved_password(lower).value(), QJsonValue("second"));
    EXPECT_TRUE(shell::delete_saved_password(lower).ok());
}

}  // namespace
