/*
 * Checks who holds a named mutex or event, and when the name becomes free, across threads and real
 * processes. Children are forked to hold, probe or signal a name and are then killed or left to
 * exit. Pipes order the steps: a child writes a byte once it has tried to take the name, and the
 * parent reads it before probing. Names carry the process id, so test runs at the same time do not
 * meet.
 */
#include "platform/named_event.hpp"
#include "platform/known_folders.hpp"
#include "platform/named_mutex.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <vector>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Built before any fork, so parent and child use the same text, for example
// Global\TovikTest-mutex-1234.
std::string unique_name(const char* scope, const char* what) {
    return std::string(scope) + "\\TovikTest-" + what + "-" + std::to_string(getpid());
}

// Runs `body` in a child process and returns its exit code.
template <class F>
int in_child(F body) {
    pid_t pid = fork();
    // A failed check in the child would not reach the parent's results, so the body answers
    // through its exit code. _exit skips the exit handlers and stream buffers copied from the
    // parent.
    if (pid == 0) _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal has no exit code; -1 cannot be mistaken for one, as those run from
    // 0 to 255.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(NamedMutex, second_creation_reports_already_exists_until_the_holder_lets_go) {
    const std::string name = unique_name("Global", "mutex");
    auto first = platform::create_named_mutex(name);
    ASSERT_TRUE(first.has_value());
    // The result holds a pointer, so success and a non-null holder are two separate checks.
    ASSERT_TRUE(*first);

    EXPECT_TRUE(platform::create_named_mutex(name) == base::unexpected(platform::MutexError::already_exists));
    EXPECT_EQ(
        in_child([&] {
            return platform::create_named_mutex(name) == base::unexpected(platform::MutexError::already_exists) ? 0 : 1;
        }),
        0);
    EXPECT_TRUE(platform::named_mutex_exists(name));

    // Destroys the holder inside the result, which gives up the name while first itself stays in
    // scope.
    first.value().reset();
    EXPECT_FALSE(platform::named_mutex_exists(name));
    // The new holder is a temporary and is gone at the end of this statement.
    EXPECT_TRUE(platform::create_named_mutex(name).has_value());
}

TEST(NamedMutex, is_released_when_the_holding_process_ends_however_it_ends) {
    const std::string name = unique_name("Global", "crash");
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    if (pid == 0) {
        auto held = platform::create_named_mutex(name);
        char ok = held.has_value() ? 'y' : 'n';
        (void)!write(fds[1], &ok, 1);
        pause();  // killed below, never returns normally
        _exit(0);
    }
    char ok = 0;
    // Blocks until the child has tried to take the name; probing earlier could find it free merely
    // because the child had not run yet.
    ASSERT_EQ(read(fds[0], &ok, 1), 1);
    ASSERT_EQ(ok, 'y');
    EXPECT_TRUE(platform::named_mutex_exists(name));
    // SIGKILL lets no destructor or handler run, so the name can be freed only by the system
    // closing what the process held.
    kill(pid, SIGKILL);
    // Collecting the child proves it has ended; without this the next probe would race with its
    // death.
    waitpid(pid, nullptr, 0);
    EXPECT_FALSE(platform::named_mutex_exists(name));
    close(fds[0]);
    close(fds[1]);
}

// A holder that forked a child which never execs (as SDL's X11 message box does) and was then
// killed: the child lives on with copies of the holder's descriptors, but the name is free.
TEST(NamedMutex, a_forked_child_of_the_holder_does_not_keep_the_name_once_the_holder_ended) {
    for (const char* scope : {"Global", "Local"}) {
        const std::string name = unique_name(scope, "box");
        // Nothing is ever written to box_alive: its end of file tells the box to leave.
        // box_started carries one byte, sent once the box is past its fork.
        int box_alive[2];
        int box_started[2];
        ASSERT_EQ(pipe(box_alive), 0);
        ASSERT_EQ(pipe(box_started), 0);
        const pid_t holder = fork();
        if (holder == 0) {
            auto held = platform::create_named_mutex(name);
            if (!held) _exit(2);
            if (fork() == 0) {
                // Back from fork(): whatever runs in a new child has run.
                close(box_alive[1]);
                close(box_started[0]);
                (void)!write(box_started[1], "s", 1);
                char c;
                // The box closed its own write end and the holder's copy goes when it exits, so
                // end of file comes when the test closes the last one. An interrupted read is
                // retried, or a signal would end the box early.
                while (read(box_alive[0], &c, 1) < 0 && errno == EINTR) {}
                _exit(0);  // the test's end closed the pipe
            }
            // With this copy closed, a box that dies before writing leads to end of file here
            // rather than an endless wait.
            close(box_started[1]);
            char c;
            while (read(box_started[0], &c, 1) < 0 && errno == EINTR) {}
            _exit(0);  // no destructor runs: the holder ends as a killed one would
        }
        close(box_started[0]);
        close(box_started[1]);
        int status = 0;
        waitpid(holder, &status, 0);
        // Exit code 2 means the holder never got the name, and then the checks below would prove
        // nothing.
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << scope;
        close(box_alive[0]);
        // The holder is gone, but the box is still blocked on box_alive and still has the copied
        // descriptors.
        EXPECT_FALSE(platform::named_mutex_exists(name)) << scope;
        EXPECT_TRUE(platform::create_named_mutex(name).has_value()) << scope;
        // Lets the box exit. Closing this before the checks would remove the very process they are
        // about.
        close(box_alive[1]);
    }
}

TEST(NamedMutex, probing_does_not_take_the_name_and_global_and_local_names_differ) {
    const std::string base = "TovikTest-scope-" + std::to_string(getpid());
    EXPECT_FALSE(platform::named_mutex_exists("Global\\" + base));
    auto local = platform::create_named_mutex("Local\\" + base);
    ASSERT_TRUE(local.has_value());
    // Succeeds while the Local name with the same base is held, so the scope is part of the name.
    EXPECT_TRUE(platform::create_named_mutex("Global\\" + base).has_value());
    // Repeated probes of a held name keep answering, even once the listen queue is full.
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(platform::named_mutex_exists("Local\\" + base));
}

// An abstract socket name is open to every user of the computer, so another user could take a
// per-user name first; a Local name is a socket in the user's own private runtime folder instead.
TEST(NamedMutex, a_local_name_lives_in_the_users_private_runtime_folder_and_a_stale_one_is_replaced) {
    const std::string name = unique_name("Local", "private");
    // Lists this test's sockets in the runtime folder, leaving out lock files, so the sizes below
    // count sockets alone.
    const auto socket_files = [] {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(platform::user_runtime_dir()))
            if (entry.path().filename().string().find("TovikTest-private") != std::string::npos &&
                entry.path().extension() != ".lock")
                found.push_back(entry.path());
        return found;
    };
    const auto folder_mode = fs::status(platform::user_runtime_dir()).permissions();
    // No permission bit for group or others may be left.
    EXPECT_EQ(folder_mode & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);

    // A holder that dies leaves its socket file behind; nobody listens on it any more.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    if (pid == 0) {
        auto held = platform::create_named_mutex(name);
        char ok = held.has_value() ? 'y' : 'n';
        (void)!write(fds[1], &ok, 1);
        pause();
        _exit(0);
    }
    char ok = 0;
    ASSERT_EQ(read(fds[0], &ok, 1), 1);
    ASSERT_EQ(ok, 'y');
    ASSERT_EQ(socket_files().size(), 1u);
    EXPECT_TRUE(fs::is_socket(socket_files().front()));
    EXPECT_TRUE(platform::named_mutex_exists(name));
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    close(fds[0]);
    close(fds[1]);
    // The socket file outlives its killed holder, yet the probe below says the name is free: the
    // file alone does not count as a holder.
    EXPECT_EQ(socket_files().size(), 1u);
    EXPECT_FALSE(platform::named_mutex_exists(name));

    auto again = platform::create_named_mutex(name);
    EXPECT_TRUE(again.has_value());
    EXPECT_TRUE(platform::create_named_mutex(name) == base::unexpected(platform::MutexError::already_exists));
    // An orderly release deletes the socket file, unlike the kill above.
    again.value().reset();
    EXPECT_TRUE(socket_files().empty());
    EXPECT_FALSE(platform::named_mutex_exists(name));
}

TEST(NamedEvent, several_sets_before_one_wait_count_as_one) {
    const std::string name = unique_name("Local", "event");
    auto event_made = platform::create_named_event(name);
    ASSERT_TRUE(event_made);
    // A reference into the result; event_made stays the owner, and the event lives as long as it
    // does.
    auto& event = *event_made;
    EXPECT_EQ(event->wait(0ms), platform::WaitResult::timed_out);

    EXPECT_TRUE(platform::set_named_event(name));
    // One of the three sets comes from another process, which finds the event by name alone.
    EXPECT_EQ(in_child([&] { return platform::set_named_event(name) ? 0 : 1; }), 0);
    EXPECT_TRUE(platform::set_named_event(name));

    EXPECT_EQ(event->wait(1000ms), platform::WaitResult::signalled);
    // The first wait used up all three sets, so nothing is left for this one.
    EXPECT_EQ(event->wait(20ms), platform::WaitResult::timed_out);
}

TEST(NamedEvent, a_set_wakes_a_thread_that_is_already_waiting) {
    const std::string name = unique_name("Local", "wake");
    auto event_made = platform::create_named_event(name);
    ASSERT_TRUE(event_made);
    auto& event = *event_made;
    // Starts as failed so that a wait which never stored its result cannot pass.
    platform::WaitResult result = platform::WaitResult::failed;
    std::thread waiter([&] { result = event->wait(5000ms); });
    // Gives the thread time to block. If it is slower, the set stays pending and the wait still
    // finds it.
    std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(event->set());
    // The join also makes the thread's write to result visible before it is read.
    waiter.join();
    EXPECT_EQ(result, platform::WaitResult::signalled);
}

TEST(NamedEvent, an_interrupt_wakes_only_its_own_waiter_and_sets_nothing) {
    const std::string name = unique_name("Local", "interrupt");
    auto first_made = platform::create_named_event(name);
    ASSERT_TRUE(first_made);
    auto& first = *first_made;
    platform::WaitResult result = platform::WaitResult::failed;
    // The longest duration there is, so it takes the interrupt below to end this wait.
    std::thread waiter([&] { result = first->wait(std::chrono::milliseconds::max()); });
    std::this_thread::sleep_for(20ms);
    // A launcher starting while this one ends waits on the same name.
    auto second_made = platform::create_named_event(name);
    ASSERT_TRUE(second_made);
    // Unlike a mutex, an event name can be created again while it is in use, and both objects then
    // wait on it.
    auto& second = *second_made;
    first->interrupt();
    waiter.join();
    EXPECT_EQ(result, platform::WaitResult::interrupted);
    EXPECT_EQ(first->wait(0ms), platform::WaitResult::interrupted) << "an interrupted event stays interrupted";
    // A set would have stayed pending and ended this wait as signalled; the interrupt reached the
    // first object alone.
    EXPECT_EQ(second->wait(50ms), platform::WaitResult::timed_out) << "the other waiter was given no signal";
}

TEST(NamedEvent, setting_an_event_nobody_created_fails_and_ends_with_its_owner) {
    const std::string name = unique_name("Local", "gone");
    // Setting does not create the event, so with no owner there is nothing to signal.
    EXPECT_TRUE(platform::set_named_event(name) == base::unexpected(platform::EventError::not_found));
    {
        // Destroyed at the closing brace, and the name goes with it.
        auto event = platform::create_named_event(name);
        ASSERT_TRUE(event);
        EXPECT_TRUE(platform::set_named_event(name));
    }
    EXPECT_TRUE(platform::set_named_event(name) == base::unexpected(platform::EventError::not_found));
}

}  // namespace
