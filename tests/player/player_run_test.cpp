// The player and tessark-pack as a user runs them: real installation, real project files.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

const fs::path kInstall = TESSARK_TEST_INSTALL_DIR;

struct Outcome {
    int status = -1;
    std::string output;
};

// Runs a command line with no terminal on standard input; collects stdout and stderr.
Outcome Execute(const std::string& command) {
    Outcome r;
    std::string full = command + " </dev/null 2>&1";
    FILE* p = popen(full.c_str(), "r");
    if (!p) return r;
    std::array<char, 512> buf;
    while (size_t n = fread(buf.data(), 1, buf.size(), p)) r.output.append(buf.data(), n);
    int s = pclose(p);
    r.status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
    return r;
}

std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

class PlayerRun : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(kInstall.empty());
        dir = fs::temp_directory_path() /
              ("tessark-player-" + std::to_string(getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        // Settings of these runs stay in the test's own registry file.
        setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
    }
    void TearDown() override { fs::remove_all(dir); }

    // A fresh installation: the built one's plug-ins, without anything a project carries.
    fs::path MakeInstallation() {
        fs::path inst = dir / "install";
        fs::create_directories(inst / "3rd");
        fs::copy(kInstall / "channels", inst / "channels", fs::copy_options::recursive);
        return inst;
    }
    std::string Player() { return Quote(kInstall / "bin" / "tessark-player"); }
    std::string Pack() { return Quote(kInstall / "bin" / "tessark-pack"); }

    fs::path dir;
};

}  // namespace

TEST_F(PlayerRun, RunsTheDemoProjectHeadless) {
    Outcome r = Execute(Player() + " --frames 5 --headless");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("tessark-player: 5 frames, mean frame time"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("project: loaded (0)"), std::string::npos) << r.output;
}

TEST_F(PlayerRun, ReportsProjectsThatCannotBeLoaded) {
    std::ofstream(dir / "not-a-project.tsk") << "plain text";
    struct Case {
        std::string project;
        std::string words;
    } cases[] = {
        {(dir / "not-a-project.tsk").string(), "no readable project file (1)"},
        {(dir / "missing.tsk").string(), "no readable project file (1)"},
    };
    for (const Case& c : cases) {
        Outcome r = Execute(Player() + " " + Quote(c.project) + " --frames 2");
        EXPECT_NE(r.status, 0) << c.project;
        EXPECT_NE(r.output.find("0 frames"), std::string::npos) << r.output;
        EXPECT_NE(r.output.find(c.words), std::string::npos) << r.output;
    }
}

TEST_F(PlayerRun, StartGroupMissingGivesResultFour) {
    fs::path project = dir / "nostart.tsk";
    Outcome pack = Execute(Pack() + " --out " + Quote(project) + " --start-group absent.cgr");
    ASSERT_EQ(pack.status, 0) << pack.output;
    Outcome r = Execute(Player() + " " + Quote(project));
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.output.find("no start group could be loaded (4)"), std::string::npos) << r.output;
}

TEST_F(PlayerRun, CarriedPlugInIsInstalledOnlyWhenTheUserAgrees) {
    fs::path inst = MakeInstallation();
    fs::path project = dir / "carry.tsk";
    fs::copy_file(kInstall / "demo" / "demo.cgr", dir / "demo.cgr");
    Outcome pack = Execute(Pack() + " --out " + Quote(project) + " --start-group demo.cgr --plugin " +
                       Quote(TEST_PLUGIN));
    ASSERT_EQ(pack.status, 0) << pack.output;
    const fs::path installed = inst / "channels" / fs::path(TEST_PLUGIN).filename();

    // No terminal to ask and no --yes: the install is declined and nothing is written.
    Outcome declined = Execute(Player() + " " + Quote(project) + " --install-dir " + Quote(inst));
    EXPECT_NE(declined.status, 0);
    EXPECT_NE(declined.output.find("pass --yes to agree"), std::string::npos) << declined.output;
    EXPECT_NE(declined.output.find("(2)"), std::string::npos) << declined.output;
    EXPECT_FALSE(fs::exists(installed));

    Outcome agreed = Execute(Player() + " " + Quote(project) + " --install-dir " + Quote(inst) + " --yes");
    EXPECT_EQ(agreed.status, 0) << agreed.output;
    ASSERT_TRUE(fs::exists(installed));
    EXPECT_EQ(fs::file_size(installed), fs::file_size(TEST_PLUGIN));

    // Installed now: the next run asks nothing.
    Outcome again = Execute(Player() + " " + Quote(project) + " --install-dir " + Quote(inst));
    EXPECT_EQ(again.status, 0) << again.output;
    EXPECT_EQ(again.output.find("[no:"), std::string::npos) << again.output;
}

TEST_F(PlayerRun, PackRefusesWhatItCannotRead) {
    Outcome r = Execute(Pack() + " --out " + Quote(dir / "x.tsk") + " --start-group a.cgr --plugin " +
                    Quote(dir / "absent.so"));
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.output.find("cannot read"), std::string::npos) << r.output;
    EXPECT_FALSE(fs::exists(dir / "x.tsk"));
    Outcome usage = Execute(Pack() + " --out " + Quote(dir / "x.tsk"));
    EXPECT_EQ(usage.status, 2);
}
