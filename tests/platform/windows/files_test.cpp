/*
 * Exercises the platform's folder, environment, private-file and tree-removal functions on the
 * real file system, mostly inside a temporary folder for each test. Results are read back with
 * standard file streams and the Windows security calls, so the functions are not used to confirm
 * themselves. Access lists, foreign owners and symbolic links depend on the file system and the
 * user's rights, so those tests first find out whether the system supports them and skip when it
 * does not.
 */
#include "platform/known_folders.hpp"
#include "platform/private_file.hpp"
#include "platform/remove_tree.hpp"
#include "windows_test_support.hpp"

#include <aclapi.h>
#include <sddl.h>

#include <fstream>

namespace {

namespace fs = std::filesystem;
using tovik_test::TempDir;

// Reads in binary mode, so the bytes come back without line-end conversion. A file that cannot be
// opened gives an empty text.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Creates missing parent folders and replaces what the file held. The text ends at its first zero
// byte, so the contents cannot contain one.
void touch(const fs::path& p, const char* text = "x") {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
}

// Wine keeps access lists only on file systems with extended attributes; elsewhere it reports a
// list made from the Unix mode, and the lists below cannot be checked.
bool file_system_keeps_access_lists(const fs::path& folder) {
    const fs::path probe = folder / "acl-probe";
    CreateDirectoryW(probe.c_str(), nullptr);
    // LPTR zeroes the memory. The size of the header alone leaves no room for entries, which makes
    // this a valid but empty list.
    PACL empty = static_cast<PACL>(LocalAlloc(LPTR, sizeof(ACL)));
    InitializeAcl(empty, sizeof(ACL), ACL_REVISION);
    // The protected flag cuts off inheritance. Without it the parent's entries could be added, and
    // the count below would not be 0 even on a file system that keeps lists.
    SetNamedSecurityInfoW(const_cast<wchar_t*>(probe.c_str()), SE_FILE_OBJECT,
                          DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr, empty,
                          nullptr);
    LocalFree(empty);
    PACL acl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // The empty list must come back as written. A null list is something else, as it grants
    // everyone access, so it does not count as kept.
    bool kept = GetNamedSecurityInfoW(probe.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &acl,
                                      nullptr, &descriptor) == ERROR_SUCCESS &&
                acl != nullptr && acl->AceCount == 0;
    // The list points into the descriptor, so it may be freed only after the count has been read.
    LocalFree(descriptor);
    RemoveDirectoryW(probe.c_str());
    return kept;
}

// The access list of a file: whether it is protected and how many entries it has.
std::pair<bool, DWORD> access_list_of(const fs::path& p) {
    PACL acl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // A failed query gives an unprotected list with no entries, which equals none of the expected
    // values, so it fails the test.
    if (GetNamedSecurityInfoW(p.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &acl, nullptr,
                              &descriptor) != ERROR_SUCCESS)
        return {false, 0};
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(descriptor, &control, &revision);
    // An object without a list has a null pointer here, counted as no entries.
    const DWORD entries = acl ? acl->AceCount : 0;
    LocalFree(descriptor);
    return {(control & SE_DACL_PROTECTED) != 0, entries};
}

TEST(KnownFolders, come_from_the_shell_and_the_game_root_from_the_system_drive) {
    for (const auto& folder :
         {platform::local_app_data_dir(), platform::roaming_app_data_dir(), platform::desktop_dir()}) {
        ASSERT_TRUE(folder);
        EXPECT_TRUE(folder->is_absolute()) << folder->string();
    }
    EXPECT_NE(platform::local_app_data_dir(), platform::roaming_app_data_dir());
    EXPECT_TRUE(fs::is_directory(platform::user_temp_dir()));

    const auto saved = platform::get_env("SystemDrive");
    // A drive letter alone is not a root: joining "D:" with a name gives "D:name", relative to
    // that drive's current folder. The comparison below therefore also proves that the separator
    // is added.
    ASSERT_TRUE(platform::set_env("SystemDrive", "D:"));
    EXPECT_EQ(platform::game_install_root() / "TovikTecnologia" / "Ulmora", fs::path(L"D:\\TovikTecnologia\\Ulmora"));
    platform::unset_env("SystemDrive");
    // Without the variable the root falls back to drive C.
    EXPECT_EQ(platform::game_install_root() / "TovikTecnologia" / "Ulmora", fs::path(L"C:\\TovikTecnologia\\Ulmora"));
    // Later tests in the same process see this variable, so its old value is put back. If there
    // was none, it stays unset.
    if (saved) {
        EXPECT_TRUE(platform::set_env("SystemDrive", *saved));
    }
}

TEST(ProcessFacts, environment_round_trips_unicode_and_refuses_bad_names) {
    EXPECT_TRUE(platform::set_env("TOVIK_TEST_VALUE", "Jos\xC3\xA9 \xE6\x97\xA5"));
    EXPECT_EQ(platform::get_env("TOVIK_TEST_VALUE"), "Jos\xC3\xA9 \xE6\x97\xA5");
    // Windows ignores case in variable names, so the lower-case name finds the same value.
    EXPECT_EQ(platform::get_env("tovik_test_value"), "Jos\xC3\xA9 \xE6\x97\xA5");
    platform::unset_env("TOVIK_TEST_VALUE");
    EXPECT_FALSE(platform::get_env("TOVIK_TEST_VALUE"));
    // An equals sign separates name from value, so it cannot be part of this name. An empty name
    // is refused too.
    EXPECT_FALSE(platform::set_env("A=B", "x"));
    EXPECT_FALSE(platform::set_env("", "x"));
    // A value holding an unpaired surrogate is not valid Unicode: as if unset.
    SetEnvironmentVariableW(L"TOVIK_TEST_BROKEN", L"a\xD800z");
    EXPECT_FALSE(platform::get_env("TOVIK_TEST_BROKEN"));
    const auto exe = platform::executable_path();
    ASSERT_TRUE(exe);
    EXPECT_EQ(exe->extension(), ".exe");
    EXPECT_TRUE(fs::exists(*exe));
}

TEST(PrivateFile, writes_replace_and_read_back) {
    TempDir t;
    const fs::path folder = t.path / "tovik-launcher" / "handoff";
    ASSERT_TRUE(platform::create_private_dirs(folder).has_value());
    const fs::path file = folder / "session-ulmora.json";
    ASSERT_TRUE(platform::write_private_file(file, "first secret").has_value());
    // The second text is shorter than the first, so leftovers of a file that was overwritten but
    // not cut would show in the next check.
    ASSERT_TRUE(platform::write_private_file(file, "second").has_value());
    EXPECT_EQ(platform::read_private_file(file).value().view(), "second");
    // Nothing but the file itself is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
    EXPECT_FALSE(platform::read_private_file(folder / "missing.json").has_value());
    EXPECT_FALSE(platform::read_private_file(folder).has_value());
    // Writing does not create missing parent folders. That is left to create_private_dirs, which
    // has to come first.
    EXPECT_FALSE(platform::write_private_file(t.path / "no-such" / "x.json", "x").has_value());
}

// The owner-only access list of the folder and of a file written into it. A file system that keeps
// no access lists (Wine's on most Linux file systems) skips the case: the protection was not seen.
TEST(PrivateFile, folders_and_files_carry_an_owner_only_access_list) {
    TempDir t;
    if (!file_system_keeps_access_lists(t.path))
        GTEST_SKIP() << "this file system keeps no access lists, so the owner-only lists cannot be checked";
    const fs::path folder = t.path / "tovik-launcher" / "handoff";
    ASSERT_TRUE(platform::create_private_dirs(folder).has_value());
    // Protected means that nothing is inherited from the parent, so the single entry is the whole
    // list.
    EXPECT_EQ(access_list_of(folder), std::make_pair(true, DWORD{1}));
    const fs::path file = folder / "session-ulmora.json";
    ASSERT_TRUE(platform::write_private_file(file, "first secret").has_value());
    // Written twice because replacing a file could lose its list, and the list is checked after
    // the replacement.
    ASSERT_TRUE(platform::write_private_file(file, "second").has_value());
    EXPECT_EQ(access_list_of(file), std::make_pair(true, DWORD{1}));
}

TEST(PrivateFile, zero_and_delete_removes_files_and_does_nothing_without_one) {
    TempDir t;
    EXPECT_EQ(platform::zero_and_delete_file(t.path / "missing"), platform::Deletion::nothing_there);
    // The empty file has no bytes to overwrite but must still be deleted and reported as such.
    for (const char* text : {"", "token-bytes"}) {
        const fs::path file = t.path / "f.json";
        touch(file, text);
        auto result = platform::zero_and_delete_file(file);
        EXPECT_EQ(result, platform::Deletion::deleted);
        EXPECT_FALSE(fs::exists(file));
    }
}

TEST(PrivateFile, a_file_past_the_size_cap_is_refused_and_one_at_it_is_read) {
    TempDir t;
    const fs::path file = t.path / "session_ulmora.json";
    // The text has no zero byte, so touch writes exactly as many bytes as the cap allows.
    touch(file, std::string(platform::kMaxPrivateFileSize, 'a').c_str());
    auto ok = platform::read_private_file(file);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok.value().storage().size(), platform::kMaxPrivateFileSize);
    // One byte above the cap, which must give an error and not a shortened text.
    touch(file, std::string(platform::kMaxPrivateFileSize + 1, 'a').c_str());
    auto big = platform::read_private_file(file);
    ASSERT_FALSE(big);
    EXPECT_EQ(big.error().code, ERROR_FILE_TOO_LARGE);
}

TEST(PrivateFile, reads_and_deletes_refuse_a_folder_of_another_owner) {
    TempDir t;
    const fs::path folder = t.path / "foreign";
    const fs::path file = folder / "return_ulmora.json";
    touch(file, "planted-token");
    PSID system = nullptr;
    // S-1-5-18 is the well-known id of the local system account, which is not the owner of a
    // folder this test has just made.
    ASSERT_TRUE(ConvertStringSidToSidW(L"S-1-5-18", &system));
    // Giving a folder to another owner needs a privilege that ordinary users lack, so a failure
    // here leads to the skip below.
    const DWORD set = SetNamedSecurityInfoW(const_cast<wchar_t*>(folder.c_str()), SE_FILE_OBJECT,
                                            OWNER_SECURITY_INFORMATION, system, nullptr, nullptr, nullptr);
    // Wine, like for access lists, keeps an owner only on file systems with extended attributes.
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // A successful call is not enough: the owner is read back and compared, because the file
    // system may drop it.
    const bool kept = set == ERROR_SUCCESS &&
                      GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                                            nullptr, nullptr, &descriptor) == ERROR_SUCCESS &&
                      owner != nullptr && EqualSid(owner, system);
    // The owner read back points into this descriptor, so the comparison comes first. LocalFree
    // accepts the null pointer left when the query did not run.
    LocalFree(descriptor);
    LocalFree(system);
    if (!kept) GTEST_SKIP() << "this system lets no folder be given to another owner here";
    auto read = platform::read_private_file(file);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().code, ERROR_ACCESS_DENIED) << read.error().text();
    auto removed = platform::zero_and_delete_file(file);
    EXPECT_FALSE(removed.has_value());
    // The refusal must come before the overwriting, so the contents are still whole.
    EXPECT_EQ(slurp(file), "planted-token");
}

TEST(GameFolder, is_writable_only_by_the_user_the_administrators_and_the_system) {
    TempDir t;
    if (!file_system_keeps_access_lists(t.path))
        GTEST_SKIP() << "this file system keeps no access lists, so the game folder's list cannot be checked";
    const fs::path game = t.path / "TovikTecnologia" / "Ulmora";
    ASSERT_TRUE(platform::create_game_folder(game).has_value()) << platform::create_game_folder(game).error().text();
    // The parent folder is made on the way and gets the same kind of list as the game folder:
    // protected, with four entries of its own.
    EXPECT_EQ(access_list_of(t.path / "TovikTecnologia"), std::make_pair(true, DWORD{4}));
    EXPECT_EQ(access_list_of(game), std::make_pair(true, DWORD{4}));
}

TEST(GameFolder, is_made_once_and_kept_and_not_below_a_file) {
    TempDir t;
    const fs::path game = t.path / "TovikTecnologia" / "Ulmora";
    ASSERT_TRUE(platform::create_game_folder(game).has_value()) << platform::create_game_folder(game).error().text();
    EXPECT_TRUE(fs::is_directory(game));
    // Creating it again finds it and keeps it.
    EXPECT_TRUE(platform::create_game_folder(game).has_value());
    touch(t.path / "file");
    // A path that runs through a plain file cannot become a folder, and the call must say so.
    EXPECT_FALSE(platform::create_game_folder(t.path / "file" / "Ulmora").has_value());
}

TEST(RemoveTree, removes_a_nested_tree_with_read_only_files_and_a_missing_folder_is_fine) {
    TempDir t;
    const fs::path game = t.path / "Ulmora";
    touch(game / "a.txt");
    touch(game / "data/deep/b.bin");
    fs::create_directories(game / "empty");
    // Windows refuses to delete a file with the read-only attribute, so the removal has to clear
    // it first.
    SetFileAttributesW((game / "data/deep/b.bin").c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_TRUE(platform::remove_tree(game));
    EXPECT_FALSE(fs::exists(game));
    // The folder is gone by now, and removing what is not there counts as success.
    EXPECT_TRUE(platform::remove_tree(game));
    touch(t.path / "plain");
    // A plain file is not a tree: the call fails and leaves the file alone.
    ASSERT_FALSE(platform::remove_tree(t.path / "plain"));
    EXPECT_TRUE(fs::exists(t.path / "plain"));
}

TEST(RemoveTree, never_follows_a_link_inside_and_refuses_a_folder_that_is_a_link) {
    TempDir t;
    const fs::path outside = t.path / "outside";
    touch(outside / "keep.txt");
    const fs::path game = t.path / "Ulmora";
    touch(game / "a.txt");
    // Making symbolic links needs a privilege or the system's developer mode, so the test skips
    // when the first link fails.
    if (!CreateSymbolicLinkW((game / "link").c_str(), outside.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY))
        GTEST_SKIP() << "this system makes no symbolic links here";
    const fs::path game_link = t.path / "game-link";
    ASSERT_TRUE(CreateSymbolicLinkW(game_link.c_str(), game.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY));
    // Wine cannot always examine a link given as the path itself; only a system that reports the
    // link can refuse it.
    const DWORD link_attributes = GetFileAttributesW(game_link.c_str());
    // The invalid value has all bits set, so without the first check a failed query would look
    // like a link.
    if (link_attributes != INVALID_FILE_ATTRIBUTES && (link_attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        EXPECT_FALSE(platform::remove_tree(game_link));
        EXPECT_TRUE(fs::exists(game / "a.txt"));
    }

    // The removal takes the link itself and does not go into its target, which the last check
    // confirms by reading the file outside.
    EXPECT_TRUE(platform::remove_tree(game));
    EXPECT_FALSE(fs::exists(game));
    EXPECT_EQ(slurp(outside / "keep.txt"), "x");
}

}  // namespace
