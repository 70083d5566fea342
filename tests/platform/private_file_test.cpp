/*
 * Checks that files holding secrets are written, read and deleted only by way of folders that
 * others cannot write to, that planted links are not followed, and that old bytes are overwritten
 * with zeros. Each fixture test gets a fresh folder and an umask of 0, and small helpers look at
 * bytes and modes without going through the code under test. Extra hard links and open descriptors
 * keep old contents readable after a file's name is gone. The last test changes the process
 * environment and puts it back.
 */
#include "platform/private_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Returns the bytes unchanged, NULs included. A missing file reads as empty, so comparing with
// non-empty text also proves the file exists.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Plants a file without the code under test, replacing what was there; with the fixture's umask a
// new one is open to everyone.
void spit(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary);
    out << text;
}

// Uses lstat, so a link would report its own mode. The mask drops the file type and keeps the
// permission bits.
unsigned mode_of(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

class PrivateFile : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "private-file-XXXXXX").string();
        // mkdtemp fills in the X's inside pattern itself and makes the folder 0700. The tests that
        // put files straight into root need that, since a folder others can write to is refused.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
        // The widest umask: whatever is owner-only is so because the code made it so.
        old_umask = ::umask(0);
    }
    // The umask belongs to the whole process, so later tests would inherit 0 if it were not put
    // back.
    void TearDown() override {
        ::umask(old_umask);
        fs::remove_all(root);
    }
    fs::path root;
    mode_t old_umask = 0;
};

TEST_F(PrivateFile, created_folders_are_0700_and_the_file_0600_even_with_an_open_umask) {
    const fs::path dir = root / "share" / "Tovik" / "handoff";
    // None of the three levels exists yet. Each must be closed, not just the last; a plain mkdir
    // under this umask could leave them 0777.
    ASSERT_TRUE(platform::create_private_dirs(dir));
    EXPECT_EQ(mode_of(root / "share"), 0700u);
    EXPECT_EQ(mode_of(root / "share" / "Tovik"), 0700u);
    EXPECT_EQ(mode_of(dir), 0700u);

    ASSERT_TRUE(platform::write_private_file(dir / "handoff_ulmora.json", "{\"a\":1}"));
    EXPECT_EQ(mode_of(dir / "handoff_ulmora.json"), 0600u);
    EXPECT_EQ(slurp(dir / "handoff_ulmora.json"), "{\"a\":1}");
    // Nothing but the file itself is left in the folder: the temporary file was renamed.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST_F(PrivateFile, rewriting_replaces_the_file_and_wipes_the_bytes_of_the_old_one) {
    const fs::path file = root / "session-ulmora.json";
    ASSERT_TRUE(platform::write_private_file(file, "old-secret-token"));
    // A reader still holding the old file sees its bytes as they are left on disk.
    const int held = ::open(file.c_str(), O_RDONLY);
    // The descriptor stays with the old file, not the name, so its contents can still be read
    // after the rename.
    ASSERT_GE(held, 0);

    ASSERT_TRUE(platform::write_private_file(file, "new"));
    EXPECT_EQ(slurp(file), "new");
    EXPECT_EQ(mode_of(file), 0600u);

    // Filled with x so that zeros can come only from the file. Reading all 16 bytes shows the old
    // token was overwritten at full length; a truncated file would give fewer.
    std::string old(16, 'x');
    ASSERT_EQ(::pread(held, old.data(), old.size(), 0), 16);
    ::close(held);
    EXPECT_EQ(old, std::string(16, '\0'));
}

TEST_F(PrivateFile, planted_link_in_place_of_the_file_is_replaced_not_followed) {
    const fs::path victim = root / "victim.txt";
    spit(victim, "keep me");
    const fs::path file = root / "handoff_ulmora.json";
    fs::create_symlink(victim, file);

    // The target is an ordinary readable file, so the link itself is the reason for the refusal.
    EXPECT_FALSE(platform::read_private_file(file));
    ASSERT_TRUE(platform::write_private_file(file, "record"));
    EXPECT_FALSE(fs::is_symlink(file));
    EXPECT_EQ(slurp(file), "record");
    EXPECT_EQ(slurp(victim), "keep me");

    // The write above turned the link into a regular file, so it is planted again for the delete.
    fs::remove(file);
    fs::create_symlink(victim, file);
    auto removed = platform::zero_and_delete_file(file);
    EXPECT_EQ(removed, platform::Deletion::deleted);
    EXPECT_FALSE(fs::exists(fs::symlink_status(file)));
    // Neither removed nor zeroed: the delete took away the link alone.
    EXPECT_EQ(slurp(victim), "keep me");
}

TEST_F(PrivateFile, planted_link_in_place_of_the_folder_is_refused) {
    const fs::path elsewhere = root / "elsewhere";
    fs::create_directory(elsewhere);
    const fs::path dir = root / "handoff";
    fs::create_directory_symlink(elsewhere, dir);

    // Refused even though the link leads to a real folder, where a plain existence check would be
    // satisfied.
    EXPECT_FALSE(platform::create_private_dirs(dir));
    EXPECT_FALSE(platform::write_private_file(dir / "handoff_ulmora.json", "record"));
    // Empty means that not even a temporary file was created on the far side of the link.
    EXPECT_TRUE(fs::is_empty(elsewhere));
}

// The folder of a session file, made unsafe in each way that let a planted token be read or a
// file elsewhere be wiped; neither the read nor the delete goes through.
TEST_F(PrivateFile, reads_and_deletes_refuse_a_linked_foreign_or_open_folder) {
    const struct {
        const char* name;
        void (*spoil)(const fs::path& dir, const fs::path& elsewhere);
        bool needs_root;
    } cases[] = {
        {"the folder is a link",
         [](const fs::path& dir, const fs::path& elsewhere) {
             // The name has to be free before the link can take it. A file of the same name waits
             // in elsewhere, so following the link would find a token.
             fs::remove_all(dir);
             fs::create_directory_symlink(elsewhere, dir);
         },
         false},
        {"the folder is writable by all", [](const fs::path& dir, const fs::path&) { ::chmod(dir.c_str(), 0777); },
         false},
        {"the folder is writable by its group",
         [](const fs::path& dir, const fs::path&) { ::chmod(dir.c_str(), 0770); }, false},
        {"the folder belongs to another user",
         [](const fs::path& dir, const fs::path&) { ASSERT_EQ(::chown(dir.c_str(), 4242, 4242), 0); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only root can give a folder away, so this case is passed over with a message while the
        // others still run.
        if (c.needs_root && ::geteuid() != 0) {
            std::printf("skipped \"%s\": giving a folder to another user needs root\n", c.name);
            continue;
        }
        const fs::path elsewhere = root / "elsewhere";
        const fs::path dir = root / "handoff";
        // New folders are 0777 under the umask of 0, so both are closed first; what spoil does is
        // then the one cause of a refusal.
        fs::create_directory(elsewhere);
        ::chmod(elsewhere.c_str(), 0700);
        fs::create_directory(dir);
        ::chmod(dir.c_str(), 0700);
        spit(elsewhere / "return_ulmora.json", "planted-token");
        spit(dir / "return_ulmora.json", "planted-token");
        c.spoil(dir, elsewhere);

        EXPECT_FALSE(platform::read_private_file(dir / "return_ulmora.json"));
        auto removed = platform::zero_and_delete_file(dir / "return_ulmora.json");
        // An error, not the nothing_there value: the caller learns that a file may have been left.
        EXPECT_FALSE(removed.has_value());
        EXPECT_EQ(slurp(elsewhere / "return_ulmora.json"), "planted-token");
        // If dir is a link, this removes the link and leaves its target for the next line. Both
        // names must be free for the next case.
        fs::remove_all(dir);
        fs::remove_all(elsewhere);
    }
}

// A secret written where its reader refuses to look is a session lost at every start: the writer
// refuses the same folders, and the folder maker closes a folder of ours that others may write in.
TEST_F(PrivateFile, secrets_go_only_where_they_can_be_read_back) {
    const fs::path dir = root / "handoff";
    fs::create_directory(dir);
    // Each mode lets group or others write: 0770 has the group bit alone, 0777 and 0722 have both.
    for (const unsigned open_mode : {0770u, 0777u, 0722u}) {
        SCOPED_TRACE(open_mode);
        ::chmod(dir.c_str(), open_mode);
        auto refused = platform::write_private_file(dir / "return_ulmora.json", "token");
        ASSERT_FALSE(refused);
        EXPECT_NE(refused.error().text().find("writable by others"), std::string::npos) << refused.error().text();
        EXPECT_FALSE(fs::exists(dir / "return_ulmora.json"));

        // On a folder that already exists this takes away the write bits, after which the same
        // write succeeds.
        ASSERT_TRUE(platform::create_private_dirs(dir));
        EXPECT_EQ(mode_of(dir) & 022u, 0u);
        ASSERT_TRUE(platform::write_private_file(dir / "return_ulmora.json", "token"));
        auto read = platform::read_private_file(dir / "return_ulmora.json");
        ASSERT_TRUE(read) << read.error().text();
        EXPECT_EQ(read->view(), "token");
        // The next round checks that a refused write leaves no file, so it must start without one.
        fs::remove(dir / "return_ulmora.json");
    }
}

TEST_F(PrivateFile, a_file_past_the_size_cap_is_refused_and_one_below_it_is_read) {
    const fs::path file = root / "session_ulmora.json";
    // The cap itself is still accepted: 65536 bytes are read, and 65537 fail with EFBIG.
    spit(file, std::string(64 * 1024, 'a'));
    auto ok = platform::read_private_file(file);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok.value().storage().size(), 64u * 1024u);
    spit(file, std::string(64 * 1024 + 1, 'a'));
    auto big = platform::read_private_file(file);
    ASSERT_FALSE(big);
    EXPECT_EQ(big.error().code, EFBIG);
}

TEST_F(PrivateFile, zero_and_delete_overwrites_in_place_then_deletes) {
    const fs::path file = root / "return_ulmora.json";
    spit(file, "secret-token-bytes");
    // A second name of the same file shows what became of its bytes.
    const fs::path witness = root / "witness";
    // Both names share one file, so deleting the first leaves the overwritten bytes readable
    // through the second.
    fs::create_hard_link(file, witness);

    auto removed = platform::zero_and_delete_file(file);
    EXPECT_EQ(removed, platform::Deletion::deleted);
    EXPECT_FALSE(fs::exists(file));
    // All 18 bytes of the text are zero and the length is unchanged, so the file was not truncated
    // first.
    EXPECT_EQ(slurp(witness), std::string(18, '\0'));
}

TEST_F(PrivateFile, zero_and_delete_does_nothing_for_a_missing_file_and_deletes_an_empty_one) {
    // A missing file is an ordinary result, not an error.
    EXPECT_EQ(platform::zero_and_delete_file(root / "missing.json"), platform::Deletion::nothing_there);

    const fs::path empty = root / "empty.json";
    // Creates a file of length zero, which has no bytes to overwrite but must still go.
    spit(empty, "");
    auto removed = platform::zero_and_delete_file(empty);
    EXPECT_EQ(removed, platform::Deletion::deleted);
    EXPECT_FALSE(fs::exists(empty));
}

TEST_F(PrivateFile, failed_delete_is_reported) {
    // A folder where the file should be: it is examined, cannot be unlinked, and says so.
    const fs::path dir = root / "session-ulmora.json";
    fs::create_directory(dir);
    auto removed = platform::zero_and_delete_file(dir);
    EXPECT_FALSE(removed.has_value());
}

TEST(AppDataDirs, follow_the_xdg_variables_and_fall_back_below_home) {
    const char* saved[] = {std::getenv("XDG_CONFIG_HOME"), std::getenv("XDG_DATA_HOME"), std::getenv("HOME")};
    // Copied because setenv may invalidate the pointers from getenv. After this, saved is used
    // only to tell unset from set.
    const std::string keep[] = {saved[0] ? saved[0] : "", saved[1] ? saved[1] : "", saved[2] ? saved[2] : ""};

    ::setenv("XDG_CONFIG_HOME", "/x/config", 1);
    ::setenv("XDG_DATA_HOME", "/x/data", 1);
    auto dirs = platform::user_app_data_dirs();
    EXPECT_EQ(dirs.roaming, fs::path("/x/config"));
    EXPECT_EQ(dirs.local, fs::path("/x/data"));

    // A relative value is not a base folder.
    ::setenv("XDG_CONFIG_HOME", "relative", 1);
    ::unsetenv("XDG_DATA_HOME");
    ::setenv("HOME", "/home/player", 1);
    // The relative config value is ignored and the data variable is unset, so both folders come
    // from HOME.
    dirs = platform::user_app_data_dirs();
    EXPECT_EQ(dirs.roaming, fs::path("/home/player/.config"));
    EXPECT_EQ(dirs.local, fs::path("/home/player/.local/share"));

    // Same order as saved and keep, since one index is used for all three.
    const char* names[] = {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "HOME"};
    for (int i = 0; i < 3; ++i) {
        // A variable that was unset is removed again; setting it to empty text would not be the
        // same state.
        if (saved[i])
            ::setenv(names[i], keep[i].c_str(), 1);
        else
            ::unsetenv(names[i]);
    }
}

}  // namespace
