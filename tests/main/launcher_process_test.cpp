// The launcher program as a user starts it. Runs under its own session bus (dbus-run-session) and
// starts its own X server; every case gets a fresh home folder.
#include "platform/named_event.hpp"
#include "platform/named_mutex.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/env_guard.hpp"
#include "tests/support/xvfb.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <future>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::string kLauncher = std::string(TOVIK_BINARY_DIR) + "/tovik_launcher";
const std::string kHost = std::string(TOVIK_BINARY_DIR) + "/tray-host";

struct Outcome {
    int code = -1;
    std::string err;
};

// Runs the launcher to its end (killed after `limit`), with standard error captured.
Outcome run_launcher(std::vector<std::string> args, std::chrono::milliseconds limit = 20s) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    args.insert(args.begin(), kLauncher);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    Outcome r;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    char buf[4096];
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    for (;;) {
        ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n > 0) r.err.append(buf, static_cast<std::size_t>(n));
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            while ((n = ::read(fds[0], buf, sizeof buf)) > 0) r.err.append(buf, static_cast<std::size_t>(n));
            r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            break;
        }
        std::this_thread::sleep_for(10ms);
    }
    ::close(fds[0]);
    return r;
}

class LauncherProcess : public testing::Test {
protected:
    void SetUp() override {
        std::string t = (fs::temp_directory_path() / "tovik-home-XXXXXX").string();
        home = mkdtemp(t.data());
        env.set("HOME", home.c_str());
        env.set("XDG_DATA_HOME", (home / "data").c_str());
        env.set("XDG_CONFIG_HOME", (home / "config").c_str());
        env.set("XDG_RUNTIME_DIR", nullptr);
        // Leaks inside the system's graphics drivers are not ours to fix.
        env.set("ASAN_OPTIONS", "detect_leaks=0");
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(home, ec);
    }
    fs::path launcher_path_file() const { return home / "data/Tovik/launcher.path"; }
    // As an earlier start leaves it once a language was chosen; without it the first-start
    // language picker covers the whole window and takes every click.
    void store_language(const std::string& code) const {
        fs::create_directories(home / "config/tovik-settings");
        std::ofstream(home / "config/tovik-settings/settings.json")
            << R"({"keys":{"software\\tovik":{"language":{"data":")" << code << R"(","type":"string"}}}})";
    }

    fs::path home;
    tovik::testing::EnvGuard env;
};

TEST_F(LauncherProcess, a_second_instance_signals_the_first_once_writes_nothing_and_exits_1) {
    // This test holds the running instance's guard and show-request event.
    auto guard = platform::create_named_mutex("Global\\TovikLauncherMutex");
    ASSERT_TRUE(guard.has_value());
    auto event_made = platform::create_named_event("Local\\TovikLauncherShowRequest");
    ASSERT_TRUE(event_made);
    auto& event = *event_made;

    Outcome r = run_launcher({});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(event->wait(2000ms), platform::WaitResult::signalled);
    EXPECT_EQ(event->wait(100ms), platform::WaitResult::timed_out) << "exactly one show request";
    EXPECT_FALSE(fs::exists(launcher_path_file()));
    EXPECT_EQ(r.err.find("Loaded config"), std::string::npos);
}

TEST_F(LauncherProcess, the_uninstall_switch_runs_only_the_uninstall_mode) {
    Outcome unknown = run_launcher({"--tray", "--uninstall-game", "other"});
    EXPECT_EQ(unknown.code, 0);
    EXPECT_NE(unknown.err.find("Unknown game to uninstall: other"), std::string::npos) << unknown.err;
    Outcome last = run_launcher({"--uninstall-game"});
    EXPECT_EQ(last.code, 0);
    EXPECT_NE(last.err.find("Unknown game to uninstall: "), std::string::npos);
    // The game's own id, in any case with spaces around, on a display that does not exist: its
    // box cannot be shown, so nothing is removed and the mode fails, saying why.
    fs::create_directories(home / "data/TovikTecnologia/Ulmora");
    env.set("DISPLAY", ":31999");
    env.set("WAYLAND_DISPLAY", nullptr);
    Outcome game = run_launcher({"--uninstall-game", " ULMORA "});
    EXPECT_EQ(game.code, 1);
    EXPECT_NE(game.err.find("Could not show the uninstall dialog: "), std::string::npos) << game.err;
    EXPECT_EQ(game.err.find("Unknown game"), std::string::npos);
    EXPECT_TRUE(fs::exists(home / "data/TovikTecnologia/Ulmora"));
    EXPECT_FALSE(fs::exists(launcher_path_file()));
}

struct WindowFacts {
    bool viewable = false;
    int x = 0;  // the window's top-left corner on the screen
    int y = 0;
    std::size_t icon_values = 0;  // length of _NET_WM_ICON: width, height, then the pixels
};

// The launcher's top-level window as the X server holds it; none when it does not exist (yet).
std::optional<WindowFacts> launcher_window() {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return std::nullopt;
    }
    std::optional<WindowFacts> result;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const char* icon_name = "_NET_WM_ICON";
    auto* icon_atom = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(icon_name)), icon_name), nullptr);
    auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, screen->root), nullptr);
    const xcb_window_t* kids = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
        auto* name =
            xcb_get_property_reply(c, xcb_get_property(c, 0, kids[i], XCB_ATOM_WM_NAME, XCB_ATOM_ANY, 0, 64), nullptr);
        std::string title = name ? std::string(static_cast<const char*>(xcb_get_property_value(name)),
                                               static_cast<std::size_t>(xcb_get_property_value_length(name)))
                                 : "";
        std::free(name);
        if (title != "Tovik Launcher") continue;
        WindowFacts facts;
        auto* attrs = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, kids[i]), nullptr);
        facts.viewable = attrs && attrs->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attrs);
        auto* at =
            xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, kids[i], screen->root, 0, 0), nullptr);
        if (at) {
            facts.x = at->dst_x;
            facts.y = at->dst_y;
        }
        std::free(at);
        auto* icon = xcb_get_property_reply(
            c, xcb_get_property(c, 0, kids[i], icon_atom->atom, XCB_ATOM_CARDINAL, 0, 1 << 20), nullptr);
        if (icon && icon->format == 32)
            facts.icon_values = static_cast<std::size_t>(xcb_get_property_value_length(icon)) / 4;
        std::free(icon);
        result = facts;
        break;
    }
    std::free(tree);
    std::free(icon_atom);
    xcb_disconnect(c);
    return result;
}

std::optional<bool> launcher_window_viewable() {
    auto w = launcher_window();
    if (!w) return std::nullopt;
    return w->viewable;
}

constexpr std::size_t kIconValues = 2 + 256 * 256;

template <class Pred>
bool eventually(Pred pred, std::chrono::milliseconds limit = 15s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (pred()) return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

TEST_F(LauncherProcess, opens_its_window_records_its_path_and_a_tray_click_brings_it_back) {
    tovik::testing::Xvfb x;
    ASSERT_TRUE(x.running());
    {
        tovik::testing::ChildProcess launcher({kLauncher});
        ASSERT_TRUE(eventually([] { return launcher_window_viewable() == true; }));
        EXPECT_TRUE(eventually([] { return launcher_window() && launcher_window()->icon_values == kIconValues; }))
            << "the launcher icon at its full 256 x 256";
        std::ifstream in(launcher_path_file(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_EQ(text.str(), fs::canonical(kLauncher).string()) << "the full path, no line end";
    }

    // Started with --tray and a notification area present: the window exists but stays unmapped
    // until the icon is clicked.
    tovik::testing::ChildProcess host({kHost, "--click-on-signal"});
    ASSERT_TRUE(host.wait_for("ready"));
    tovik::testing::ChildProcess launcher({kLauncher, "--tray"});
    ASSERT_TRUE(host.wait_for("registered", 15s));
    EXPECT_TRUE(eventually([] { return launcher_window_viewable() == false; }));
    EXPECT_TRUE(eventually([] { return launcher_window() && launcher_window()->icon_values == kIconValues; }))
        << "the icon is set before the window is ever shown";
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(launcher_window_viewable(), false) << "shown before the click";
    ASSERT_TRUE(host.signal(SIGUSR1));
    ASSERT_TRUE(host.wait_for("clicked", 15s));
    EXPECT_TRUE(eventually([] { return launcher_window_viewable() == true; }));
}

// Where no window can be made the frame loop cannot run, and the program must say so in its exit
// code: a caller (the swap script, a desktop entry, a test) sees success otherwise.
TEST_F(LauncherProcess, a_window_that_cannot_be_made_ends_the_program_with_a_failure_code) {
    store_language("en");
    const struct {
        const char* what;
        const char* display;  // DISPLAY, or none
        const char* driver;   // SDL_VIDEODRIVER, or none
    } cases[] = {
        // Without a driver named SDL falls back to its offscreen one, where a window can be made.
        {"the X driver and a display that does not exist", ":31998", "x11"},
        {"the Wayland driver without a compositor", nullptr, "wayland"},
        {"a video driver that is not built in", ":31998", "no-such-driver"},
    };
    for (const auto& c : cases) {
        env.set("DISPLAY", c.display);
        env.set("WAYLAND_DISPLAY", nullptr);
        env.set("SDL_VIDEODRIVER", c.driver);
        const Outcome r = run_launcher({});
        EXPECT_NE(r.code, 0) << c.what << ": " << r.err;
        EXPECT_NE(r.code, -1) << c.what << ": killed, not ended: " << r.err;
    }
}

// The close button is the last of the three window buttons at the right end of the 32 px title bar.
constexpr int kWindowWidth = 1280;
constexpr int kTitleBarHeight = 32;
constexpr int kWindowButtonWidth = 46;

TEST_F(LauncherProcess, a_click_on_the_close_button_without_a_session_exits_0) {
    store_language("en");
    tovik::testing::Xvfb x;
    ASSERT_TRUE(x.running());
    auto run = std::async(std::launch::async, [] { return run_launcher({}, 60s); });
    ASSERT_TRUE(eventually([] { return launcher_window_viewable() == true; }));
    const WindowFacts window = *launcher_window();
    const int cx = window.x + kWindowWidth - kWindowButtonWidth / 2;
    const int cy = window.y + kTitleBarHeight / 2;
    // Pointer first, then the press: the button must see the pointer over it before the click. The
    // click is repeated while the launcher runs, as its first frames may come after the first one.
    const std::string move = "xdotool mousemove " + std::to_string(cx) + " " + std::to_string(cy);
    bool ended = false;
    for (int attempt = 0; attempt < 20 && !ended; ++attempt) {
        ASSERT_EQ(std::system(move.c_str()), 0);
        std::this_thread::sleep_for(200ms);
        ASSERT_EQ(std::system("xdotool click 1"), 0);
        ended = run.wait_for(1s) == std::future_status::ready;
    }
    ASSERT_TRUE(ended) << "still running after the clicks";
    const Outcome r = run.get();
    EXPECT_EQ(r.code, 0) << r.err;
}

}  // namespace
