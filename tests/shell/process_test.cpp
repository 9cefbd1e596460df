// Process services: the executable's path, and detached starts in a session of their own that
// inherit no descriptor of ours.
#include "platform/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include "bundle_fixture.h"
#include "qt_print.h"

namespace {

TEST(Process, ExecutablePathIsTheRunningProgram) {
    const auto path = platform::executable_path();
    ASSERT_TRUE(path);
    EXPECT_EQ(QFileInfo(*path).fileName(), "shell_tests");
    EXPECT_TRUE(QFileInfo(*path).isAbsolute());
}

TEST(Process, SpawnedProgramRunsInItsOwnSessionWithoutOurDescriptors) {
    QTemporaryDir dir;
    const int leaked = ::open("/dev/null", O_RDONLY);  // deliberately without close-on-exec
    ASSERT_GE(leaked, 0);
    const QString report = dir.filePath("report"), script = dir.filePath("report.sh");
    write_test_file(script,
                    "#!/bin/sh\n"
                    "argument=$1 out=$2 fd=$3\n"
                    "set -- $(cat /proc/$$/stat)\n"
                    "{ echo \"$argument\"; echo \"$6\"; readlink \"/proc/$$/fd/$fd\" || echo "
                    "closed; } > \"$out.part\"\n"
                    "mv \"$out.part\" \"$out\"\n",
                    0755);
    ASSERT_TRUE(
        platform::spawn_detached(script, {"first argument", report, QString::number(leaked)}));
    ::close(leaked);
    const QList<QByteArray> lines = wait_for_test_file(report).trimmed().split('\n');
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], "first argument");
    EXPECT_NE(lines[1].toLong(), static_cast<long>(getsid(0))) << "a session of its own";
    EXPECT_EQ(lines[2], "closed")
        << "a descriptor opened without close-on-exec still ends at the start";
}

TEST(Process, FailuresToStartAreReportedWithTheirCause) {
    QTemporaryDir dir;
    write_test_file(dir.filePath("not-executable"), "#!/bin/sh\n", 0644);
    struct Case {
        QString program;
        int error;
    };
    const Case cases[] = {
        {dir.filePath("missing"), ENOENT},
        {dir.filePath("not-executable"), EACCES},
        {"quelvane-no-such-program-on-path", ENOENT},
    };
    for (const auto& c : cases) {
        errno = 0;
        EXPECT_FALSE(platform::spawn_detached(c.program, {})) << c.program.toStdString();
        EXPECT_EQ(errno, c.error) << c.program.toStdString();
    }
    EXPECT_TRUE(platform::spawn_detached("true", {})) << "a bare name is looked up on PATH";
}

TEST(Process, SpawnedProgramGetsOurEnvironmentWithTheGivenEntriesOnTop) {
    QTemporaryDir dir;
    const QString report = dir.filePath("report"), script = dir.filePath("env.sh");
    write_test_file(script,
                    "#!/bin/sh\n{ echo \"$QV_TEST_KEPT\"; echo \"$QV_TEST_SET\"; } > \"$1.part\"\n"
                    "mv \"$1.part\" \"$1\"\n",
                    0755);
    qputenv("QV_TEST_KEPT", "ours");
    qputenv("QV_TEST_SET", "old");
    ASSERT_TRUE(platform::spawn_detached(script, {report}, {"QV_TEST_SET=new value"}));
    qunsetenv("QV_TEST_KEPT");
    qunsetenv("QV_TEST_SET");
    EXPECT_EQ(wait_for_test_file(report), "ours\nnew value\n");
}

TEST(Process, TheNewInstanceMarkIsTakenOffTheEnvironmentOnce) {
    qputenv(platform::kNewInstanceVariable, "1");
    EXPECT_TRUE(platform::take_new_instance_mark());
    EXPECT_FALSE(qEnvironmentVariableIsSet(platform::kNewInstanceVariable));
    EXPECT_FALSE(platform::take_new_instance_mark());
}

TEST(Process, LaunchingABundleStartsTheExecutableInsideAsAFurtherInstance) {
    QTemporaryDir dir;
    const QString bundle = dir.filePath("Quelvane.app"), marker = dir.filePath("started");
    write_test_file(bundle + "/" + platform::kBundleExecutable,
                    "#!/bin/sh\necho \"started $QUELVANE_NEW_INSTANCE\" > '" + marker.toUtf8() +
                        ".part'\nmv '" + marker.toUtf8() + ".part' '" + marker.toUtf8() + "'\n",
                    0755);
    ASSERT_TRUE(platform::launch_bundle(bundle));
    EXPECT_EQ(wait_for_test_file(marker), "started 1\n");
    errno = 0;
    EXPECT_FALSE(platform::launch_bundle(dir.filePath("Missing.app")));
    EXPECT_EQ(errno, ENOENT);
}

}  // namespace
