/*
 * Checks how an ini document becomes settings: the data folder with its version subfolder, split
 * lists, and loading from and writing to a stream. The folder is worked out from data_dir, HOME
 * and the location of the executable, then kept by the config object, so later edits to the
 * document do not move it. The path helpers behind this are tested on their own at the end.
 */
#include "core/sys/config.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/sys/path.hpp"

namespace tevrin::core::sys {
namespace {

// Goes through the parser instead of setting the key directly, so data_dir is read as it would be
// from a file.
Inicnf WithDataDir(const char* value) {
    Result<IniDocument> doc = IniDocument::Parse(std::string("data_dir = ") + value);
    EXPECT_TRUE(doc.ok());
    return Inicnf(std::move(*doc));
}

class ConfigTest : public ::testing::Test {
protected:
    // Fixes the home folder, on which the default folder and "~/" depend, so the expected paths
    // are the same on every machine.
    void SetUp() override { setenv("HOME", "/home/u", 1); }
    std::string ExeDir() { return *ExecutableDir(); }
};

TEST_F(ConfigTest, DataFolder) {
    struct Case {
        const char* data_dir;  // nullptr: no key
        // Only a leading "~/" stands for the home folder; "~" and "~name/x" are ordinary relative
        // names. Relative names start at the executable's folder, not the working directory, and
        // v7 is appended in each case.
        std::string want;
    } cases[] = {
        {nullptr, "/home/u/.tevrin_mainnet/v7"},
        {"~/x", "/home/u/x/v7"},
        {"chain", ExeDir() + "/chain/v7"},
        {"/srv/data/", "/srv/data/v7"},
        {"~", ExeDir() + "/~/v7"},
        {"~name/x", ExeDir() + "/~name/x/v7"},
        {"../up/./d", CleanPath(ExeDir() + "/../up/d") + "/v7"},
    };
    for (const auto& c : cases) {
        Inicnf cnf = c.data_dir ? WithDataDir(c.data_dir) : Inicnf();
        EXPECT_EQ(cnf.MustDataDir(), c.want) << (c.data_dir ? c.data_dir : "(none)");
    }
}

TEST_F(ConfigTest, DataFolderIsFixedByTheFirstCall) {
    Inicnf cnf = WithDataDir("/srv/a");
    EXPECT_EQ(cnf.MustDataDir(), "/srv/a/v7");
    cnf.MutableDocument().MutableSection("").Set("data_dir", "/srv/b");
    EXPECT_EQ(cnf.MustDataDir(), "/srv/a/v7");
    // An explicit folder replaces the remembered one and is used as given, with no v7 added.
    cnf.SetMustDataDir("/elsewhere");
    EXPECT_EQ(cnf.MustDataDir(), "/elsewhere");
}

TEST_F(ConfigTest, CheckVersion) {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("tevrin-cfg-" + std::to_string(getpid()));
    // Only v7 is created, so asking about version 6 must return its path with false and not fall
    // back to the existing folder.
    std::filesystem::create_directories(dir / "v7");
    Inicnf cnf = WithDataDir(dir.c_str());
    auto [v6, v6_exists] = cnf.MustDataDirCheckVersion(6);
    EXPECT_EQ(v6, (dir / "v6").string());
    EXPECT_FALSE(v6_exists);
    EXPECT_TRUE(cnf.MustDataDirCheckVersion(7).second);
    std::filesystem::remove_all(dir);
}

TEST_F(ConfigTest, StringValueList) {
    auto list = [](const std::string& value) {
        // The backquotes let a value run over several lines, which the second list below needs.
        Result<IniDocument> doc = IniDocument::Parse("[p2p]\nboot_nodes = `" + value + "`");
        EXPECT_TRUE(doc.ok());
        return Inicnf(std::move(*doc)).StringValueList("p2p", "boot_nodes");
    };
    using List = std::vector<std::string>;
    // The bytes EF BC 8C are the full-width comma in UTF-8, which separates like a comma or white
    // space. The literal is split before "c" because that letter would otherwise be read as part
    // of the \x8C escape. Runs of separators give no empty items.
    EXPECT_EQ(list(" a, b\xEF\xBC\x8C" "c  d ,,"), (List{"a", "b", "c", "d"}));
    EXPECT_EQ(list("1.2.3.4:3331\n\t5.6.7.8:3331"), (List{"1.2.3.4:3331", "5.6.7.8:3331"}));
    EXPECT_EQ(list(" ,\xEF\xBC\x8C ,"), List{});
    EXPECT_EQ(Inicnf().StringValueList("p2p", "boot_nodes"), List{});
}

TEST_F(ConfigTest, LoadFile) {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("tevrin-load-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    // A missing file is not an error, whereas a folder or a malformed line is.
    EXPECT_TRUE(LoadInicnf((dir / "missing.ini").string()).ok());
    EXPECT_FALSE(LoadInicnf(dir.string()).ok());  // a folder is not a file
    {
        // Each temporary stream closes at the end of its statement, so the files are complete
        // before they are loaded.
        std::ofstream(dir / "bad.ini") << "data_dir = /x\nnot a key line\n";
        std::ofstream(dir / "good.ini") << "data_dir = /x\n[miner]\nenable = true\n";
    }
    EXPECT_FALSE(LoadInicnf((dir / "bad.ini").string()).ok());
    Result<Inicnf> good = LoadInicnf((dir / "good.ini").string());
    ASSERT_TRUE(good.ok());
    EXPECT_TRUE(good->Section("miner").Key("enable").MustBool(false));
    std::ostringstream written;
    Result<uint64_t> count = good->WriteTo(written);
    ASSERT_TRUE(count.ok());
    // The returned count is the number of bytes written.
    EXPECT_EQ(*count, written.str().size());
    std::filesystem::remove_all(dir);
}

TEST(Path, CleanAndJoin) {
    // Cleaning works on the text alone: ".." removes the name before it, is dropped at the root,
    // and is kept when a relative path has nothing left to remove. Joining cleans its result too,
    // so "../x/" under /opt/node/bin gives /opt/node/x.
    EXPECT_EQ(CleanPath("/a//b/./c/.."), "/a/b");
    EXPECT_EQ(CleanPath("/.."), "/");
    EXPECT_EQ(CleanPath("a/../../b"), "../b");
    EXPECT_EQ(CleanPath(""), ".");
    EXPECT_EQ(JoinPath("/opt/node/bin", "chain"), "/opt/node/bin/chain");
    EXPECT_EQ(JoinPath("/opt/node/bin", ""), "/opt/node/bin");
    EXPECT_EQ(JoinPath("/opt/node/bin", "../x/"), "/opt/node/x");
}

}  // namespace
}  // namespace tevrin::core::sys
