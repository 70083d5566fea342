// Starting the game client: the hand-off record, the start contract, the failures, and the rules
// the launch relies on (search path, folder containment, exit status text).
#include "tests/games/launch_fixture.hpp"

#include "core/locale/translate.hpp"
#include "games/client_guard.hpp"
#include "games/client_watch.hpp"
#include "platform/named_mutex.hpp"

namespace tovik::games::testing {
namespace {

using engine::log::Level;
using platform::CredentialErrorKind;
using platform::fake::CredentialOp;

// These tests drive a LaunchApp through play() and then read what the launch left behind: the game
// entry's status and held process, the credential slots, the log, and the events or error boxes
// sent. Setup order matters, because a client must be installed and a session signed in before
// play(), and injected store failures must be in place by then too. The remaining tests call the
// launch's helper functions directly with tables of cases. They cover the development search path,
// the containment check and the exit status text.
const std::string kHandoff = handoff_slot_key(kGameKey);
const std::string kReturn = return_slot_key(kGameKey);
const std::string kLogout = logout_slot_key(kGameKey);
// This is compared as text, so key order and the lack of spaces are part of the contract with the
// client. It holds "persistent":true, so a test that compares against it has to sign in with
// persistent set.
const std::string kExpectedRecord =
    R"({"refresh_token":"token-1","player_id":42,"nickname":"Nick","persistent":true,"created_at":1750000000})";

TEST(Launch, play_hands_the_session_over_in_key_order_starts_the_client_running_and_hides_the_launcher) {
    LaunchApp t;
    t.install_client();
    t.sign_in(/*persistent=*/true);
    t.env.set("TOVIK_STAND_IN_WAIT", "1");
    // What an earlier run left behind must not reach this one.
    ASSERT_TRUE(write_handoff_file(t.backends(), kReturn, R"({"refresh_token":"old"})"));
    ASSERT_TRUE(write_handoff_file(t.backends(), kLogout, R"({"status":"Bb","penalties":[]})"));

    t.play();

    EXPECT_EQ(t.store->text_of(kHandoff), kExpectedRecord);
    EXPECT_FALSE(t.slot_present(kReturn));
    EXPECT_FALSE(t.slot_present(kLogout));
    EXPECT_EQ(t.entry().status.kind, GameStatus::Kind::Running);
    ASSERT_TRUE(t.entry().client_process);
    EXPECT_EQ(t.sent_count<core::tray::HideToTray>(), 1u);
    // A launch uses up its PendingLaunch. The failing launches below check the same thing, so an
    // old request cannot start the game on a later ready event.
    EXPECT_FALSE(t.world().resource<PendingLaunch>());
    // The pid is taken from the process the entry holds, which ties the log line to that same
    // process.
    EXPECT_TRUE(t.logged(Level::info, fmt::format("ulmora launched (pid {})", t.entry().client_process->id())));

    const auto seen = t.record();
    EXPECT_EQ(seen.at("argc"), "1");  // the program name only
    // Both sides are made canonical because the working directory a process reports may have
    // symlinks resolved, while the fixture's path may still contain them. The asset root below is
    // compared as plain text, so it must be passed on exactly as the folder is written.
    EXPECT_EQ(fs::canonical(seen.at("cwd")), fs::canonical(t.game_folder));
    EXPECT_EQ(seen.at("asset_root"), t.game_folder.string());
    EXPECT_EQ(seen.at("package_dir_present"), "0");
    EXPECT_TRUE(game_client_running());
}

TEST(Launch, nothing_happens_without_a_pending_launch_and_two_ready_events_launch_once) {
    LaunchApp t;
    t.install_client();
    t.sign_in();
    t.world().resource_mut<engine::Events<SessionReady>>()->send(SessionReady{});
    t.app.update();
    EXPECT_FALSE(t.entry().client_process);
    EXPECT_FALSE(t.store->has(kHandoff));

    t.env.set("TOVIK_STAND_IN_WAIT", "1");
    // This ready event comes on top of play(). The hide count of 1 shows that the pending launch
    // was taken once, however many ready events are waiting.
    t.world().resource_mut<engine::Events<SessionReady>>()->send(SessionReady{});
    t.play();
    EXPECT_TRUE(t.entry().client_process);
    EXPECT_EQ(t.sent_count<core::tray::HideToTray>(), 1u);
    // A further update must not act again on a ready event, so the count stays at 1.
    t.app.update();
    EXPECT_EQ(t.sent_count<core::tray::HideToTray>(), 1u);
}

TEST(Launch, a_missing_executable_fails_with_the_systems_reason_and_leaves_no_hand_off) {
    LaunchApp t;
    t.install_client();
    // The file is removed after install_client(), so the entry still counts as installed and the
    // folder exists. The launch therefore gets as far as starting the process, and it is the
    // system that refuses.
    fs::remove(t.game_folder / "ulmora-client.exe");
    t.sign_in();
    t.store->fail(CredentialOp::admit, CredentialErrorKind::no_storage_access, kHandoff);  // the file fallback too

    t.play();

    // The system's wording differs between platforms, so it is read back from the log and used to
    // build the expected status. This also proves that the log and the status give the same
    // reason.
    std::string reason;
    for (const auto& line : t.log.lines())
        if (line.level == Level::error && line.text.starts_with("Failed to launch ulmora: "))
            reason = line.text.substr(std::string_view("Failed to launch ulmora: ").size());
    EXPECT_FALSE(reason.empty());
    EXPECT_EQ(t.entry().status,
              GameStatus::failed(locale::translate("game-launch-failed", locale::FluentArgs{{"error", reason}})));
    EXPECT_FALSE(t.entry().client_process);
    // The store refused the record, so it went to the fallback file. This holds only if the failed
    // start clears that file as well.
    EXPECT_FALSE(t.slot_present(kHandoff));
    EXPECT_EQ(t.sent_count<core::tray::HideToTray>(), 0u);
    EXPECT_FALSE(t.world().resource<PendingLaunch>());
}

TEST(Launch, nothing_is_started_for_an_incomplete_session_a_game_not_installed_or_an_exe_outside_the_folder) {
    struct Case {
        const char* name;
        bool installed;
        bool signed_in;
        const char* exe;
        // Tells a launch that is dropped quietly, which leaves the status at Checking, from one
        // that is reported as Failed.
        bool fails;
    };
    for (const Case& c : {Case{"not installed", false, true, "ulmora-client.exe", false},
                          Case{"no session", true, false, "ulmora-client.exe", false},
                          Case{"outside the folder", true, true, "../ulmora-client.exe", true}}) {
        SCOPED_TRACE(c.name);
        LaunchApp t;
        if (c.installed) {
            t.install_client();
            // With this copy in place, "../ulmora-client.exe" leads to a real program that could
            // run. The third case is then refused for where the file lies and not because it is
            // missing.
            fs::copy_file(kStandInClient, t.game_folder.parent_path() / "ulmora-client.exe");
            // install_client() has to come first, since the installed record is empty until then
            // and must not be dereferenced.
            t.entry().installed->exe = c.exe;
        }
        if (c.signed_in) t.sign_in();
        t.play();
        EXPECT_FALSE(t.entry().client_process);
        EXPECT_FALSE(t.slot_present(kHandoff));
        EXPECT_FALSE(t.world().resource<PendingLaunch>());
        EXPECT_EQ(t.entry().status.kind, c.fails ? GameStatus::Kind::Failed : GameStatus::Kind::Checking);
    }
}

TEST(Launch, a_refusing_credential_store_hands_the_session_over_through_the_file) {
    struct Case {
        // The step at which the store refuses decides the warning: admit gives "Keyring entry
        // error", write gives "Keyring unavailable". Both end in the file fallback and a running
        // client.
        CredentialOp op;
        const char* warning;
    };
    for (const Case& c : {Case{CredentialOp::admit, "Keyring entry error for handoff:ulmora: "},
                          Case{CredentialOp::write, "Keyring unavailable for handoff:ulmora: "}}) {
        LaunchApp t;
        t.install_client();
        t.sign_in(/*persistent=*/true);
        t.store->fail(c.op, CredentialErrorKind::no_storage_access, kHandoff);

        t.play();

        EXPECT_EQ(t.entry().status.kind, GameStatus::Kind::Running);
        bool warned = false;
        // The store's own reason stands between the two checked ends, so the middle of the line is
        // left open.
        for (const auto& line : t.log.lines())
            warned |= line.level == Level::warning && line.text.starts_with(c.warning) &&
                      line.text.ends_with(" — using file fallback");
        EXPECT_TRUE(warned) << c.warning;
        // The client took it from the file, which is gone with the taking.
        EXPECT_EQ(t.record().at("handoff"), kExpectedRecord);
        // The slot is looked at once the client has ended, when it can no longer be busy with the
        // file.
        EXPECT_TRUE(t.run_until_client_gone());
        EXPECT_FALSE(t.slot_present(kHandoff));
    }
}

TEST(Launch, when_neither_the_store_nor_the_file_takes_the_session_an_error_box_shows_and_nothing_starts) {
    LaunchApp t;
    t.install_client();
    t.sign_in();
    t.store->fail(CredentialOp::write, CredentialErrorKind::platform_failure, kHandoff);
    // The fallback folder cannot be made: a file stands where its parent should be.
    std::ofstream(t.root / "blocked") << "x";
    t.world().resource_mut<session::SessionStorage>()->dirs.local = t.root / "blocked" / "share";

    t.play();

    // The wait must succeed before shown()[0] is read, or the index would be out of range.
    ASSERT_TRUE(t.boxes.wait_for(1));
    const auto shown = t.boxes.shown();
    EXPECT_EQ(shown[0].title, locale::translate("dialog-error"));
    EXPECT_EQ(shown[0].text, locale::translate("game-handoff-failed"));
    EXPECT_FALSE(t.entry().client_process);
    // The status stays at Checking here, unlike after a failed process start: this failure is told
    // through the box alone.
    EXPECT_EQ(t.entry().status.kind, GameStatus::Kind::Checking);
    EXPECT_FALSE(t.world().resource<PendingLaunch>());
}

TEST(Launch, a_running_client_refuses_the_launch_with_its_box) {
    LaunchApp t;
    t.install_client();
    t.sign_in();
    // Holding the client's mutex makes a client seem to be running without starting one. The
    // handle is kept in a variable so that it is still held during play().
    auto held = platform::create_named_mutex(kClientMutexName);
    ASSERT_TRUE(held);

    t.play();

    ASSERT_TRUE(t.boxes.wait_for(1));
    EXPECT_EQ(t.boxes.shown()[0].text, locale::translate("game-already-running"));
    EXPECT_FALSE(t.entry().client_process);
    EXPECT_FALSE(t.store->has(kHandoff));
    EXPECT_FALSE(t.world().resource<PendingLaunch>());
}

TEST(SearchPath, a_development_client_finds_its_deps_its_folder_then_the_launchers_path) {
    struct Case {
        const char* name;
        // The rules are passed in as data, so both the POSIX and the Windows behaviour are tested
        // on whichever system runs this.
        SearchPathRules rules;
        std::string executable;
        std::optional<std::string> launcher_path;
        // Empty when no search path can be built: the executable has no folder, or its folder
        // cannot be written as one entry. "/dev/a:b" is such a folder under POSIX rules, where a
        // colon cannot be escaped.
        std::optional<std::string> expected;
    };
    // The deps folder is joined with the system's own separator.
    const std::string deps = path_to_utf8(fs::path("/dev/client") / "deps");
    // Empty entries are dropped: "/usr/bin::/bin" adds just /usr/bin and /bin, since an empty
    // POSIX entry would mean the current directory. On Windows the semicolon inside "C:\odd;dir"
    // does not split the entry, and its quotes are kept.
    const std::vector<Case> cases{
        {"posix", kPosixSearchPath, "/dev/client/ulmora-client.exe", "/usr/bin::/bin",
         deps + ":/dev/client:/usr/bin:/bin"},
        {"posix without PATH", kPosixSearchPath, "/dev/client/ulmora-client.exe", std::nullopt,
         deps + ":/dev/client"},
        {"posix separator in an entry", kPosixSearchPath, "/dev/a:b/ulmora-client.exe", "/bin", std::nullopt},
        {"windows quotes an entry with a separator", kWindowsSearchPath, "/dev/client/ulmora-client.exe",
         R"(C:\Windows;"C:\odd;dir";;C:\bin)", deps + R"(;/dev/client;C:\Windows;"C:\odd;dir";C:\bin)"},
        {"windows refuses a quote", kWindowsSearchPath, "/dev/cli\"ent/ulmora-client.exe", std::nullopt, std::nullopt},
        {"no folder", kPosixSearchPath, "ulmora-client.exe", "/bin", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(development_search_path(c.executable, c.launcher_path, c.rules), c.expected);
    }
}

TEST(ClientPaths, only_a_path_below_the_folder_counts_as_inside) {
    const fs::path root = tovik::testing::make_temp_dir("inside");
    fs::create_directories(root / "game");
    fs::create_directories(root / "other");
    // game/link/x.exe reads as a path below game but resolves to other/x.exe, so it must count as
    // outside.
    fs::create_directory_symlink(root / "other", root / "game" / "link");
    struct Case {
        fs::path file;
        bool inside;
    };
    // The files need not exist, as game/sub/x.exe shows. "gamex" begins with the same letters as
    // "game", so a plain text prefix test would wrongly accept it, and the folder itself is not
    // inside itself.
    for (const Case& c : {Case{root / "game" / "ulmora-client.exe", true}, Case{root / "game/sub/x.exe", true},
                          Case{root / "game" / ".." / "x.exe", false}, Case{root / "gamex" / "x.exe", false},
                          Case{root / "game", false}, Case{root / "game" / "link" / "x.exe", false}}) {
        EXPECT_EQ(lies_inside(c.file, root / "game"), c.inside) << c.file;
        // A trailing slash on the folder must not change the answer.
        EXPECT_EQ(lies_inside(c.file, root / "game/"), c.inside) << c.file;
    }
    fs::remove_all(root);
}

TEST(ExitStatus, codes_are_decimal_unless_the_high_bit_is_set_and_a_signal_is_named) {
    struct Case {
        platform::ExitStatus status;
        const char* shown;
    };
    // 0x7FFFFFFF is the largest code with the high bit clear and prints as 2147483647. The next
    // value, 0x80000000, is negative as an int and prints in hex, as Windows exception codes are
    // usually written.
    for (const Case& c :
         {Case{{0, {}, {}}, "exit code: 0"}, Case{{3, {}, {}}, "exit code: 3"},
          Case{{0x7FFFFFFF, {}, {}}, "exit code: 2147483647"},
          Case{{static_cast<int>(0xC0000005u), {}, {}}, "exit code: 0xC0000005"},
          Case{{static_cast<int>(0x80000000u), {}, {}}, "exit code: 0x80000000"}, Case{{{}, 9, {}}, "signal: 9"}}) {
        EXPECT_EQ(describe_exit(c.status), c.shown);
    }
}

}  // namespace
}  // namespace tovik::games::testing
