// The player and tessark-pack as a user runs them: real installation, real project files.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// The built installation that the tests run and copy from. They do not write into it; a test that
// adds or renames plug-ins works on a copy.
const fs::path kInstall = TESSARK_TEST_INSTALL_DIR;

// A status of -1 means there is no exit code: the pipe could not be opened, or the shell ended by
// a signal. It differs from the 0, 1 and 2 the tests compare with.
struct Outcome {
    int status = -1;
    std::string output;
};

// Runs a command line with no terminal on standard input; collects stdout and stderr.
Outcome Execute(const std::string& command) {
    Outcome r;
    // The redirections bind to the last command of the line only. In "cd x && player" they apply
    // to the player, while an error message from cd goes to the test's own stderr and is missing
    // from output.
    std::string full = command + " </dev/null 2>&1";
    // popen hands the line to a shell, which is why the callers can use cd, env and && and why
    // paths have to go through Quote.
    FILE* p = popen(full.c_str(), "r");
    if (!p) return r;
    std::array<char, 512> buf;
    while (size_t n = fread(buf.data(), 1, buf.size(), p)) r.output.append(buf.data(), n);
    // pclose waits for the shell and returns a wait status, not the exit code; an exit with 2 has
    // to be unpacked by WEXITSTATUS before it compares equal to 2.
    int s = pclose(p);
    r.status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
    return r;
}

// Reads an RGB(A) PNG into 0x00RRGGBB pixels.
bool ReadPng(const fs::path& path, int* width, int* height, std::vector<uint32_t>* pixels) {
    // libpng's simplified reader refuses a png_image whose version field is not set, so it is
    // filled in before the first call.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    // Must come after the header is read, which fills in the file's own format, and before
    // PNG_IMAGE_SIZE, which computes the buffer from this field. With RGB chosen, libpng converts
    // what the file holds to three bytes a pixel.
    image.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means rows packed without gaps, which the 3 * i indexing below relies on.
    // On failure the caller's width, height and pixels are left as they were.
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return false;
    *width = (int)image.width;
    *height = (int)image.height;
    // Pixel i takes bytes 3i to 3i + 2, so pixel 1 is built from bytes 3, 4 and 5. The top byte
    // stays 0, which lets the tests compare a black pixel with plain 0.
    pixels->resize((size_t)image.width * image.height);
    for (size_t i = 0; i < pixels->size(); ++i)
        (*pixels)[i] = (uint32_t)rgb[3 * i] << 16 | (uint32_t)rgb[3 * i + 1] << 8 | rgb[3 * i + 2];
    return true;
}

// Single quotes keep spaces and shell characters in a path literal. The path itself must not
// contain a single quote, which would end the quoting early.
std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

// Gives each test an empty directory and an environment that the programs it starts inherit.
// Packed projects, copied installations and screenshots go below dir, so removing that one
// directory cleans up after a test.
class PlayerRun : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(kInstall.empty());
        // The process id keeps test processes running side by side apart, the test name keeps
        // tests within one process apart.
        dir = fs::temp_directory_path() /
              ("tessark-player-" + std::to_string(getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process ids come round again, so a directory left by an earlier run that was killed may
        // have the same name; its files would upset checks such as "nothing was written".
        fs::remove_all(dir);
        fs::create_directories(dir);
        // Settings of these runs stay in the test's own registry file.
        setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        // Several tests run the player without --headless. With both variables gone no X11 or
        // Wayland display is named to it, so the result does not depend on the desktop the tests
        // are started from.
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
    }
    void TearDown() override { fs::remove_all(dir); }

    // A fresh installation: the built one's plug-ins, without anything a project carries.
    fs::path MakeInstallation() {
        // The copy lets a test add, rename or install plug-ins without changing the built
        // installation for the others. 3rd starts empty, so a library found there later was put
        // there by the run under test. The player still comes from kInstall and is pointed here
        // with --install-dir.
        fs::path inst = dir / "install";
        fs::create_directories(inst / "3rd");
        fs::copy(kInstall / "channels", inst / "channels", fs::copy_options::recursive);
        return inst;
    }
    // A project whose start group is the demo's, carrying what `carry` names (tessark-pack options).
    fs::path PackDemo(const std::string& name, const std::string& carry) {
        // The group has to lie beside the project file, because the start group is named relative
        // to the project's folder.
        fs::copy_file(kInstall / "demo" / "demo.cgr", dir / "demo.cgr", fs::copy_options::overwrite_existing);
        const fs::path project = dir / name;
        // carry is pasted into the command line as it is, so the caller quotes the paths inside
        // it.
        Outcome pack = Execute(Pack() + " --out " + Quote(project) + " --start-group demo.cgr " + carry);
        // EXPECT and not ASSERT: gtest's fatal checks return without a value, which does not
        // compile in a function returning a path. The caller gets the path even when packing
        // failed.
        EXPECT_EQ(pack.status, 0) << pack.output;
        return project;
    }
    // Already quoted, so the result can be joined with arguments directly but must not be passed
    // through Quote again.
    std::string Player() { return Quote(kInstall / "bin" / "tessark-player"); }
    std::string Pack() { return Quote(kInstall / "bin" / "tessark-pack"); }

    fs::path dir;
};

}  // namespace

TEST_F(PlayerRun, RunsTheDemoProjectHeadless) {
    // No project is named on the command line, and the output must still report one as loaded.
    Outcome r = Execute(Player() + " --frames 5 --headless");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("tessark-player: 5 frames, mean frame time"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("project: loaded (0)"), std::string::npos) << r.output;
}

TEST_F(PlayerRun, DemoFrameIsDrawnThroughTheDeviceAndWrittenAsPng) {
    fs::path shot = dir / "frame.png";
    Outcome r = Execute(Player() + " --frames 3 --size 320x240 --screenshot " + Quote(shot));
    // Fatal, like the checks on reading and size below: the loops index px by w and h and need a
    // complete picture.
    ASSERT_EQ(r.status, 0) << r.output;
    int w = 0, h = 0;
    std::vector<uint32_t> px;
    ASSERT_TRUE(ReadPng(shot, &w, &h, &px));
    ASSERT_EQ(w, 320);
    ASSERT_EQ(h, 240);
    // Black corners; a red sphere on the left, a green torus in the middle, a blue box on the
    // right, each lit (brighter where the light falls, darker away from it).
    EXPECT_EQ(px[0], 0u);
    EXPECT_EQ(px[px.size() - 1], 0u);
    // darkest starts at the top of the range and brightest at the bottom, so the first counted
    // pixel sets both. If nothing is counted they stay at 255 and 0, and the brightness check
    // fails along with the pixel count.
    struct Third {
        int dominant;  // 0 red, 1 green, 2 blue
        size_t pixels = 0, darkest = 255, brightest = 0;
    } thirds[3] = {{0}, {1}, {2}};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t p = px[(size_t)y * w + x];
            if (p == 0) continue;
            int c[3] = {(int)(p >> 16 & 0xFF), (int)(p >> 8 & 0xFF), (int)(p & 0xFF)};
            // Integer division splits the width into three: at 320 wide, x 106 gives 318 / 320 =
            // 0, x 107 gives 321 / 320 = 1 and x 214 gives 642 / 320 = 2.
            Third& t = thirds[x * 3 / w];
            int d = t.dominant;
            // Counts a pixel only if its third's colour is strictly stronger than both others; the
            // % 3 wraps round, so blue is compared with red and green. White and grey have no
            // strongest channel, which keeps the caption out of the counts.
            if (c[d] > c[(d + 1) % 3] && c[d] > c[(d + 2) % 3]) {
                ++t.pixels;
                t.darkest = std::min(t.darkest, (size_t)c[d]);
                t.brightest = std::max(t.brightest, (size_t)c[d]);
            }
        }
    for (const Third& t : thirds) {
        // The left third is 107 columns of 240 rows, 25680 pixels, so a shape must cover roughly 6
        // percent of its third.
        EXPECT_GT(t.pixels, 1500u) << "shape " << t.dominant;
        // A shape filled with one flat colour has equal extremes and fails here, however many
        // pixels it covers.
        EXPECT_GT(t.brightest, t.darkest + 60) << "shape " << t.dominant << " is not shaded";
    }
    // Above the shapes, in the middle, a panel shows all three seen from straight above (a render
    // texture); the caption across the top is white screen text.
    size_t panel[3] = {0, 0, 0}, caption = 0;
    // Only the top quarter is scanned, rows 0 to 59 of 240, where the caption and the panel are.
    for (int y = 0; y < h / 4; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t p = px[(size_t)y * w + x];
            int c[3] = {(int)(p >> 16 & 0xFF), (int)(p >> 8 & 0xFF), (int)(p & 0xFF)};
            // Counted before the column test below, so caption text counts across the whole width
            // and not just over the panel.
            if (c[0] > 200 && c[1] > 200 && c[2] > 200) ++caption;
            // Keeps the middle quarter of the columns: at 320 wide, x 120 to 199.
            if (x < w * 3 / 8 || x >= w * 5 / 8) continue;
            // The comparison adds 1 or 0. The margin of 20 asks for a clear colour, so near-grey
            // pixels do not count as one of the shapes.
            for (int d = 0; d < 3; ++d) panel[d] += c[d] > c[(d + 1) % 3] + 20 && c[d] > c[(d + 2) % 3] + 20;
        }
    for (int d = 0; d < 3; ++d) EXPECT_GT(panel[d], 10u) << "shape " << d << " in the view from above";
    EXPECT_GT(caption, 30u);
}

// The panel shows the top view as it was drawn: the sphere in it is round and whole at the
// sizes a user picks, and nothing of the picture's far side shows along the panel's edges.
TEST_F(PlayerRun, TheViewFromAboveIsNeitherSqueezedNorCut) {
    for (const char* size : {"640x480", "1024x768"}) {
        fs::path shot = dir / "above.png";
        Outcome r = Execute(Player() + " --frames 30 --headless --size " + size + " --screenshot " + Quote(shot));
        ASSERT_EQ(r.status, 0) << r.output;
        int w = 0, h = 0;
        std::vector<uint32_t> px;
        ASSERT_TRUE(ReadPng(shot, &w, &h, &px));
        // The red of the panel's sphere: everything red in the top quarter (the caption is white).
        int left = w, right = -1, top = h, bottom = -1;
        // The box around the red pixels starts inside out, left at w and right at -1, so the first
        // red pixel sets all four sides.
        size_t red = 0;
        for (int y = 0; y < h / 4; ++y)
            for (int x = 0; x < w; ++x) {
                uint32_t p = px[(size_t)y * w + x];
                int c[3] = {(int)(p >> 16 & 0xFF), (int)(p >> 8 & 0xFF), (int)(p & 0xFF)};
                // Red has to lead by more than 8, a smaller margin than the 20 of the test above,
                // so dimmer red still counts towards the box.
                if (c[0] <= c[1] + 8 || c[0] <= c[2] + 8) continue;
                ++red;
                // A single stray red pixel is enough to widen the box, and that is how a cut or
                // wrapped picture is noticed: a disc 40 pixels wide with a red strip 20 pixels
                // beside it measures at least 60 by 40, a ratio of 1.5.
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
        // Without any red the box would still be inside out and the sizes below negative, so the
        // test stops here first.
        ASSERT_GT(red, 100u) << size;
        // Both ends belong to the box, hence the + 1: red from x 100 to 149 is 50 pixels across.
        const double across = right - left + 1, down = bottom - top + 1;
        // The tolerance allows for pixel rounding: 50 by 46 gives 1.09 and passes, 50 by 45 gives
        // 1.11 and fails.
        EXPECT_NEAR(across / down, 1.0, 0.1) << size << ": red from x " << left << " to " << right << ", y " << top
                                             << " to " << bottom;
        // A disc fills about pi/4 of its box.
        EXPECT_GT(red / (across * down), 0.7) << size;
    }
}

// A whole installation of its own: the player copied (it finds its installation above its bin/),
// its libraries linked, the plug-ins and the demo copied.
TEST_F(PlayerRun, TheDemoLoadsThroughRelativePathsAndAfterAPlugInWasRenamed) {
    fs::path inst = MakeInstallation();
    fs::create_directories(inst / "bin");
    fs::copy_file(kInstall / "bin" / "tessark-player", inst / "bin" / "tessark-player");
    fs::create_directory_symlink(kInstall / "lib", inst / "lib");
    fs::copy(kInstall / "demo", inst / "demo", fs::copy_options::recursive);
    // The two prefixes differ in the directory the player starts from, the demo's own folder or
    // the test's directory above the installation, so the same files are reached through different
    // relative paths. Each command gets its own shell, so a cd does not carry over to the next
    // run.
    const std::string inDemo = "cd " + Quote(inst / "demo") + " && ../bin/tessark-player --headless ";
    const std::string inTest = "cd " + Quote(dir) + " && install/bin/tessark-player --headless ";
    // The runs share one installation and one settings folder, and their order matters. The
    // "again" runs meet whatever the run before left behind, and the sixth entry renames a plug-in
    // file for good, so the two after it also work with the new name.
    const struct {
        const char* label;
        std::string command;
    } runs[] = {
        {"project relative to the current directory", inDemo + "demo.tsk"},
        {"again", inDemo + "demo.tsk"},
        {"project from a sibling directory", "mkdir -p " + Quote(inst / "other") + " && cd " + Quote(inst / "other") +
                                                 " && ../bin/tessark-player --headless ../demo/demo.tsk"},
        {"relative installation directory", inTest + "--install-dir install install/demo/demo.tsk"},
        {"again", inTest + "--install-dir install install/demo/demo.tsk"},
        // A plug-in no other plug-in links against (a base class's library keeps its file name).
        {"a plug-in file renamed", "mv " + Quote(inst / "channels" / "7C0A1E01-5A00-4C00-8000-000000000117.so") + " " +
                                       Quote(inst / "channels" / "Device.so") + " && " + inDemo + "demo.tsk"},
        {"again", inDemo + "demo.tsk"},
        {"both relative, after the rename", inTest + "--install-dir install install/demo/demo.tsk"},
    };
    for (const auto& run : runs) {
        Outcome r = Execute(run.command);
        EXPECT_EQ(r.status, 0) << run.label << "\n" << r.output;
        EXPECT_NE(r.output.find("project: loaded (0)"), std::string::npos) << run.label << "\n" << r.output;
    }
}

TEST_F(PlayerRun, SaysWhyALoadFailed) {
    fs::path project = dir / "nostart.tsk";
    // Packing succeeds although absent.cgr does not exist; the missing group is found only when
    // the player loads the project.
    ASSERT_EQ(Execute(Pack() + " --out " + Quote(project) + " --start-group absent.cgr").status, 0);
    // The stream is a temporary and closes at the end of the statement, so the text is on disk
    // before the next program starts.
    std::ofstream(dir / "junk.cgr") << "junk";
    fs::path junk = dir / "junk.tsk";
    ASSERT_EQ(Execute(Pack() + " --out " + Quote(junk) + " --start-group junk.cgr").status, 0);
    fs::create_directories(dir / "empty");
    // The cases fail at different stages: the project file cannot be opened, its start group
    // cannot be opened, the group opens but holds junk, and the installation has no channels
    // directory.
    const struct {
        std::string arguments;
        std::vector<std::string> lines;
    } cases[] = {
        {Quote(dir / "missing.tsk"),
         {"tessark-player: chunk reader: cannot open " + (dir / "missing.tsk").string() + ": No such file or directory"}},
        {Quote(project),
         {"tessark-player: chunk reader: cannot open " + (dir / "absent.cgr").string() + ": No such file or directory",
          "tessark-player: The following channel group file could not be loaded: " + (dir / "absent.cgr").string()}},
        {Quote(junk), {"tessark-player: The selected file is not a channel group."}},
        {Quote(project) + " --install-dir " + Quote(dir / "empty"),
         {"tessark-player: " + (dir / "empty").string() + " is no installation: it has no channels directory"}},
    };
    for (const auto& c : cases) {
        Outcome r = Execute(Player() + " " + c.arguments);
        EXPECT_NE(r.status, 0) << c.arguments;
        // Each expected line is searched for on its own, so their order and other output between
        // them are not checked.
        for (const std::string& line : c.lines)
            EXPECT_NE(r.output.find(line), std::string::npos) << line << "\n" << r.output;
    }
}

TEST_F(PlayerRun, ReportsProjectsThatCannotBeLoaded) {
    std::ofstream(dir / "not-a-project.tsk") << "plain text";
    const fs::path group = kInstall / "demo" / "demo.cgr";
    // A file with the wrong content and a missing file end in the same result (1), so words cannot
    // tell them apart; why holds the part of the message that does.
    struct Case {
        std::string project;
        std::string words;
        std::string why;
    } cases[] = {
        {(dir / "not-a-project.tsk").string(), "no readable project file (1)",
         (dir / "not-a-project.tsk").string() + " is no project file"},
        {group.string(), "no readable project file (1)", group.string() + " is no project file"},
        {(dir / "missing.tsk").string(), "no readable project file (1)", "No such file or directory"},
    };
    for (const Case& c : cases) {
        Outcome r = Execute(Player() + " " + Quote(c.project) + " --frames 2");
        EXPECT_NE(r.status, 0) << c.project;
        // Two frames were asked for, yet the player must report none drawn once loading has
        // failed.
        EXPECT_NE(r.output.find("0 frames"), std::string::npos) << r.output;
        EXPECT_NE(r.output.find(c.words), std::string::npos) << r.output;
        EXPECT_NE(r.output.find(c.why), std::string::npos) << r.output;
    }
}

TEST_F(PlayerRun, StartGroupMissingGivesResultFour) {
    fs::path project = dir / "nostart.tsk";
    Outcome pack = Execute(Pack() + " --out " + Quote(project) + " --start-group absent.cgr");
    ASSERT_EQ(pack.status, 0) << pack.output;
    // The exit code is only required to be non-zero; the 4 is looked for in the printed result.
    Outcome r = Execute(Player() + " " + Quote(project));
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.output.find("no start group could be loaded (4)"), std::string::npos) << r.output;
}

TEST_F(PlayerRun, CarriedPlugInIsInstalledOnlyWhenTheUserAgrees) {
    fs::path inst = MakeInstallation();
    const fs::path project = PackDemo("carry.tsk", "--plugin " + Quote(TEST_PLUGIN));
    // An installed plug-in keeps its file name, so the target can be worked out from TEST_PLUGIN.
    const fs::path installed = inst / "channels" / fs::path(TEST_PLUGIN).filename();

    // No terminal to ask and no --yes: the install is declined and nothing is written.
    Outcome declined = Execute(Player() + " " + Quote(project) + " --install-dir " + Quote(inst));
    EXPECT_NE(declined.status, 0);
    EXPECT_NE(declined.output.find("pass --yes to agree"), std::string::npos) << declined.output;
    EXPECT_NE(declined.output.find("(2)"), std::string::npos) << declined.output;
    EXPECT_FALSE(fs::exists(installed));

    // Same project and same installation as the declined run; --yes is the only difference, so the
    // new file comes from the agreement.
    Outcome agreed = Execute(Player() + " " + Quote(project) + " --install-dir " + Quote(inst) + " --yes");
    EXPECT_EQ(agreed.status, 0) << agreed.output;
    ASSERT_TRUE(fs::exists(installed));
    // Equal sizes rule out an install that stopped partway, which the existence check alone would
    // let through.
    EXPECT_EQ(fs::file_size(installed), fs::file_size(TEST_PLUGIN));

    // Installed now: the next run asks nothing.
    Outcome again = Execute(Player() + " " + Quote(project) + " --install-dir " + Quote(inst));
    EXPECT_EQ(again.status, 0) << again.output;
    EXPECT_EQ(again.output.find("[no:"), std::string::npos) << again.output;
}

TEST_F(PlayerRun, PackTakesAPlugInNamedRelativeToTheCurrentDirectory) {
    fs::copy_file(TEST_PLUGIN, dir / "carried.so");
    // Tries a bare file name and one with a directory part, since the two can take different ways
    // through path handling.
    for (const std::string name : {"carried.so", "./carried.so"}) {
        Outcome r = Execute("cd " + Quote(dir) + " && " + Pack() + " --out p.tsk --start-group demo.cgr --plugin " + name);
        EXPECT_EQ(r.status, 0) << name << "\n" << r.output;
        EXPECT_TRUE(fs::exists(dir / "p.tsk")) << name;
        // Without this the file from the first round would satisfy the existence check of the
        // second.
        fs::remove(dir / "p.tsk");
    }
}

TEST_F(PlayerRun, ALibraryCarriedWithoutPlugInsIsInstalled) {
    fs::path inst = MakeInstallation();
    // The same file as in the plug-in test, carried with --library this time; it must end up in
    // 3rd and not in channels.
    const fs::path project = PackDemo("library.tsk", "--library " + Quote(TEST_PLUGIN));
    Outcome r = Execute(Player() + " " + Quote(project) + " --install-dir " + Quote(inst) + " --yes");
    EXPECT_EQ(r.status, 0) << r.output;
    const fs::path installed = inst / "3rd" / fs::path(TEST_PLUGIN).filename();
    ASSERT_TRUE(fs::exists(installed)) << r.output;
    EXPECT_EQ(fs::file_size(installed), fs::file_size(TEST_PLUGIN));
}

// A cut plug-in among the installed ones is refused with a message; the rest still play, and
// tessark-pack will not carry it.
TEST_F(PlayerRun, ACutPlugInIsSkippedWithAMessage) {
    fs::path inst = MakeInstallation();
    std::ifstream in(TEST_PLUGIN, std::ios::binary);
    // The first 5000 bytes of a real plug-in: the beginning is genuine and the rest is missing.
    std::string bytes(5000, '\0');
    // read fails if the plug-in has fewer than 5000 bytes, so the test cannot go on with a file
    // that was not cut at all.
    ASSERT_TRUE(in.read(bytes.data(), bytes.size()));
    fs::copy_file(kInstall / "demo" / "demo.cgr", dir / "demo.cgr");
    {
        // One copy goes among the installed plug-ins for the player, the other beside demo.cgr for
        // tessark-pack. Both streams are temporaries and are closed before the programs run.
        std::ofstream(inst / "channels" / "cut.so", std::ios::binary) << bytes;
        std::ofstream(dir / "cut.so", std::ios::binary) << bytes;
    }
    Outcome r = Execute(Player() + " --headless --frames 2 --install-dir " + Quote(inst) + " " +
                        Quote(kInstall / "demo" / "demo.tsk"));
    EXPECT_EQ(r.status, 0) << r.output;
    // The message must name the file, while status 0 and the two frames show that the damaged
    // plug-in did not stop the demo.
    EXPECT_NE(r.output.find("cut.so"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("2 frames"), std::string::npos) << r.output;
    Outcome pack = Execute("cd " + Quote(dir) + " && " + Pack() + " --out p.tsk --start-group demo.cgr --plugin cut.so");
    EXPECT_EQ(pack.status, 1) << pack.output;
    EXPECT_NE(pack.output.find("cut.so is no channel plug-in"), std::string::npos) << pack.output;
    EXPECT_FALSE(fs::exists(dir / "p.tsk"));
}

TEST_F(PlayerRun, PackRefusesWhatItCannotRead) {
    Outcome r = Execute(Pack() + " --out " + Quote(dir / "x.tsk") + " --start-group a.cgr --plugin " +
                    Quote(dir / "absent.so"));
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.output.find("cannot read"), std::string::npos) << r.output;
    EXPECT_FALSE(fs::exists(dir / "x.tsk"));
    // A FIFO is refused at once, not waited on.
    ASSERT_EQ(mkfifo((dir / "fifo.so").c_str(), 0600), 0);
    // Opening a FIFO for reading normally blocks until a writer appears, and none does here. If
    // tessark-pack waited, timeout would end it after 20 seconds with status 124, so the check for
    // 1 also proves that it did not wait.
    Outcome fifo = Execute("timeout 20 " + Pack() + " --out " + Quote(dir / "x.tsk") + " --start-group a.cgr --library " +
                           Quote(dir / "fifo.so"));
    EXPECT_EQ(fifo.status, 1) << fifo.output;
    EXPECT_NE(fifo.output.find("cannot read"), std::string::npos) << fifo.output;
    EXPECT_FALSE(fs::exists(dir / "x.tsk"));
    // With no --start-group the command line itself is incomplete, which gives 2 where an
    // unreadable file gives 1.
    Outcome usage = Execute(Pack() + " --out " + Quote(dir / "x.tsk"));
    EXPECT_EQ(usage.status, 2);
}

TEST_F(PlayerRun, PackSaysWhatIsWrongAndWritesNothing) {
    // Two different broken installations: empty lacks the channels directory, bare has one with no
    // plug-ins in it.
    fs::create_directories(dir / "empty");
    fs::create_directories(dir / "bare" / "channels");
    const std::string out = " --out " + Quote(dir / "x.tsk");
    // Status 2 goes with a wrong command line, 1 with a valid one whose work failed. Some rows sit
    // right at a limit: the name of 399 letters is one longer than the 398 allowed, and
    // 99999999999 is made of digits only but does not fit in 32 bits.
    const struct {
        std::string arguments;
        int status;
        std::string words;
    } cases[] = {
        {"--start-group a.cgr --out", 2, "tessark-pack: --out needs a value"},
        {out + " --start-group", 2, "tessark-pack: --start-group needs a value"},
        {out + " --start-group a.cgr --plugin", 2, "tessark-pack: --plugin needs a value"},
        {"--start-group a.cgr", 2, "tessark-pack: --out is missing"},
        {out, 2, "tessark-pack: --start-group is missing"},
        {out + " --start-group a.cgr --bogus", 2, "tessark-pack: unknown argument --bogus"},
        {out + " --start-group a.cgr --engine-version 12abc", 2, "--engine-version needs a number"},
        {out + " --start-group a.cgr --engine-version 99999999999", 2, "--engine-version needs a number"},
        {out + " --start-group a.cgr --engine-version ''", 2, "--engine-version needs a number"},
        // The start group is found in the project file's folder.
        {out + " --start-group /abs/a.cgr", 2, "relative to the project file's folder"},
        {out + " --start-group 'C:\\p\\a.cgr'", 2, "relative to the project file's folder"},
        {out + " --start-group '\\p\\a.cgr'", 2, "relative to the project file's folder"},
        {out + " --start-group " + std::string(399, 'g'), 2, "--start-group is longer than 398 characters"},
        {out + " --start-group a.cgr --install-dir " + Quote(dir / "empty"), 1,
         "tessark-pack: " + (dir / "empty").string() + " is no installation: it has no channels directory"},
        {out + " --start-group a.cgr --install-dir " + Quote(dir / "bare"), 1,
         "tessark-pack: " + (dir / "bare").string() + " has no chunk reader or file saver plug-in"},
        // The saver's own words say why.
        {"--out " + Quote(dir / "absent" / "x.tsk") + " --start-group a.cgr", 1, "No such file or directory"},
        {"--out " + Quote(dir / "empty") + " --start-group a.cgr", 1, "is not a regular file"},
        {out + " --start-group a.cgr --plugin " + Quote(dir / "absent.so"), 1,
         "tessark-pack: chunk reader: cannot open " + (dir / "absent.so").string()},
    };
    for (const auto& c : cases) {
        Outcome r = Execute(Pack() + " " + c.arguments);
        EXPECT_EQ(r.status, c.status) << c.arguments << "\n" << r.output;
        EXPECT_NE(r.output.find(c.words), std::string::npos) << c.arguments << "\n" << r.output;
        // Most rows aim at the same x.tsk, so it is checked after each case, and a file written by
        // mistake is reported with the arguments that first produced it.
        EXPECT_FALSE(fs::exists(dir / "x.tsk")) << c.arguments;
    }
    // This directory served as an installation in one case and as the output path in another;
    // neither may leave anything in it.
    EXPECT_TRUE(fs::is_empty(dir / "empty"));
}

TEST_F(PlayerRun, AScreenshotThatCannotBeWrittenSaysWhy) {
    fs::create_directories(dir / "shots");
    // One target lies in a folder that does not exist, the other is itself a directory, so the
    // write fails for two different reasons.
    const struct {
        fs::path target;
        std::string words;
    } cases[] = {
        {dir / "absent" / "frame.png", "No such file or directory"},
        {dir / "shots", "it is a directory"},
    };
    for (const auto& c : cases) {
        Outcome r = Execute(Player() + " --screenshot " + Quote(c.target));
        EXPECT_EQ(r.status, 1) << r.output;
        EXPECT_NE(r.output.find("tessark-player: could not write " + c.target.string() + ": " + c.words),
                  std::string::npos)
            << r.output;
        // The project must have loaded all the same, so the exit status of 1 comes from the
        // picture and not from an earlier failure.
        EXPECT_NE(r.output.find("project: loaded (0)"), std::string::npos) << r.output;
    }
    EXPECT_TRUE(fs::is_empty(dir / "shots"));
    // No temporary image is left beside the directory either.
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_EQ(entry.path().filename().string().find("shots.tmp"), std::string::npos) << entry.path();
}

TEST_F(PlayerRun, ListShowsTheInstalledTypesAndKeepsNoSettings) {
    Outcome r = Execute(Quote(kInstall / "bin" / "tessark-list"));
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("Chunk Reader"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("DX8 Camera"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find(" channel types in "), std::string::npos) << r.output;
    // SetUp points XDG_CONFIG_HOME at dir/config, so a settings file saved by tessark-list would
    // appear at this path.
    EXPECT_FALSE(fs::exists(dir / "config" / "tessark" / "registry"));
}

#ifdef TEST_CLOCK_PROJECT
// The water moves with the clock: with a frame time every run draws the same frames, and another
// frame time other ones.
TEST_F(PlayerRun, AFrameTimeGivesTheSameFramesOnEveryRun) {
    // Returns the pixels of the last of 12 frames. The checks inside are not fatal because the
    // lambda returns a value; after a failed run it returns an empty picture.
    auto shoot = [&](const std::string& name, const std::string& frameTime) {
        const fs::path shot = dir / name;
        Outcome r = Execute(Player() + " " + Quote(kInstall / TEST_CLOCK_PROJECT) + " --frames 12 --frame-time " +
                            frameTime + " --screenshot " + Quote(shot));
        EXPECT_EQ(r.status, 0) << r.output;
        int w = 0, h = 0;
        std::vector<uint32_t> px;
        EXPECT_TRUE(ReadPng(shot, &w, &h, &px)) << r.output;
        return px;
    };
    const std::vector<uint32_t> first = shoot("a.png", "40");
    // Two failed runs would both return empty pictures and compare equal, so the first one must
    // hold pixels before the others are measured against it.
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(shoot("b.png", "40"), first);
    EXPECT_EQ(shoot("c.png", "40"), first);
    // Twelve steps of 40 add up to 480, twelve of 10 to only 120, so the water has moved a
    // different distance. If --frame-time were ignored in favour of a constant step, the
    // comparisons above would still pass and this one would fail.
    EXPECT_NE(shoot("d.png", "10"), first);
}
#endif

// A display named but not reachable (a stale DISPLAY, say): the player runs headless, one frame,
// instead of drawing into a window nobody sees until it is killed.
TEST_F(PlayerRun, AnUnreachableDisplayMeansHeadless) {
    // A Wayland client looks for a default socket in XDG_RUNTIME_DIR even when WAYLAND_DISPLAY is
    // unset. An empty directory there leaves the X display as the one named, and nothing is
    // expected to answer at :12345.
    fs::create_directories(dir / "runtime");
    // timeout turns a player that keeps drawing into status 124, so the check for 0 also shows
    // that it ended by itself.
    Outcome r = Execute("env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY=:12345 XDG_RUNTIME_DIR=" +
                        Quote(dir / "runtime") + " timeout 60 " + Player() + " --screenshot " + Quote(dir / "f.png"));
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("no display could be opened; running headless"), std::string::npos) << r.output;
    // No --frames was given, so the count of one comes from the fallback. The comma after the
    // singular keeps a text such as "1 frames" from matching.
    EXPECT_NE(r.output.find("tessark-player: 1 frame,"), std::string::npos) << r.output;
    EXPECT_TRUE(fs::exists(dir / "f.png"));
}
