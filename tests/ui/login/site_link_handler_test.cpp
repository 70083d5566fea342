// The site logo starts the real URL handler: xdg-open found in PATH, here a script of the test's
// own that records the arguments it got.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "tests/support/env_guard.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/ui/login/overlay_fixture.hpp"
#include "ui/login/site_link.hpp"

namespace tovik::ui::login {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(SiteLinkHandler, a_press_starts_xdg_open_from_the_path_with_the_address_as_its_one_argument) {
    const fs::path root = tovik::testing::make_temp_dir("site-link-handler");
    fs::create_directories(root / "without");
    fs::create_directories(root / "bin");
    // Shell built-ins only: the test's PATH holds no other program. The marker comes once the
    // record is whole.
    std::ofstream(root / "bin" / "xdg-open")
        << "#!/bin/sh\n"
           "{ echo \"$#\"; for a in \"$@\"; do echo \"[$a]\"; done; } > '" << (root / "opened").string() << "'\n"
           ": > '" << (root / "done").string() << "'\n";
    fs::permissions(root / "bin" / "xdg-open", fs::perms::owner_all);
    tovik::testing::EnvGuard env;
    env.set("PATH", ((root / "without").string() + ":" + (root / "bin").string()).c_str());

    testing::OverlayWindow w([](engine::App& app) {
        app.init_resource<site_link::ProcessStarter>();
        app.add_systems(engine::Update, site_link::handle_site_logo_click);
    });
    const auto logo = w.rect(w.site_logo);
    w.click(logo.x + 10, logo.y + 10);
    w.release();

    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!fs::exists(root / "done") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    std::ifstream in(root / "opened");
    const std::string opened{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(opened, std::string("1\n[") + site_link::kSiteAddress + "]\n");
    std::error_code ec;
    fs::remove_all(root, ec);
}

}  // namespace
}  // namespace tovik::ui::login
