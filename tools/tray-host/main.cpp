// A minimal notification-area host for tests: it owns the StatusNotifierWatcher name on the session
// bus, records the items that register, reads their icon, and can click them.
//
//   tray-host [--silent] [--click-after-ms N | --click-on-signal] [--button left|middle|right]
//             [--exit-after-ms N]
//
// Prints "ready" once it owns the name, "registered <service>" and "icon <w>x<h>" per item, and
// "clicked" after each click it sent. --click-on-signal clicks every registered item once each
// time SIGUSR1 arrives, so that a test clicks when it has seen what comes before the click.
// --silent owns the name but never answers.
#include <sdbus-c++/sdbus-c++.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Pixmap = std::vector<sdbus::Struct<std::int32_t, std::int32_t, std::vector<std::uint8_t>>>;

volatile std::sig_atomic_t click_requested = 0;

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

void click(sdbus::IProxy& item, const std::string& button) {
    const char* method = button == "middle" ? "SecondaryActivate" : button == "right" ? "ContextMenu" : "Activate";
    item.callMethod(method)
        .onInterface("org.kde.StatusNotifierItem")
        .withArguments(std::int32_t{0}, std::int32_t{0})
        .dontExpectReply();
    say("clicked");
}

}  // namespace

int main(int argc, char** argv) {
    bool silent = false;
    int click_after_ms = -1;
    bool click_on_signal = false;
    int exit_after_ms = 30000;
    std::string button = "left";
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--silent") silent = true;
        if (a == "--click-after-ms" && i + 1 < argc) click_after_ms = std::atoi(argv[++i]);
        if (a == "--click-on-signal") click_on_signal = true;
        if (a == "--exit-after-ms" && i + 1 < argc) exit_after_ms = std::atoi(argv[++i]);
        if (a == "--button" && i + 1 < argc) button = argv[++i];
    }
    if (click_on_signal) std::signal(SIGUSR1, [](int) { click_requested = 1; });
    try {
        auto conn = sdbus::createSessionBusConnection("org.kde.StatusNotifierWatcher");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(exit_after_ms);
        if (silent) {
            say("ready");
            // Holds the name and never reads the bus: every call to us times out.
            std::this_thread::sleep_until(deadline);
            return 0;
        }
        std::vector<std::string> pending;
        std::vector<std::unique_ptr<sdbus::IProxy>> items;
        auto watcher = sdbus::createObject(*conn, "/StatusNotifierWatcher");
        const char* iface = "org.kde.StatusNotifierWatcher";
        watcher->registerMethod("RegisterStatusNotifierItem")
            .onInterface(iface)
            .implementedAs([&](const std::string& s) { pending.push_back(s); });
        watcher->registerMethod("RegisterStatusNotifierHost").onInterface(iface).implementedAs([](const std::string&) {
        });
        watcher->registerProperty("IsStatusNotifierHostRegistered").onInterface(iface).withGetter([] { return true; });
        watcher->registerProperty("ProtocolVersion").onInterface(iface).withGetter([] { return std::int32_t{0}; });
        watcher->finishRegistration();
        say("ready");

        while (std::chrono::steady_clock::now() < deadline) {
            while (conn->processPendingRequest()) {}
            for (const std::string& service : pending) {
                say("registered " + service);
                auto item = sdbus::createProxy(*conn, service, "/StatusNotifierItem");
                sdbus::Variant v;
                item->callMethod("Get")
                    .onInterface("org.freedesktop.DBus.Properties")
                    .withArguments(std::string("org.kde.StatusNotifierItem"), std::string("IconPixmap"))
                    .storeResultsTo(v);
                auto pixmap = v.get<Pixmap>();
                if (!pixmap.empty()) {
                    say("icon " + std::to_string(pixmap[0].get<0>()) + "x" + std::to_string(pixmap[0].get<1>()) +
                        " bytes " + std::to_string(pixmap[0].get<2>().size()));
                }
                if (click_after_ms >= 0) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(click_after_ms));
                    click(*item, button);
                }
                items.push_back(std::move(item));
            }
            if (click_requested) {
                click_requested = 0;
                for (auto& item : items) click(*item, button);
            }
            pending.clear();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    } catch (const sdbus::Error& e) {
        std::fprintf(stderr, "tray-host: %s\n", e.what());
        return 1;
    }
    return 0;
}
