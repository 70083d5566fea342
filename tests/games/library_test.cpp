// The game library's shape: one entry per game from the start, and the running-client test that
// the close rule relies on.
#include <gtest/gtest.h>

#include "games/library.hpp"
#include "tests/support/sleeper.hpp"

namespace tovik::games {
namespace {

// Checks the library's state from three sides: what a new one holds, when it reports a running
// client, and which statuses count as busy. The running test depends on the process held in an
// entry, so the launcher has to empty that field when a client ends.
TEST(GameLibrary, starts_checking_with_one_empty_entry_per_game) {
    GameLibrary library;
    EXPECT_EQ(library.entries.size(), all_games.size());
    const GameEntry& entry = library.game_entry(GameId::ulmora());
    EXPECT_EQ(entry.status.kind, GameStatus::Kind::Checking);
    EXPECT_FALSE(entry.client_process || entry.installed || entry.release || entry.downloaded_package ||
                 entry.dev_client || entry.maintenance || entry.is_update);
    EXPECT_TRUE(library.checking);
    EXPECT_FALSE(library.refresh_pending);
    EXPECT_EQ(library.launcher_update.kind, LauncherUpdateState::Kind::Idle);
    EXPECT_FALSE(library.any_client_running());
}

TEST(GameLibrary, a_held_client_counts_as_running_until_it_is_taken) {
    GameLibrary library;
    library.game_entry_mut(GameId::ulmora()).client_process = tovik::testing::start_sleeper();
    EXPECT_TRUE(library.any_client_running());
    // Taken and closed once the launcher sees it end: no longer running.
    auto client = std::move(library.game_entry_mut(GameId::ulmora()).client_process);
    // A moved-from std::optional still counts as holding a value, so the field is cleared
    // explicitly and not left to the move.
    library.game_entry_mut(GameId::ulmora()).client_process.reset();
    ASSERT_TRUE(client->terminate());
    // Waiting after terminate() makes sure the child has ended before the test does.
    client->wait();
    EXPECT_FALSE(library.any_client_running());
}

TEST(GameStatus, only_downloading_installing_and_running_are_busy) {
    using K = GameStatus::Kind;
    // The kinds are listed by hand, so a new one must be added here to be tested.
    for (K k : {K::Checking, K::Unavailable, K::NotInstalled, K::Downloading, K::ReadyToInstall, K::Installing,
                K::Ready, K::UpdateAvailable, K::Running, K::Failed, K::LauncherUpdate}) {
        const bool busy = k == K::Downloading || k == K::Installing || k == K::Running;
        GameStatus status;
        status.kind = k;
        EXPECT_EQ(status.is_busy(), busy) << static_cast<int>(k);
    }
}

}  // namespace
}  // namespace tovik::games
