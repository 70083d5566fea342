/*
 * Starts the running test binary again as a child, filtered to one disabled case that sleeps for a
 * minute, so a test gets a live process to end.
 */
#include "tests/support/sleeper.hpp"

#include "platform/process_info.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace tovik::testing {

platform::SpawnOptions sleeper_options() {
    platform::SpawnOptions options;
    options.executable = platform::executable_path().value_or("");
    // The second flag is needed because googletest skips a DISABLED_ case even when the filter
    // names it.
    options.arguments = {"--gtest_filter=Sleeper.DISABLED_waits_until_it_is_ended", "--gtest_also_run_disabled_tests"};
    return options;
}

platform::ChildProcess start_sleeper() {
    auto spawned = platform::ChildProcess::spawn(sleeper_options());
    if (!spawned) {
        ADD_FAILURE() << spawned.error().message;
        std::abort();
    }
    return std::move(spawned).value();
}

// Never run with the others: it is what start_sleeper starts.
TEST(Sleeper, DISABLED_waits_until_it_is_ended) { std::this_thread::sleep_for(std::chrono::seconds(60)); }

}  // namespace tovik::testing
