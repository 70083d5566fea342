// The notification-area icon against the real shell. Clicks cannot be made on the shell's side
// here, so the cases post the shell's own callback messages to the icon's window.
#include "platform/tray_icon.hpp"
#include "platform/windows/tray_icon_window.hpp"

#include <gtest/gtest.h>

#include <shellapi.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

using platform::TrayButton;
using platform::TrayButtonState;
using platform::TrayEvent;
using platform::TrayEventKind;

platform::TrayIconImage icon_32() {
    std::vector<std::uint8_t> px(32 * 32 * 4, 0x80);
    return platform::make_tray_icon_image(std::move(px), 32, 32).value();
}

std::unique_ptr<platform::TrayIcon> make_icon() {
    auto made = platform::create_tray_icon(icon_32(), "Tovik Launcher");
    if (!made) {
        ADD_FAILURE() << made.error();
        return nullptr;
    }
    return std::move(made).value();
}

// The icon's window among this thread's windows.
HWND icon_window() {
    HWND found = nullptr;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM out) -> BOOL {
            wchar_t cls[64] = {};
            GetClassNameW(window, cls, 64);
            if (std::wstring_view(cls) != platform::win32::tray_window_class) return TRUE;
            *reinterpret_cast<HWND*>(out) = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

void drain() {
    while (platform::try_next_tray_event()) {}
}

std::vector<TrayEvent> queued() {
    std::vector<TrayEvent> events;
    while (auto e = platform::try_next_tray_event()) events.push_back(*e);
    return events;
}

// Wine without a display has no desktop and so no notification area (nor any window at all).
bool notification_area_present() { return FindWindowW(L"Shell_TrayWnd", nullptr) != nullptr; }

class WindowsTrayIcon : public testing::Test {
protected:
    void SetUp() override {
        if (!notification_area_present()) GTEST_SKIP() << "no notification area on this desktop";
    }
};

TEST(WindowsTrayIconWithoutHost, creation_fails_with_a_text_within_the_wait) {
    if (notification_area_present()) GTEST_SKIP() << "this desktop has a notification area";
    const auto start = std::chrono::steady_clock::now();
    auto made = platform::create_tray_icon(icon_32(), "Tovik Launcher", {std::chrono::milliseconds(300)});
    ASSERT_FALSE(made.has_value());
    EXPECT_FALSE(made.error().empty());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST_F(WindowsTrayIcon, shell_messages_become_events_only_when_the_owner_pumps) {
    drain();
    auto icon = make_icon();
    ASSERT_TRUE(icon);
    const HWND window = icon_window();
    ASSERT_TRUE(window);

    struct Case {
        UINT message;
        std::vector<TrayEvent> events;
    };
    const TrayEvent double_click{TrayEventKind::double_click};
    const std::vector<Case> cases{
        {WM_LBUTTONDOWN, {{TrayEventKind::click, TrayButton::left, TrayButtonState::down}}},
        {WM_LBUTTONUP, {{TrayEventKind::click, TrayButton::left, TrayButtonState::up}}},
        {WM_RBUTTONDOWN, {{TrayEventKind::click, TrayButton::right, TrayButtonState::down}}},
        {WM_RBUTTONUP, {{TrayEventKind::click, TrayButton::right, TrayButtonState::up}}},
        {WM_MBUTTONDOWN, {{TrayEventKind::click, TrayButton::middle, TrayButtonState::down}}},
        {WM_MBUTTONUP, {{TrayEventKind::click, TrayButton::middle, TrayButtonState::up}}},
        {WM_LBUTTONDBLCLK, {double_click}},
        {WM_RBUTTONDBLCLK, {double_click}},
        {WM_MOUSEMOVE, {{TrayEventKind::move}}},
        {NIN_POPUPOPEN, {{TrayEventKind::enter}}},
        {NIN_POPUPCLOSE, {{TrayEventKind::leave}}},
        // The notices that follow a release repeat it and give nothing.
        {NIN_SELECT, {}},
        {NIN_KEYSELECT, {}},
        {WM_CONTEXTMENU, {}},
    };
    for (const Case& c : cases) {
        // Version 4 of the shell's callback: the mouse message low, the icon's id high.
        ASSERT_TRUE(PostMessageW(window, platform::win32::tray_callback_message, 0,
                                 MAKELPARAM(c.message, platform::win32::tray_icon_id)));
        EXPECT_TRUE(queued().empty()) << "before pumping, message " << c.message;
        icon->pump();
        EXPECT_EQ(queued(), c.events) << "message " << c.message;
    }
}

TEST_F(WindowsTrayIcon, a_double_click_reads_as_two_releases_for_the_launcher) {
    drain();
    auto icon = make_icon();
    ASSERT_TRUE(icon);
    const HWND window = icon_window();
    ASSERT_TRUE(window);
    // What the shell posts for a double click of the left button, then its selection notices.
    for (UINT message :
         std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, NIN_SELECT, WM_LBUTTONDBLCLK, WM_LBUTTONUP, NIN_SELECT}) {
        PostMessageW(window, platform::win32::tray_callback_message, 0,
                     MAKELPARAM(message, platform::win32::tray_icon_id));
    }
    icon->pump();
    const std::vector<TrayEvent> expected{{TrayEventKind::click, TrayButton::left, TrayButtonState::down},
                                          {TrayEventKind::click, TrayButton::left, TrayButtonState::up},
                                          {TrayEventKind::double_click},
                                          {TrayEventKind::click, TrayButton::left, TrayButtonState::up}};
    EXPECT_EQ(queued(), expected);
}

TEST_F(WindowsTrayIcon, the_shell_holds_the_icon_until_it_is_released) {
    auto icon = make_icon();
    ASSERT_TRUE(icon);
    const HWND window = icon_window();
    ASSERT_TRUE(window);
    // The shell knows the icon by its window and id: changing it works while it is there.
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = window;
    data.uID = platform::win32::tray_icon_id;
    data.uFlags = NIF_TIP;
    wcscpy(data.szTip, L"changed");
    EXPECT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &data));

    icon.reset();
    EXPECT_FALSE(icon_window());
    EXPECT_FALSE(Shell_NotifyIconW(NIM_MODIFY, &data));
}

TEST_F(WindowsTrayIcon, a_restarted_shell_is_given_the_icon_again) {
    auto icon = make_icon();
    ASSERT_TRUE(icon);
    const HWND window = icon_window();
    ASSERT_TRUE(window);
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = window;
    data.uID = platform::win32::tray_icon_id;
    // A shell that restarts has forgotten every icon, then announces itself to all top-level
    // windows.
    ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &data));
    data.uFlags = NIF_TIP;
    ASSERT_FALSE(Shell_NotifyIconW(NIM_MODIFY, &data));
    PostMessageW(window, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
    icon->pump();
    EXPECT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &data));
}

TEST_F(WindowsTrayIcon, an_icon_of_another_thread_pumps_nothing_here) {
    drain();
    auto icon = make_icon();
    ASSERT_TRUE(icon);
    const HWND window = icon_window();
    ASSERT_TRUE(window);
    PostMessageW(window, platform::win32::tray_callback_message, 0,
                 MAKELPARAM(WM_LBUTTONUP, platform::win32::tray_icon_id));
    // A second icon, made, pumped and released on a thread of its own, leaves this one's click
    // waiting for this thread.
    std::thread([] {
        auto other = make_icon();
        ASSERT_TRUE(other);
        other->pump();
    }).join();
    EXPECT_TRUE(queued().empty());
    icon->pump();
    EXPECT_EQ(queued(), (std::vector<TrayEvent>{{TrayEventKind::click, TrayButton::left, TrayButtonState::up}}));
}

// The thread that pumps the icon runs no other message loop: what else reaches it (a message for no
// window, or for another window of the thread) is taken off its queue by the same pump.
TEST_F(WindowsTrayIcon, the_pump_empties_the_whole_thread_queue) {
    drain();
    auto icon = make_icon();
    ASSERT_TRUE(icon);
    const HWND other = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_TRUE(other);
    constexpr UINT kThreadMessage = WM_APP + 40;
    constexpr UINT kOtherWindowMessage = WM_APP + 41;
    ASSERT_TRUE(PostThreadMessageW(GetCurrentThreadId(), kThreadMessage, 0, 0));
    ASSERT_TRUE(PostMessageW(other, kOtherWindowMessage, 0, 0));
    PostMessageW(icon_window(), platform::win32::tray_callback_message, 0,
                 MAKELPARAM(WM_LBUTTONUP, platform::win32::tray_icon_id));
    icon->pump();
    MSG left;
    EXPECT_FALSE(PeekMessageW(&left, nullptr, kThreadMessage, kThreadMessage, PM_REMOVE)) << "the thread message stayed";
    EXPECT_FALSE(PeekMessageW(&left, nullptr, kOtherWindowMessage, kOtherWindowMessage, PM_REMOVE))
        << "the other window's message stayed";
    EXPECT_EQ(queued(), (std::vector<TrayEvent>{{TrayEventKind::click, TrayButton::left, TrayButtonState::up}}));
    DestroyWindow(other);
}

}  // namespace
