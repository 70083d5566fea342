/*
 * Builds small trees in a temporary folder and checks that remove_tree deletes what lies inside
 * them while leaving alone what is reached through a link or a mount. Files placed outside the
 * tree, or on the mounted side, show whether the removal went too far. The mount tests need the
 * right to mount and are skipped without it.
 */
#include "platform/remove_tree.hpp"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// mkdtemp replaces the X's in its argument, so the text must be writable. The destructor passes an
// error code so that a failed clean-up cannot throw.
struct TempDir {
    fs::path path;
    TempDir() {
        std::string t = (fs::temp_directory_path() / "tovik-remove-XXXXXX").string();
        path = mkdtemp(t.data());
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

void touch(const fs::path& p, const char* text = "x") {
    fs::create_directories(p.parent_path());
    // The stream is a temporary, so the file is written and closed by the end of this line.
    std::ofstream(p) << text;
}

TEST(RemoveTree, removes_a_nested_tree_and_a_missing_folder_is_fine) {
    TempDir t;
    const fs::path game = t.path / "Ulmora";
    touch(game / "a.txt");
    touch(game / "data/deep/b.bin");
    fs::create_directories(game / "empty");
    EXPECT_TRUE(platform::remove_tree(game));
    EXPECT_FALSE(fs::exists(game));
    // The folder is already gone, and that counts as success, so a removal can be repeated.
    EXPECT_TRUE(platform::remove_tree(game));
}

TEST(RemoveTree, links_inside_are_removed_as_links_and_never_followed) {
    TempDir t;
    const fs::path game = t.path / "Ulmora";
    const fs::path outside = t.path / "precious";
    touch(outside / "keep.txt", "keep");
    touch(game / "file.txt");
    fs::create_directory_symlink(outside, game / "link-to-folder");
    fs::create_symlink(outside / "keep.txt", game / "link-to-file");

    EXPECT_TRUE(platform::remove_tree(game));
    EXPECT_FALSE(fs::exists(game));
    // Following either link would have deleted this file.
    EXPECT_TRUE(fs::exists(outside / "keep.txt"));
}

TEST(RemoveTree, a_game_folder_that_is_itself_a_link_is_refused) {
    TempDir t;
    const fs::path real = t.path / "elsewhere";
    touch(real / "keep.txt");
    fs::create_directory_symlink(real, t.path / "Ulmora");
    auto err = platform::remove_tree(t.path / "Ulmora");
    ASSERT_FALSE(err);
    EXPECT_EQ(err.error().path, t.path / "Ulmora");
    EXPECT_TRUE(fs::exists(real / "keep.txt"));
    // The link is left in place too, not just its target.
    EXPECT_TRUE(fs::is_symlink(t.path / "Ulmora"));
}

TEST(RemoveTree, a_file_system_mounted_inside_is_not_entered) {
    TempDir t;
    const fs::path game = t.path / "Ulmora";
    const fs::path mnt = game / "mnt";
    fs::create_directories(mnt);
    touch(game / "before.txt");
    // A tmpfs has its own device number, which sets it apart from the folder it is mounted on.
    if (::mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=1m") != 0) GTEST_SKIP() << "cannot mount here";
    touch(mnt / "on-the-other-fs.txt");
    auto err = platform::remove_tree(game);
    EXPECT_FALSE(err);
    EXPECT_TRUE(fs::exists(mnt / "on-the-other-fs.txt"));
    ::umount(mnt.c_str());
}

// Undoes a mount however the test ends.
struct Mounted {
    fs::path at;
    ~Mounted() { ::umount2(at.c_str(), MNT_DETACH); }
};

TEST(RemoveTree, a_bind_mount_of_the_same_file_system_stops_the_removal_before_anything_goes) {
    TempDir t;
    const fs::path game = t.path / "Ulmora";
    const fs::path outside = t.path / "someone-elses";
    // The mount lies three levels down with files beside it and above it, so deleting while still
    // searching would lose one of them before the mount was found.
    const fs::path mnt = game / "data" / "deep" / "mnt";
    fs::create_directories(mnt);
    touch(outside / "precious.txt");
    touch(game / "a-first.txt");
    touch(game / "data" / "deep" / "a-level.txt");
    // Same file system, so the same device number: only the mount itself tells.
    if (::mount(outside.c_str(), mnt.c_str(), nullptr, MS_BIND, nullptr) != 0) {
        GTEST_SKIP() << "cannot bind-mount here (needs root or a mount namespace): " << std::strerror(errno);
    }
    // Declared after t and so destroyed before it: the mount is gone before the temporary folder
    // is cleared, which could otherwise delete through it into outside.
    Mounted guard{mnt};
    auto err = platform::remove_tree(game);
    ASSERT_FALSE(err);
    // The error names the mount point itself, not the folder that was to be removed.
    EXPECT_EQ(err.error().path, mnt);
    EXPECT_TRUE(fs::exists(outside / "precious.txt"));
    EXPECT_TRUE(fs::exists(game / "a-first.txt")) << "nothing is removed once a mount is inside";
    EXPECT_TRUE(fs::exists(game / "data" / "deep" / "a-level.txt"));
}

}  // namespace
