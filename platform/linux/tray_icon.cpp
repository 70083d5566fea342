// The notification-area icon on Linux: a StatusNotifierItem on the session bus, registered with
// the desktop's StatusNotifierWatcher. Activation requests become left-button clicks (a press and
// a release), secondary activation a middle click and the context-menu request a right click, so
// the launcher's click rules stay the same as on any other system.
#include "platform/tray_icon.hpp"

#include <sdbus-c++/sdbus-c++.h>
#include <unistd.h>

#include <atomic>
#include <deque>
#include <mutex>

namespace platform {
namespace {

// Exports an object on a session bus connection of its own: its properties answer a tray host's
// queries, and its method handlers turn the host's calls into push_tray_event entries. The
// constructor does all the setup, ending with a blocking call to the watcher, and create_tray_icon
// turns whatever it throws into an error text. After that, nothing here runs an event loop, so
// queries and clicks are served only while pump is being called.
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kWatcherService = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";

void click(TrayButton button) {
    push_tray_event({TrayEventKind::click, button, TrayButtonState::down});
    push_tray_event({TrayEventKind::click, button, TrayButtonState::up});
}

using Pixmap = std::vector<sdbus::Struct<std::int32_t, std::int32_t, std::vector<std::uint8_t>>>;

// The item protocol wants ARGB32 in network byte order.
Pixmap to_pixmap(const TrayIconImage& image) {
    std::vector<std::uint8_t> argb(image.rgba.size());
    // Moves alpha from last to first: the bytes 10 20 30 FF become FF 10 20 30. Writing i + 3 <
    // size instead of subtracting from the size keeps an empty image from wrapping around, and
    // leaves an incomplete last pixel as zeros.
    for (std::size_t i = 0; i + 3 < image.rgba.size(); i += 4) {
        argb[i] = image.rgba[i + 3];
        argb[i + 1] = image.rgba[i];
        argb[i + 2] = image.rgba[i + 1];
        argb[i + 3] = image.rgba[i + 2];
    }
    Pixmap p;
    p.emplace_back(static_cast<std::int32_t>(image.width), static_cast<std::int32_t>(image.height), std::move(argb));
    return p;
}

class StatusNotifierIcon final : public TrayIcon {
public:
    StatusNotifierIcon(const TrayIconImage& image, const std::string& tooltip, const TrayIconOptions& options) {
        static std::atomic<int> counter{0};
        // A bus name has one owner at a time, so the process id separates processes and the
        // counter separates icons within one: process 4242 gets "-4242-1", then "-4242-2".
        service_ = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
        connection_ = sdbus::createSessionBusConnection(service_);
        object_ = sdbus::createObject(*connection_, kItemPath);
        const Pixmap pixmap = to_pixmap(image);
        // Each getter keeps its own copy of the value, because it runs from pump, long after the
        // constructor's locals are gone.
        auto prop = [&](const char* name, auto value) {
            object_->registerProperty(name).onInterface(kItemInterface).withGetter([value] { return value; });
        };
        prop("Category", std::string("ApplicationStatus"));
        prop("Id", std::string("tovik-launcher"));
        prop("Title", tooltip);
        prop("Status", std::string("Active"));
        prop("WindowId", std::int32_t{0});
        prop("IconName", std::string());
        prop("IconPixmap", pixmap);
        prop("ItemIsMenu", false);
        // An object path may not be an empty string, so a placeholder path stands for "no menu".
        prop("Menu", sdbus::ObjectPath("/NO_DBUSMENU"));
        prop("ToolTip", sdbus::Struct<std::string, Pixmap, std::string, std::string>(std::string(), pixmap, tooltip,
                                                                                     std::string()));
        object_->registerMethod("Activate").onInterface(kItemInterface).implementedAs([](std::int32_t, std::int32_t) {
            click(TrayButton::left);
        });
        object_->registerMethod("SecondaryActivate")
            .onInterface(kItemInterface)
            .implementedAs([](std::int32_t, std::int32_t) { click(TrayButton::middle); });
        object_->registerMethod("ContextMenu")
            .onInterface(kItemInterface)
            .implementedAs([](std::int32_t, std::int32_t) { click(TrayButton::right); });
        object_->registerMethod("Scroll")
            .onInterface(kItemInterface)
            .implementedAs([](std::int32_t, const std::string&) {
                push_tray_event({TrayEventKind::move, TrayButton::left, TrayButtonState::up});
            });
        // Must follow every registration above and precede the call to the watcher, since a host
        // may query the item as soon as it is announced.
        object_->finishRegistration();

        auto watcher = sdbus::createProxy(*connection_, kWatcherService, kWatcherPath);
        // Waits for the reply; a missing watcher or a timeout throws, so creation fails instead of
        // returning an icon that no host knows of.
        watcher->callMethod("RegisterStatusNotifierItem")
            .onInterface(kWatcherService)
            .withTimeout(options.host_timeout)
            .withArguments(service_);
    }

    void pump() override {
        try {
            // Handles what is already queued and returns once nothing is left; the click handlers
            // run on the calling thread.
            while (connection_->processPendingRequest()) {}
        } catch (const sdbus::Error&) {
            // A broken bus connection leaves the icon without events; nothing else to do here.
        }
    }

private:
    std::string service_;
    std::unique_ptr<sdbus::IConnection> connection_;
    // Declared after connection_ so that it is destroyed first: the object uses that connection.
    std::unique_ptr<sdbus::IObject> object_;
};

}  // namespace

base::Result<std::unique_ptr<TrayIcon>, std::string> create_tray_icon(const TrayIconImage& image,
                                                                      const std::string& tooltip,
                                                                      const TrayIconOptions& options) {
    try {
        return std::unique_ptr<TrayIcon>(std::make_unique<StatusNotifierIcon>(image, tooltip, options));
    } catch (const sdbus::Error& e) {
        // This handler comes before the std::exception one, which would also catch sdbus::Error;
        // the error's name stands in when it has no message.
        return base::unexpected(std::string(e.getMessage().empty() ? e.getName() : e.getMessage()));
    } catch (const std::exception& e) {
        return base::unexpected(std::string(e.what()));
    }
}

}  // namespace platform
