/*
 * Checks that a path becomes valid UTF-8 and that the launcher's own path is recorded exactly,
 * even where a link sits in the file's place.
 */
#include "core/shell/paths.hpp"
#include "tests/support/env_guard.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

TEST(LauncherPath, text_that_is_not_utf8_gets_replacement_characters) {
    struct Case {
        std::string in, out;
    };
    // Valid text passes unchanged. A sequence cut short, C3 at the end, gives one replacement
    // character, while C0 AF gives two and the encoded surrogate ED A0 80 three, one for each
    // byte.
    const Case cases[] = {{"/opt/tovik/launcher", "/opt/tovik/launcher"},
                          {"/home/joão/Área", "/home/joão/Área"},
                          {"/a\xff/b", "/a\xEF\xBF\xBD/b"},
                          {"/\xC3", "/\xEF\xBF\xBD"},
                          {"/\xC0\xAF", "/\xEF\xBF\xBD\xEF\xBF\xBD"},
                          {"/\xED\xA0\x80", "/\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}};
    for (const Case& c : cases) EXPECT_EQ(tovik::core::paths::to_utf8_lossy(c.in), c.out) << c.in;
}

std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(LauncherPath, is_written_whole_without_a_line_end_and_never_through_a_planted_link) {
    std::string t = (fs::temp_directory_path() / "tovik-path-XXXXXX").string();
    const fs::path home = mkdtemp(t.data());
    tovik::testing::EnvGuard env;
    env.set("XDG_DATA_HOME", (home / "data").c_str());
    const fs::path file = home / "data/Tovik/launcher.path";
    const fs::path elsewhere = home / "elsewhere.txt";
    std::ofstream(elsewhere) << "keep";
    fs::create_directories(file.parent_path());
    // The link must be replaced by a regular file, and the text behind it must stay "keep".
    fs::create_symlink(elsewhere, file);

    tovik::core::paths::record_launcher_path();
    EXPECT_FALSE(fs::is_symlink(file));
    // On Linux this link names the running program; comparing the whole content also rules out a
    // line end.
    EXPECT_EQ(read(file), fs::read_symlink("/proc/self/exe").string());
    EXPECT_EQ(read(elsewhere), "keep");

    tovik::core::paths::record_launcher_path();  // rewritten at every start, still exactly the path
    EXPECT_EQ(read(file), fs::read_symlink("/proc/self/exe").string());
    fs::remove_all(home);
}

}  // namespace
