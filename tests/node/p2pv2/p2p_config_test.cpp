/*
 * Checks how NewP2PConfig builds the network settings from an ini text, the node's ID file and an
 * environment variable. The tests share a fixture that gives them a private data directory, and
 * they write the ID file before the configuration is made, because NewP2PConfig reads it and may
 * replace it. The last test covers a boot node list that cannot be used, which ends the process.
 */
#include "node/p2pv2/p2p_config.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/sys/bytes.hpp"
#include "node/p2pv2/node_id.hpp"
#include "node/p2pv2/p2p.hpp"

namespace tevrin::node::p2pv2 {
namespace {

namespace fs = std::filesystem;
using core::sys::Inicnf;
using core::sys::IniDocument;

class P2PConfigTest : public ::testing::Test {
  protected:
    // Only clears leftovers and does not create the directory, so a test starts with no ID file.
    // The process ID in the name keeps test processes that run at the same time apart.
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("tevrin-p2pcfg-" + std::to_string(getpid()));
        fs::remove_all(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // data_dir must stand before the [p2p] header to be a top-level key; the argument becomes the
    // content of the section.
    Inicnf Cnf(const std::string& p2p_section = "") {
        auto doc = IniDocument::Parse("data_dir = " + dir_.string() + "\n[p2p]\n" + p2p_section);
        EXPECT_TRUE(doc.ok()) << doc.error().text();
        return Inicnf(std::move(*doc));
    }
    fs::path IdFile() const { return dir_ / "v7" / "node" / "id.json"; }
    void WriteIdFile(const std::string& text) {
        fs::create_directories(IdFile().parent_path());
        std::ofstream(IdFile()) << text;
    }
    std::string ReadIdFile() const {
        std::ifstream in(IdFile());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    fs::path dir_;
};

// An ID is usable when the file is short enough, is JSON and holds at least 16 bytes of hex text;
// digits beyond the 32nd are ignored. The padded case is well-formed JSON with a good ID, but at
// 90 bytes it exceeds the limit of 64, so it still gets a new ID.
TEST_F(P2PConfigTest, NodeIDFile) {
    const std::string hex32 = "00112233445566778899aabbccddeeff";
    struct Case {
        const char* name;
        std::optional<std::string> file;  // none: no file
        std::string want_hex;             // empty: a new random ID
    } cases[] = {
        {"missing", std::nullopt, ""},
        {"32 digits", "{\"ID\":\"" + hex32 + "\"}", hex32},
        {"40 digits give the first 16 bytes", "{\"ID\":\"" + hex32 + "01234567\"}", hex32},
        {"upper case digits", "{\"ID\":\"00112233445566778899AABBCCDDEEFF\"}", hex32},
        {"30 digits", "{\"ID\":\"" + hex32.substr(0, 30) + "\"}", ""},
        {"odd number of digits", "{\"ID\":\"" + hex32 + "0\"}", ""},
        {"longer than 64 bytes", "{\"ID\":\"" + hex32 + "\",\"pad\":\"" + std::string(40, 'x') + "\"}", ""},
        {"not JSON", "ID=" + hex32, ""},
        {"ID not a text", "{\"ID\":12}", ""},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        // Without this the ID file saved in the previous round would be found by the next one, and
        // "missing" would hold for the first case only.
        fs::remove_all(dir_);
        if (c.file) WriteIdFile(*c.file);
        Inicnf cnf = Cnf();
        P2PConfig config = NewP2PConfig(cnf);
        EXPECT_EQ(config.Datadir, (dir_ / "v7" / "node").string()) << c.name;
        ASSERT_EQ(config.ID.size(), kPeerIDSize) << c.name;
        std::string got = core::sys::ToHex(core::sys::AsBytes(config.ID));
        if (!c.want_hex.empty()) {
            EXPECT_EQ(got, c.want_hex) << c.name;
            EXPECT_EQ(ReadIdFile(), *c.file) << c.name << ": a good file is left as it is";
        } else {
            EXPECT_NE(got, hex32) << c.name;
            EXPECT_EQ(ReadIdFile(), "{\"ID\":\"" + got + "\"}")
                << c.name << ": the new ID replaces the content";
            // A second configuration from the same directory must give the same ID, or the node
            // would change its identity at each start.
            Inicnf again = Cnf();
            EXPECT_EQ(NewP2PConfig(again).ID, config.ID) << c.name << ": the saved ID is read back";
        }
    }
}

TEST_F(P2PConfigTest, SectionKeysAndDerivedName) {
    // The three escaped bytes after the first address count as a separator, and localhost is
    // resolved, so two numeric addresses come out.
    Inicnf cnf =
        Cnf("listen_port = 4441\nname = a-very-long-node-name\nboot_node_fast_sync = true\n"
            "disable_find_nodes = yes\nboot_nodes = 127.0.0.1:3331\xEF\xBC\x8C localhost:3332\n");
    P2PConfig config = NewP2PConfig(cnf);
    EXPECT_EQ(config.TCPListenPort, 4441);
    EXPECT_EQ(config.Name, "a-very-long-node-name");
    EXPECT_TRUE(config.BootNodeFastSync);
    EXPECT_TRUE(config.DisableFindNodes);
    ASSERT_EQ(config.StaticVnodeAddrs.size(), 2u);
    EXPECT_EQ(config.StaticVnodeAddrs[0].ToString(), "127.0.0.1:3331");
    EXPECT_EQ(config.StaticVnodeAddrs[1].ToString(), "127.0.0.1:3332");
    // The section does not set the table sizes, so these are the defaults.
    EXPECT_EQ(config.BackboneNodeTableSizeMax, 5);
    EXPECT_EQ(config.OrdinaryNodeTableSizeMax, 32);
    EXPECT_EQ(config.UnfamiliarNodeTableSizeMax, 128);

    Inicnf plain = Cnf();
    P2PConfig defaults = NewP2PConfig(plain);
    EXPECT_EQ(defaults.TCPListenPort, 3331);
    EXPECT_TRUE(defaults.Name.empty());
    EXPECT_FALSE(defaults.BootNodeFastSync);
    EXPECT_FALSE(defaults.DisableFindNodes);
    EXPECT_TRUE(defaults.StaticVnodeAddrs.empty());
    // The configuration leaves the name empty; P2P fills it in its own Config() with "vn_" and the
    // first 10 hex digits, which are 5 bytes of the ID.
    P2P node(defaults);
    EXPECT_EQ(node.Config().Name, "vn_" + core::sys::ToHex(core::sys::AsBytes(defaults.ID)).substr(0, 10));
}

TEST_F(P2PConfigTest, TestEnvironmentNamesASmallerAcceptedConnectionCap) {
    struct Case {
        const char* value;  // null: unset
        size_t cap;
    } cases[] = {{nullptr, 256}, {"16", 16}, {"0", 256}, {"16x", 256}, {"", 256}};
    // Only a whole positive number takes effect: 0, trailing letters and an empty text fall back
    // to 256, the same as an unset variable.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value == nullptr ? "unset" : c.value);
        if (c.value == nullptr) {
            unsetenv(kTestMaxAcceptedConnsEnv);
        } else {
            setenv(kTestMaxAcceptedConnsEnv, c.value, 1);
        }
        Inicnf cnf = Cnf();
        EXPECT_EQ(NewP2PConfig(cnf).Tuning.MaxAcceptedConns, c.cap);
    }
    // The environment belongs to the whole process, so later tests would otherwise see the last
    // value.
    unsetenv(kTestMaxAcceptedConnsEnv);
}

TEST_F(P2PConfigTest, UnresolvableBootNodeEndsTheProcess) {
    Inicnf cnf = Cnf("boot_nodes = 127.0.0.1:3331 nowhere-without-port\n");
    // This style runs the test binary again for the child instead of only forking, which matters
    // once threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // EXPECT_EXIT matches standard error only, hence the dup2 that sends standard output there.
    // One bad entry after a good one is enough to end the process with code 1.
    EXPECT_EXIT(
        {
            dup2(STDERR_FILENO, STDOUT_FILENO);  // the message goes to standard output
            NewP2PConfig(cnf);
        },
        ::testing::ExitedWithCode(1),
        "\\[P2P Config Error\\] address nowhere-without-port: missing port in address \\(\\[p2p\\] "
        "boot_nodes\\)\n$");
}

}  // namespace
}  // namespace tevrin::node::p2pv2
