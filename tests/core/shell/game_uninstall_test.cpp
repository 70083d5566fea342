/*
 * Runs the uninstall mode on real files in a temporary home, with message boxes recorded and
 * answered by the test. The mode checks the game id, then whether a client is running, then asks;
 * after a yes it removes the game folder first and goes on to shortcut, packages and
 * installed-apps entry only if that worked. Tests queue the answer before the run, then read the
 * outcome from box styles, log and disk. Several of them check that symbolic links do not lead the
 * removal to other folders.
 */
#include "core/shell/game_uninstall.hpp"
#include "engine/log/log.hpp"
#include "platform/fake/recording_message_boxes.hpp"
#include "platform/named_mutex.hpp"
#include "platform/process_info.hpp"
#include "platform/settings_store.hpp"

#include "tests/support/env_guard.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

namespace {

namespace fs = std::filesystem;
namespace mb = platform::mb;
using engine::log::Level;
using tovik::core::game_uninstall::run_uninstall_mode;

// A home folder of its own per test: the game, its shortcut, downloads and installed-apps entry.
class UninstallMode : public testing::Test {
protected:
    // The environment variables are set before the mode runs, so that its paths resolve inside the
    // temporary home and not in the real one.
    void SetUp() override {
        // mkdtemp replaces the XXXXXX in place, so it needs a writable string and not a constant.
        std::string t = (fs::temp_directory_path() / "tovik-uninstall-XXXXXX").string();
        home = mkdtemp(t.data());
        data = home / "data";
        env.set("HOME", home.c_str());
        env.set("XDG_DATA_HOME", data.c_str());
        env.set("XDG_CONFIG_HOME", (home / "config").c_str());

        game = data / "TovikTecnologia/Ulmora";
        write(game / "ulmora-client.exe");
        write(game / "assets/pack.bin");
        shortcut = home / "Desktop/Ulmora.desktop";
        write(shortcut);
        downloads = data / "Tovik/downloads";
        write(downloads / "ulmora-0.4.2.pkg");
        write(downloads / "ulmora-0.4.3.pkg.part");
        // This package of another game and the folder below it are there to survive: the first
        // lacks the game's prefix, the second has it but is not a file.
        write(downloads / "other-1.0.pkg");
        fs::create_directories(downloads / "ulmora-folder");
        entry = data / "applications/Tovik.Ulmora.desktop";
        write(entry);
    }
    void TearDown() override {
        // The error code overload keeps a failed cleanup from throwing.
        std::error_code ec;
        fs::remove_all(home, ec);
    }
    // Creates missing parent folders, then a one-byte file; the temporary stream is closed at the
    // end of its statement.
    static void write(const fs::path& p) {
        fs::create_directories(p.parent_path());
        std::ofstream(p) << "x";
    }
    // Samples one path from each group the uninstall removes: game, shortcut, downloads and entry.
    bool everything_left() const {
        return fs::exists(game / "ulmora-client.exe") && fs::exists(shortcut) &&
               fs::exists(downloads / "ulmora-0.4.2.pkg") && fs::exists(entry);
    }
    // Masks out the two bits shared by the boxes, so that the tests compare just what differs:
    // 0x50134 becomes 0x134. In these tests 0x134 is the question, 0x40 the success notice, 0x30
    // the notice about a running game and 0x10 the error.
    std::vector<unsigned> styles() const {
        std::vector<unsigned> s;
        for (const auto& b : boxes.shown()) s.push_back(b.style & ~0x50000u);
        return s;
    }

    fs::path home, data, game, shortcut, downloads, entry;
    tovik::testing::EnvGuard env;
    platform::fake::RecordingMessageBoxes boxes;
    engine::log::Capture log;
};

// The id must match as a whole: "ulmora2" is not accepted for its prefix, nor "ul mora" with its
// inner space. Without a known game no box is shown.
TEST_F(UninstallMode, an_unknown_or_missing_game_id_only_logs) {
    for (const char* arg : {"other", "", "ulmora2", "ul mora"}) {
        (void)run_uninstall_mode(arg);
        EXPECT_TRUE(log.contains(Level::warning, std::string("Unknown game to uninstall: ") + arg)) << arg;
    }
    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_TRUE(everything_left());
}

// The id is given with outer spaces and in capitals to show that both are ignored.
TEST_F(UninstallMode, yes_removes_the_game_its_shortcut_packages_and_entry) {
    boxes.answer(mb::id_yes);
    (void)run_uninstall_mode("  ULMORA ");
    ASSERT_EQ(styles(), (std::vector<unsigned>{0x134, 0x40}));
    for (const auto& b : boxes.shown()) {
        EXPECT_EQ(b.title, "Uninstall Ulmora");
        EXPECT_EQ(b.style & 0x50000u, 0x50000u) << "topmost and in the foreground";
    }
    EXPECT_NE(boxes.shown()[0].text.find(game.string()), std::string::npos) << "the question names the folder";
    EXPECT_NE(boxes.shown()[1].text.find("Ulmora was removed"), std::string::npos);

    EXPECT_FALSE(fs::exists(game));
    EXPECT_FALSE(fs::exists(shortcut));
    EXPECT_FALSE(fs::exists(downloads / "ulmora-0.4.2.pkg"));
    EXPECT_FALSE(fs::exists(downloads / "ulmora-0.4.3.pkg.part"));
    // Removal in the downloads folder goes by the game's file name prefix and takes files, not
    // folders.
    EXPECT_TRUE(fs::exists(downloads / "other-1.0.pkg"));
    EXPECT_TRUE(fs::is_directory(downloads / "ulmora-folder"));
    EXPECT_FALSE(fs::exists(entry));
    // The entry existed, so its removal must not leave the warning that a missing entry causes.
    EXPECT_FALSE(log.contains_fragment(Level::warning, "Windows apps"));
}

TEST_F(UninstallMode, any_answer_but_yes_removes_nothing_and_shows_nothing_more) {
    // The log is not cleared between rounds, so the refusal has to come first: the error line of
    // the second answer would otherwise still be there when its absence is checked.
    for (std::int32_t answer : {mb::id_no, mb::id_none}) {
        // Takes over from the fixture's recorder for this round, so the count of shown boxes
        // starts at zero for each answer.
        platform::fake::RecordingMessageBoxes local;
        local.answer(answer);
        // A box that could not be shown asked nothing: the mode says so and fails.
        EXPECT_EQ(run_uninstall_mode("ulmora"), answer == mb::id_none ? 1 : 0);
        EXPECT_EQ(log.contains_fragment(Level::error, "Could not show the uninstall dialog"), answer == mb::id_none);
        EXPECT_EQ(local.shown().size(), 1u);
        EXPECT_TRUE(everything_left());
    }
}

// The client is a separate process that holds the named mutex, as a running game would. The mode
// must see it before it asks anything, so one notice appears and no question.
TEST_F(UninstallMode, a_running_game_client_stops_everything_with_one_box) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t client = fork();
    if (client == 0) {
        auto held = platform::create_named_mutex(tovik::core::game_uninstall::kClientMutex);
        // The child reports through the pipe once it has tried to take the mutex. The parent waits
        // for that byte, so the uninstall cannot start before the mutex is held.
        char ok = held.has_value() ? 'y' : 'n';
        (void)!::write(fds[1], &ok, 1);
        // Keeps the process, and with it the mutex, alive until the parent kills it. Should pause
        // return, _exit ends the child without running the rest of the test program a second time.
        pause();
        _exit(0);
    }
    char ok = 0;
    ASSERT_EQ(::read(fds[0], &ok, 1), 1);
    ASSERT_EQ(ok, 'y');
    (void)run_uninstall_mode("ulmora");
    kill(client, SIGKILL);
    waitpid(client, nullptr, 0);
    close(fds[0]);
    close(fds[1]);

    EXPECT_EQ(styles(), (std::vector<unsigned>{0x30}));
    EXPECT_NE(boxes.shown()[0].text.find("Ulmora is open"), std::string::npos);
    EXPECT_TRUE(everything_left());
}

// A missing game folder counts as removed, so the rest is cleaned up and the success notice shown.
// The missing entry is just a warning in the log.
TEST_F(UninstallMode, a_game_folder_already_gone_still_cleans_up_the_rest) {
    fs::remove_all(game);
    fs::remove(entry);
    boxes.answer(mb::id_yes);
    (void)run_uninstall_mode("ulmora");
    EXPECT_EQ(styles(), (std::vector<unsigned>{0x134, 0x40}));
    EXPECT_FALSE(fs::exists(shortcut));
    EXPECT_FALSE(fs::exists(downloads / "ulmora-0.4.2.pkg"));
    EXPECT_TRUE(log.contains_fragment(Level::warning, "Could not remove ulmora from Windows apps: "));
}

TEST_F(UninstallMode, boxes_speak_the_stored_language) {
    auto settings = platform::open_user_settings();
    // The language is taken from the stored settings, so it has to be written before the mode
    // runs. Answering no leaves a single box to inspect.
    ASSERT_TRUE(settings->set("Software\\Tovik", "Language", platform::SettingsValue::text("ja")));
    boxes.answer(mb::id_no);
    (void)run_uninstall_mode("ulmora");
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].title, "Ulmora のアンインストール");
}

// The link inside the game folder is deleted as a link, and the folder it points to keeps its
// files.
TEST_F(UninstallMode, links_are_never_followed_out_of_the_game_folder) {
    const fs::path precious = home / "precious";
    write(precious / "keep.txt");
    fs::create_directory_symlink(precious, game / "escape");
    boxes.answer(mb::id_yes);
    (void)run_uninstall_mode("ulmora");
    EXPECT_FALSE(fs::exists(game));
    EXPECT_TRUE(fs::exists(precious / "keep.txt"));
}

// When the game folder itself is a link, neither the link's target nor the later items are
// touched: the error box replaces the success notice, and shortcut and entry stay.
TEST_F(UninstallMode, a_game_folder_that_is_a_link_is_refused_and_the_rest_stays) {
    const fs::path elsewhere = home / "elsewhere";
    write(elsewhere / "keep.txt");
    fs::remove_all(game);
    fs::create_directory_symlink(elsewhere, game);
    boxes.answer(mb::id_yes);
    (void)run_uninstall_mode("ulmora");
    EXPECT_EQ(styles(), (std::vector<unsigned>{0x134, 0x10}));
    EXPECT_TRUE(fs::exists(elsewhere / "keep.txt"));
    EXPECT_TRUE(fs::exists(shortcut));
    EXPECT_TRUE(fs::exists(entry));
    EXPECT_TRUE(log.contains_fragment(Level::warning, "Failed to remove " + game.string() + ": "));
}

// A link anywhere between the install root and the game folder, or a downloads folder that is a
// link to a folder of the user's own, would lead the removal into files that are not ours.
TEST_F(UninstallMode, a_link_on_the_way_to_the_game_folder_or_at_the_downloads_folder_is_not_followed) {
    // The names are chosen to match what the uninstall looks for, so following either link would
    // really delete something here.
    const fs::path users_own = home / "users-own";
    write(users_own / "Ulmora/keep.txt");
    write(users_own / "ulmora-notes.txt");
    write(users_own / "ulmora-2.0.pkg");

    // The publisher's folder is a link: the game below it stays, and the refusal is shown.
    fs::remove_all(data / "TovikTecnologia");
    // The game's path now resolves to users-own/Ulmora, although its last part is a real folder.
    // Checking just the last part would miss that.
    fs::create_directory_symlink(users_own, data / "TovikTecnologia");
    boxes.answer(mb::id_yes);
    (void)run_uninstall_mode("ulmora");
    EXPECT_EQ(styles(), (std::vector<unsigned>{0x134, 0x10}));
    EXPECT_TRUE(fs::exists(users_own / "Ulmora/keep.txt"));
    EXPECT_TRUE(log.contains_fragment(Level::warning, "a folder on the way is a symbolic link"));

    // The downloads folder is a link: the game goes, the user's files named like packages stay.
    fs::remove(data / "TovikTecnologia");
    write(game / "ulmora-client.exe");
    fs::remove_all(downloads);
    fs::create_directory_symlink(users_own, downloads);
    boxes.answer(mb::id_yes);
    (void)run_uninstall_mode("ulmora");
    EXPECT_FALSE(fs::exists(game));
    EXPECT_TRUE(fs::exists(users_own / "ulmora-notes.txt"));
    EXPECT_TRUE(fs::exists(users_own / "ulmora-2.0.pkg"));
    EXPECT_TRUE(fs::is_symlink(downloads));
    // The refused downloads folder is logged as a warning and does not keep the game itself from
    // being removed.
    EXPECT_TRUE(log.contains_fragment(Level::warning, "Failed to remove the downloads in "));
}

TEST_F(UninstallMode, a_removal_that_fails_part_way_shows_the_error_and_keeps_the_rest) {
    // A mounted file system cannot be removed as a folder, so the removal fails after it has
    // begun. Mounting needs privileges, and the test is skipped without them.
    const fs::path mnt = game / "mounted";
    fs::create_directories(mnt);
    if (::mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=1m") != 0) GTEST_SKIP() << "cannot mount here";
    boxes.answer(mb::id_yes);
    (void)run_uninstall_mode("ulmora");
    ::umount(mnt.c_str());
    // Asserted after the unmount, because an early return with the mount in place would keep
    // TearDown from deleting the home.
    ASSERT_EQ(styles(), (std::vector<unsigned>{0x134, 0x10}));
    EXPECT_NE(boxes.shown()[1].text.find("Could not remove every file: "), std::string::npos);
    EXPECT_TRUE(fs::exists(shortcut));
    EXPECT_TRUE(fs::exists(entry));
    EXPECT_TRUE(fs::exists(downloads / "ulmora-0.4.2.pkg"));
}

}  // namespace
