/*
 * Exercises named mutexes and named events as Windows shares them between processes: who gets a
 * name, what a probe sees and when the name goes away. The two disabled cases are bodies for
 * helper processes, which a test starts with start_helper, passing the object names in environment
 * variables. A helper answers through a named event, and one of them through its exit code too, so
 * the parent creates the event before it starts the helper.
 */
#include "platform/named_event.hpp"
#include "platform/named_mutex.hpp"
#include "windows_test_support.hpp"

#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;
using tovik_test::start_helper;
using tovik_test::unique_name;

// Helpers run in a process of their own, started by the tests below.
TEST(DISABLED_Helper, hold_mutex_until_killed) {
    const auto name = platform::get_env("TOVIK_HELPER_MUTEX");
    ASSERT_TRUE(name);
    auto held = platform::create_named_mutex(*name);
    ASSERT_TRUE(held.has_value());
    // Set only once the mutex is held, so a parent woken by this event can probe the name at once.
    ASSERT_TRUE(platform::set_named_event(*platform::get_env("TOVIK_HELPER_READY")));
    // The case never returns, so nothing here releases the mutex; it goes when the process is
    // ended from outside.
    Sleep(INFINITE);
}

TEST(DISABLED_Helper, report_mutex_state_and_set_event) {
    const auto mutex = platform::get_env("TOVIK_HELPER_MUTEX");
    const auto event = platform::get_env("TOVIK_HELPER_EVENT");
    ASSERT_TRUE(mutex && event);
    const bool taken = platform::create_named_mutex(*mutex) == base::unexpected(platform::MutexError::already_exists);
    const bool seen = platform::named_mutex_exists(*mutex);
    // The && chain sets the event only if both mutex checks passed; any failure exits with 3,
    // which the parent sees as a code other than 0.
    ExitProcess(taken && seen && platform::set_named_event(*event) ? 0 : 3);
}

TEST(NamedMutex, second_creation_reports_already_exists_in_this_and_another_process) {
    const std::string name = unique_name("Global", "mutex");
    auto first = platform::create_named_mutex(name);
    ASSERT_TRUE(first.has_value());
    ASSERT_TRUE(*first);
    EXPECT_TRUE(platform::create_named_mutex(name) == base::unexpected(platform::MutexError::already_exists));

    const std::string event_name = unique_name("Local", "from-child");
    auto event_made = platform::create_named_event(event_name);
    ASSERT_TRUE(event_made);
    auto& event = *event_made;
    auto child = start_helper("DISABLED_Helper.report_mutex_state_and_set_event",
                              {{"TOVIK_HELPER_MUTEX", name}, {"TOVIK_HELPER_EVENT", event_name}});
    // The helper has exited before the event is looked at, so its set has already happened and a
    // wait of 0 ms is enough.
    EXPECT_EQ(child.wait().code, 0);
    EXPECT_EQ(event->wait(0ms), platform::WaitResult::signalled);

    EXPECT_TRUE(platform::named_mutex_exists(name));
    // Windows keeps a named object until its last handle closes. The name can vanish here only if
    // neither the refused creation above nor the helper left a handle open.
    first.value().reset();
    EXPECT_FALSE(platform::named_mutex_exists(name));
    EXPECT_TRUE(platform::create_named_mutex(name).has_value());
}

TEST(NamedMutex, is_released_when_the_holding_process_is_killed) {
    const std::string name = unique_name("Global", "killed");
    const std::string ready_name = unique_name("Local", "ready");
    auto ready_made = platform::create_named_event(ready_name);
    ASSERT_TRUE(ready_made);
    auto& ready = *ready_made;
    auto child = start_helper("DISABLED_Helper.hold_mutex_until_killed",
                              {{"TOVIK_HELPER_MUTEX", name}, {"TOVIK_HELPER_READY", ready_name}});
    // Without this wait the probe below could run before the helper has made its mutex.
    ASSERT_EQ(ready->wait(20000ms), platform::WaitResult::signalled);
    EXPECT_TRUE(platform::named_mutex_exists(name));
    EXPECT_TRUE(child.terminate());
    // Termination may still be under way when the call returns; the helper's handles are surely
    // closed only once it has exited.
    child.wait();
    EXPECT_FALSE(platform::named_mutex_exists(name));
}

TEST(NamedMutex, probing_does_not_take_the_name_and_global_and_local_names_differ) {
    const std::string base = "TovikTest-scope-" + std::to_string(GetCurrentProcessId());
    EXPECT_FALSE(platform::named_mutex_exists("Global\\" + base));
    // The returned owner is a temporary, released at the end of this statement, so the Global name
    // is free again for the creation below.
    EXPECT_TRUE(platform::create_named_mutex("Global\\" + base).has_value());
    auto local = platform::create_named_mutex("Local\\" + base);
    ASSERT_TRUE(local.has_value());
    EXPECT_TRUE(platform::create_named_mutex("Global\\" + base).has_value());
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(platform::named_mutex_exists("Local\\" + base));
}

TEST(NamedEvent, several_sets_before_one_wait_count_as_one) {
    const std::string name = unique_name("Local", "event");
    auto event_made = platform::create_named_event(name);
    ASSERT_TRUE(event_made);
    auto& event = *event_made;
    EXPECT_EQ(event->wait(0ms), platform::WaitResult::timed_out);
    EXPECT_TRUE(platform::set_named_event(name));
    EXPECT_TRUE(platform::set_named_event(name));
    EXPECT_EQ(event->wait(1000ms), platform::WaitResult::signalled);
    // The first wait used up the signal: two sets leave the event set just once, and a wait that
    // succeeds resets it.
    EXPECT_EQ(event->wait(20ms), platform::WaitResult::timed_out);
}

TEST(NamedEvent, a_set_wakes_a_thread_that_is_already_waiting_without_a_time_limit) {
    const std::string name = unique_name("Local", "wake");
    auto event_made = platform::create_named_event(name);
    ASSERT_TRUE(event_made);
    auto& event = *event_made;
    platform::WaitResult result = platform::WaitResult::failed;
    std::thread waiter([&] { result = event->wait(std::chrono::milliseconds::max()); });
    // Gives the thread time to start waiting. Should the set come first all the same, the event
    // stays set and the wait still returns signalled.
    std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(event->set());
    // The join must come before the read of result, which the waiter thread writes without a lock.
    waiter.join();
    EXPECT_EQ(result, platform::WaitResult::signalled);
}

TEST(NamedEvent, an_interrupt_wakes_only_its_own_waiter_and_sets_nothing) {
    const std::string name = unique_name("Local", "interrupt");
    auto first_made = platform::create_named_event(name);
    ASSERT_TRUE(first_made);
    auto& first = *first_made;
    platform::WaitResult result = platform::WaitResult::failed;
    std::thread waiter([&] { result = first->wait(std::chrono::milliseconds::max()); });
    std::this_thread::sleep_for(20ms);
    // A launcher starting while this one ends waits on the same name.
    auto second_made = platform::create_named_event(name);
    // Unlike a mutex, an event whose name exists can be created again; both owners then share one
    // system event.
    ASSERT_TRUE(second_made);
    auto& second = *second_made;
    first->interrupt();
    waiter.join();
    EXPECT_EQ(result, platform::WaitResult::interrupted);
    EXPECT_EQ(first->wait(0ms), platform::WaitResult::interrupted) << "an interrupted event stays interrupted";
    // Had the interrupt set the shared event, this wait would have returned signalled.
    EXPECT_EQ(second->wait(50ms), platform::WaitResult::timed_out) << "the other waiter was given no signal";
}

TEST(NamedEvent, setting_an_event_nobody_created_fails_and_ends_with_its_owner) {
    const std::string name = unique_name("Local", "gone");
    EXPECT_TRUE(platform::set_named_event(name) == base::unexpected(platform::EventError::not_found));
    {
        // The only owner lives in this block; leaving it closes the last handle, so the name is
        // unknown again below.
        auto event = platform::create_named_event(name);
        ASSERT_TRUE(event);
        EXPECT_TRUE(platform::set_named_event(name));
    }
    EXPECT_TRUE(platform::set_named_event(name) == base::unexpected(platform::EventError::not_found));
}

}  // namespace
