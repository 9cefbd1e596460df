// Machine facts and low-end mode over fake facts and a temporary HOME, and the link-layer
// address walk over synthetic records.
#include "shell/machine_facts.h"

#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

#include "bundle_fixture.h"
#include "platform/fake_machine_facts.h"
#include "shell/commands.h"

namespace {

// Sets HOME (and clears XDG_DATA_HOME) for one test; restores both afterwards.
class ScopedHome {
  public:
    explicit ScopedHome(const std::optional<QString>& home)
        : home_(qgetenv("HOME")),
          xdg_(qgetenv("XDG_DATA_HOME")),
          had_home_(qEnvironmentVariableIsSet("HOME")) {
        if (home)
            qputenv("HOME", QFile::encodeName(*home));
        else
            qunsetenv("HOME");
        qunsetenv("XDG_DATA_HOME");
    }
    ~ScopedHome() {
        if (had_home_)
            qputenv("HOME", home_);
        else
            qunsetenv("HOME");
        if (!xdg_.isEmpty()) qputenv("XDG_DATA_HOME", xdg_);
    }

  private:
    QByteArray home_, xdg_;
    bool had_home_;
};

constexpr quint64 MiB = 1024 * 1024;

TEST(LowEnd, ReportTable) {
    struct Case {
        std::optional<QByteArray> file;  // nothing: no preference file
        std::optional<quint64> memory;
        int cores;
        const char* pref;
        bool detected, active;
        quint64 ram_mb;
    };
    const Case cases[] = {
        {"on\n", 8192 * MiB, 4, "on", false, true, 8192},
        {"ON", 8192 * MiB, 4, "auto", false, false, 8192},
        {" off \t", 4096 * MiB, 8, "off", true, false, 4096},
        {"auto", 6656 * MiB, 8, "auto", true, true, 6656},
        {std::nullopt, 6657 * MiB, 3, "auto", false, false, 6657},
        {std::nullopt, 16384 * MiB, 2, "auto", true, true, 16384},
        {std::nullopt, std::nullopt, 4, "auto", false, false, 0},  // memory unknown
        {std::nullopt, std::nullopt, 1, "auto", true, true, 0},
        {std::nullopt, std::nullopt, 0, "auto", false, false, 0},  // nothing known
        {std::nullopt, MiB - 1, 8, "auto", false, false, 0},       // under 1 MiB reads as 0
        {"\xff"
         "on",
         8192 * MiB, 4, "auto", false, false, 8192},  // not UTF-8
        {"maybe", 8192 * MiB, 4, "auto", false, false, 8192},
    };
    for (const Case& c : cases) {
        QTemporaryDir home;
        ScopedHome scoped(home.path());
        if (c.file)
            write_test_file(home.path() + "/.local/share/com.quelvane.native/low-end-mode.txt",
                            *c.file, 0644);
        platform::FakeMachineFacts facts;
        facts.memory = c.memory;
        facts.cores = c.cores;
        const shell::LowEndInfo info = shell::low_end_report(facts);
        const std::string what = c.file.value_or("<none>").toStdString();
        EXPECT_EQ(info.pref, c.pref) << what;
        EXPECT_EQ(info.detected, c.detected) << what << " " << c.cores;
        EXPECT_EQ(info.active, c.active) << what;
        EXPECT_EQ(info.launch_active, info.active);
        EXPECT_EQ(info.ram_mb, c.ram_mb);
        EXPECT_EQ(info.cores, c.cores);
    }
}

TEST(LowEnd, JsonKeysInTheirOrder) {
    const shell::LowEndInfo info{true, "off", true, false, 6656, 2};
    EXPECT_EQ(
        info.to_json_text(),
        R"({"active":true,"pref":"off","detected":true,"launchActive":false,"ramMb":6656,"cores":2})");
}

TEST(LowEnd, SetPrefWritesTheExactTextAndRejectsEverythingElse) {
    QTemporaryDir home;
    ScopedHome scoped(home.path());
    const QString file = home.path() + "/.local/share/com.quelvane.native/low-end-mode.txt";
    for (const char* pref : {"on", "off", "auto"}) {
        auto r = shell::set_low_end_pref(pref);
        ASSERT_TRUE(r.ok()) << r.error().toStdString();
        EXPECT_TRUE(r.value().isNull());
        EXPECT_EQ(read_test_file(file), QByteArray(pref));  // no line end
    }
    EXPECT_EQ(QFile(file).permissions() & QFileDevice::ReadOther, QFileDevice::ReadOther);
    for (const char* bad : {"Auto", "on ", "", "ON", "true"}) {
        EXPECT_EQ(shell::set_low_end_pref(bad).error(), "invalid pref") << bad;
        EXPECT_EQ(read_test_file(file), "auto");  // untouched
    }
    ASSERT_TRUE(shell::set_low_end_pref("on").ok());
    EXPECT_EQ(shell::low_end_report(platform::FakeMachineFacts{}).pref, "on");
}

TEST(LowEnd, FolderFailuresAndNoHome) {
    QTemporaryDir home;
    {
        ScopedHome scoped(home.path());
        write_test_file(home.path() + "/.local/share/com.quelvane.native", "a file in the way",
                        0644);
        EXPECT_EQ(shell::set_low_end_pref("on").error(), "Not a directory (os error 20)");
    }
    ScopedHome none(std::nullopt);
    EXPECT_FALSE(shell::low_end_pref_path().has_value());
    EXPECT_EQ(shell::set_low_end_pref("on").error(), "no config dir");
    platform::FakeMachineFacts facts;
    facts.memory = 4096 * MiB;
    EXPECT_EQ(shell::low_end_report(facts).pref, "auto");
}

TEST(LowEnd, PathFollowsXdgDataHome) {
    QTemporaryDir home;
    ScopedHome scoped(home.path());
    EXPECT_EQ(shell::low_end_pref_path(),
              home.path() + "/.local/share/com.quelvane.native/low-end-mode.txt");
    qputenv("XDG_DATA_HOME", "/srv/data");
    EXPECT_EQ(shell::low_end_pref_path(), "/srv/data/com.quelvane.native/low-end-mode.txt");
    qputenv("XDG_DATA_HOME", "relative/data");  // not absolute: ignored
    EXPECT_EQ(shell::low_end_pref_path(),
              home.path() + "/.local/share/com.quelvane.native/low-end-mode.txt");
}

TEST(MachineFacts, FixedAnswersAndTheRealMachine) {
    EXPECT_EQ(shell::os_perf_tier().value(), QJsonValue("modern"));
    const auto& facts = platform::system_machine_facts();
    EXPECT_GT(facts.memory_bytes().value_or(0), 0u);
    EXPECT_GE(facts.online_cores(), 1);
    const QJsonArray macs = shell::get_mac_addresses().value().toArray();
    EXPECT_LE(macs.size(), 8);
    for (const auto& m : macs) EXPECT_EQ(m.toString().size(), 17);
}

QByteArray bytes(std::initializer_list<int> b) {
    QByteArray out;
    for (int x : b) out.append(char(x));
    return out;
}

TEST(MacAddresses, TheWalkOverSyntheticRecords) {
    const QByteArray a = bytes({0x02, 0x42, 0xac, 0x11, 0x00, 0x02});
    const QByteArray b = bytes({0xf0, 0x18, 0x98, 0x0a, 0xbc, 0xde});
    std::vector<QByteArray> records = {
        bytes({0, 0, 0, 0, 0, 0}),  // loopback: all zero
        a,
        QByteArray(),         // a tunnel without an address
        bytes({1, 2, 3, 4}),  // not six bytes
        bytes({1, 2, 3, 4, 5, 6, 7, 8}),
        a,  // listed twice
        b,
    };
    EXPECT_EQ(shell::mac_address_texts(records),
              (QStringList{"02:42:ac:11:00:02", "f0:18:98:0a:bc:de"}));
    EXPECT_TRUE(shell::mac_address_texts(std::nullopt).isEmpty());

    std::vector<QByteArray> many;
    for (int i = 1; i <= 10; ++i) many.push_back(bytes({0, 0, 0, 0, 0, i}));
    const QStringList first8 = shell::mac_address_texts(many);
    ASSERT_EQ(first8.size(), 8);
    EXPECT_EQ(first8.first(), "00:00:00:00:00:01");
    EXPECT_EQ(first8.last(), "00:00:00:00:00:08");
}

TEST(MacAddresses, OnlyPacketEntriesOfTheInterfaceListCarryOne) {
    sockaddr_ll eth{}, tun{};
    eth.sll_family = tun.sll_family = AF_PACKET;
    eth.sll_halen = 6;
    memcpy(eth.sll_addr, "\x02\x42\xac\x11\x00\x02", 6);
    tun.sll_halen = 0;
    sockaddr_in inet{};
    inet.sin_family = AF_INET;
    ifaddrs e4{}, e3{}, e2{}, e1{};
    e1 = {&e2, const_cast<char*>("lo"), 0, reinterpret_cast<sockaddr*>(&inet)};
    e2 = {&e3, const_cast<char*>("eth0"), 0, reinterpret_cast<sockaddr*>(&eth)};
    e3 = {&e4, const_cast<char*>("ppp0"), 0, nullptr};  // no address at all
    e4 = {nullptr, const_cast<char*>("tun0"), 0, reinterpret_cast<sockaddr*>(&tun)};
    EXPECT_EQ(platform::link_layer_addresses_of(&e1),
              (std::vector<QByteArray>{QByteArray("\x02\x42\xac\x11\x00\x02", 6), QByteArray()}));
}

}  // namespace
