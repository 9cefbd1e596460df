// The sign-in lock on real files: the name rule, and the lock against other open files and other
// processes.
#include "shell/login_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "fake_app.h"
#include "shell/commands.h"
#include "shell/session_lock.h"
#include "sleeping_child.h"

namespace {

TEST(LoginLockName, LowerCasedThenOnlyAsciiLettersDigitsUnderscoreAndHyphen) {
    const std::pair<QString, QString> cases[] = {
        {"Alice", "alice"},
        {"A.lice", "alice"},
        {"bob_Smith-2", "bob_smith-2"},
        {"\u212aelvin", "kelvin"},      // Kelvin sign
        {"\u0130stanbul", "istanbul"},  // dotted capital I: i and a combining dot, which goes
        {"J\u00fcrgen M\u00fcller", "jrgenmller"},
        {"  .!?@ ", ""},
        {"\u65e5\u672c\u8a9e", ""},
        {"\u00c4\u00d6\u00dc", ""},
        {"", ""},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(shell::sanitized_account_name(name), expected) << name.toStdString();
}

// Whether another open file could lock this account now (as another instance would).
bool free_elsewhere(const QString& dir, const QString& name) {
    const QByteArray path = QFile::encodeName(dir + "/session-locks/" + name + ".lock");
    const int fd = ::open(path.constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return ok;
}

// A process that locks one account's file and keeps it until it is killed.
pid_t hold_in_child(const QString& dir, const QString& name) {
    int ready[2];
    if (pipe(ready) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(ready[0]);
        const QByteArray path = QFile::encodeName(dir + "/session-locks/" + name + ".lock");
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT, 0666);
        if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) _exit(2);
        char c = 1;
        (void)!write(ready[1], &c, 1);
        for (;;) pause();
    }
    close(ready[1]);
    char c;
    const bool locked = read(ready[0], &c, 1) == 1;
    close(ready[0]);
    return locked ? pid : -1;
}

class LoginLock : public ::testing::Test {
  protected:
    void SetUp() override { app.data_dir = home.path() + "/data/com.quelvane.native"; }
    fw::Result<QJsonValue> acquire(const QString& name) {
        return shell::acquire_login_lock(app, lock, name);
    }
    QString dir() const { return app.data_dir; }

    QTemporaryDir home;
    FakeApp app;
    shell::SessionLock lock;
};

TEST_F(LoginLock, OneAccountAtATimeAndTheNewOneLockedBeforeTheOldGoes) {
    EXPECT_EQ(acquire("Alice").value(), QJsonValue(true));
    EXPECT_TRUE(QFile::exists(dir() + "/session-locks/alice.lock"));
    EXPECT_FALSE(free_elsewhere(dir(), "alice"));
    EXPECT_EQ(acquire("A.lice").value(), QJsonValue(false));  // the same file, already held here
    EXPECT_FALSE(free_elsewhere(dir(), "alice"));             // ... and still held

    EXPECT_EQ(acquire("bob").value(), QJsonValue(true));
    EXPECT_TRUE(free_elsewhere(dir(), "alice"));
    EXPECT_FALSE(free_elsewhere(dir(), "bob"));

    EXPECT_TRUE(shell::release_login_lock(lock).value().isNull());
    EXPECT_TRUE(free_elsewhere(dir(), "bob"));
    EXPECT_TRUE(QFile::exists(dir() + "/session-locks/bob.lock"));  // the file stays
    EXPECT_TRUE(shell::release_login_lock(lock).value().isNull());  // nothing held: still fine
    EXPECT_EQ(acquire("alice").value(), QJsonValue(true));
}

TEST_F(LoginLock, AnotherProcessHoldsItUntilItDies) {
    ASSERT_EQ(acquire("alice").value(), QJsonValue(true));
    const pid_t other = hold_in_child(dir(), "carol");
    ASSERT_GT(other, 0);
    EXPECT_EQ(acquire("Carol").value(), QJsonValue(false));
    EXPECT_FALSE(free_elsewhere(dir(), "alice"));  // a failed acquire keeps what we hold
    kill(other, SIGKILL);
    waitpid(other, nullptr, 0);
    EXPECT_EQ(acquire("Carol").value(), QJsonValue(true));
    EXPECT_TRUE(free_elsewhere(dir(), "alice"));
}

TEST_F(LoginLock, AStartedChildDoesNotKeepIt) {
    ASSERT_EQ(acquire("dave").value(), QJsonValue(true));
    SleepingChild child;
    shell::release_login_lock(lock);
    EXPECT_TRUE(free_elsewhere(dir(), "dave"));
}

TEST_F(LoginLock, Failures) {
    EXPECT_EQ(acquire(" .. ").error(), "Invalid username");
    EXPECT_FALSE(QDir(dir()).exists());  // nothing was touched

    QDir().mkpath(dir() + "/session-locks/erin.lock");  // a folder where the file should be
    EXPECT_EQ(acquire("erin").value(), QJsonValue(false));

    QDir(dir()).removeRecursively();
    QFile blocker(dir());  // a file where the application folder should be
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    EXPECT_EQ(acquire("erin").error(), "Not a directory (os error 20)");

    app.data_dir_ok = false;
    EXPECT_EQ(acquire("erin").error(), "no application data folder");
    EXPECT_FALSE(lock.fd.has_value());
}

}  // namespace
