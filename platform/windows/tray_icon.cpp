// The notification-area icon on Windows: a hidden top-level window of the creating thread owns
// the icon, and the shell posts the icon's mouse messages to it. The window is top-level rather
// than message-only because only top-level windows hear the shell announce a restart, after which
// the icon has to be added again. Nothing arrives on the process-wide queue until the owning
// thread pumps the window's messages.
#include "platform/tray_icon.hpp"
#include "platform/windows/tray_icon_window.hpp"
#include "platform/windows/win32.hpp"

#include <shellapi.h>

#include <deque>
#include <mutex>
#include <thread>

namespace platform {
namespace {

class IconHandle {
public:
    explicit IconHandle(HICON icon = nullptr) noexcept : icon_(icon) {}
    IconHandle(const IconHandle&) = delete;
    IconHandle& operator=(const IconHandle&) = delete;
    ~IconHandle() {
        if (icon_) DestroyIcon(icon_);
    }
    HICON get() const noexcept { return icon_; }

private:
    HICON icon_ = nullptr;
};

class BitmapHandle {
public:
    explicit BitmapHandle(HBITMAP bitmap = nullptr) noexcept : bitmap_(bitmap) {}
    BitmapHandle(const BitmapHandle&) = delete;
    BitmapHandle& operator=(const BitmapHandle&) = delete;
    ~BitmapHandle() {
        if (bitmap_) DeleteObject(bitmap_);
    }
    HBITMAP get() const noexcept { return bitmap_; }

private:
    HBITMAP bitmap_ = nullptr;
};

// A 32-bit icon whose alpha channel gives the shape; the mask is all zeros, so every pixel
// comes from the colour bitmap and its alpha.
HICON icon_from_rgba(const TrayIconImage& image) {
    BITMAPV5HEADER header{};
    header.bV5Size = sizeof header;
    header.bV5Width = static_cast<LONG>(image.width);
    header.bV5Height = -static_cast<LONG>(image.height);  // negative: rows top to bottom, as given
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    header.bV5Compression = BI_BITFIELDS;
    header.bV5RedMask = 0x00FF0000;
    header.bV5GreenMask = 0x0000FF00;
    header.bV5BlueMask = 0x000000FF;
    header.bV5AlphaMask = 0xFF000000;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    BitmapHandle colour(
        CreateDIBSection(screen, reinterpret_cast<const BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0));
    ReleaseDC(nullptr, screen);
    if (!colour.get() || !bits) return nullptr;
    auto* out = static_cast<std::uint8_t*>(bits);
    for (std::size_t i = 0; i + 3 < image.rgba.size(); i += 4) {
        out[i] = image.rgba[i + 2];
        out[i + 1] = image.rgba[i + 1];
        out[i + 2] = image.rgba[i];
        out[i + 3] = image.rgba[i + 3];
    }
    // Monochrome rows are padded to 16 bits.
    const std::vector<std::uint8_t> zeros(((image.width + 15) / 16) * 2 * static_cast<std::size_t>(image.height), 0);
    BitmapHandle mask(CreateBitmap(static_cast<int>(image.width), static_cast<int>(image.height), 1, 1, zeros.data()));
    if (!mask.get()) return nullptr;
    ICONINFO info{};
    info.fIcon = TRUE;
    info.hbmMask = mask.get();
    info.hbmColor = colour.get();
    return CreateIconIndirect(&info);  // copies both bitmaps
}

// The tooltip field holds 127 units and its NUL; a surrogate pair is never split.
void copy_tooltip(const std::wstring& tooltip, wchar_t (&field)[128]) {
    std::size_t n = std::min<std::size_t>(tooltip.size(), 127);
    if (n > 0 && n < tooltip.size() && tooltip[n - 1] >= 0xD800 && tooltip[n - 1] <= 0xDBFF) --n;
    tooltip.copy(field, n);
    field[n] = L'\0';
}

// What a mouse message of the icon means; none for those that repeat another one (the shell
// follows a release with a selection or context-menu notice of the same click).
std::optional<TrayEvent> event_for(UINT message) {
    switch (message) {
        case WM_LBUTTONDOWN: return TrayEvent{TrayEventKind::click, TrayButton::left, TrayButtonState::down};
        case WM_LBUTTONUP: return TrayEvent{TrayEventKind::click, TrayButton::left, TrayButtonState::up};
        case WM_RBUTTONDOWN: return TrayEvent{TrayEventKind::click, TrayButton::right, TrayButtonState::down};
        case WM_RBUTTONUP: return TrayEvent{TrayEventKind::click, TrayButton::right, TrayButtonState::up};
        case WM_MBUTTONDOWN: return TrayEvent{TrayEventKind::click, TrayButton::middle, TrayButtonState::down};
        case WM_MBUTTONUP: return TrayEvent{TrayEventKind::click, TrayButton::middle, TrayButtonState::up};
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDBLCLK:
        case WM_MBUTTONDBLCLK: return TrayEvent{TrayEventKind::double_click};
        case WM_MOUSEMOVE: return TrayEvent{TrayEventKind::move};
        case NIN_POPUPOPEN: return TrayEvent{TrayEventKind::enter};
        case NIN_POPUPCLOSE: return TrayEvent{TrayEventKind::leave};
        default: return std::nullopt;
    }
}

class NotifyIcon;

LRESULT CALLBACK tray_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// The shell's restart announcement, a message number the system hands out by name.
UINT taskbar_created_message() {
    static const UINT id = RegisterWindowMessageW(L"TaskbarCreated");
    return id;
}

bool register_window_class() {
    WNDCLASSEXW cls{};
    cls.cbSize = sizeof cls;
    cls.lpfnWndProc = tray_window_proc;
    cls.hInstance = GetModuleHandleW(nullptr);
    cls.lpszClassName = win32::tray_window_class;
    // Another thread may have registered it first; the class is the same either way.
    return RegisterClassExW(&cls) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

class NotifyIcon final : public TrayIcon {
public:
    NotifyIcon(HWND window, HICON icon, const std::wstring& tooltip) : window_(window), icon_(icon) {
        data_.cbSize = sizeof data_;
        data_.hWnd = window;
        data_.uID = win32::tray_icon_id;
        data_.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP;
        data_.uCallbackMessage = win32::tray_callback_message;
        data_.hIcon = icon;
        copy_tooltip(tooltip, data_.szTip);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    NotifyIcon(const NotifyIcon&) = delete;
    NotifyIcon& operator=(const NotifyIcon&) = delete;

    ~NotifyIcon() override {
        if (added_) Shell_NotifyIconW(NIM_DELETE, &data_);
        SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        DestroyWindow(window_);
    }

    // Hands the icon to the shell, asking again until it accepts or the wait is over: a shell
    // that is still starting refuses icons for a moment.
    bool add(std::chrono::milliseconds wait) {
        const auto deadline = std::chrono::steady_clock::now() + wait;
        for (;;) {
            if (add_once()) return true;
            if (std::chrono::steady_clock::now() >= deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    // The call to the shell lets the shell's restart announcement in, so this may run inside
    // itself: a refusal of a duplicate then must not undo the inner addition.
    bool add_once() {
        if (Shell_NotifyIconW(NIM_ADD, &data_)) {
            added_ = true;
            // Version 4 reports entering and leaving the icon; an older shell keeps the plain
            // mouse messages, which read the same.
            NOTIFYICONDATAW version = data_;
            version.uVersion = NOTIFYICON_VERSION_4;
            Shell_NotifyIconW(NIM_SETVERSION, &version);
        }
        return added_;
    }

    void pump() override {
        MSG msg;
        // Every message of the thread, not only the icon's window's: a message for no window (a
        // thread message) or for another window of the thread would otherwise stay queued for
        // ever, and the queue fills.
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }

private:
    HWND window_;
    IconHandle icon_;
    NOTIFYICONDATAW data_{};
    bool added_ = false;
};

LRESULT CALLBACK tray_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == win32::tray_callback_message) {
        // Version 4 puts the mouse message in the low word (the icon id above it); older versions
        // send the message alone, which is the low word too.
        if (auto event = event_for(LOWORD(lparam))) push_tray_event(*event);
        return 0;
    }
    if (message == taskbar_created_message()) {
        if (auto* icon = reinterpret_cast<NotifyIcon*>(GetWindowLongPtrW(window, GWLP_USERDATA))) icon->add_once();
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

base::Result<std::unique_ptr<TrayIcon>, std::string> create_tray_icon(const TrayIconImage& image,
                                                                      const std::string& tooltip,
                                                                      const TrayIconOptions& options) {
    if (image.width == 0 || image.height == 0 ||
        image.rgba.size() != static_cast<std::size_t>(image.width) * image.height * 4) {
        return base::unexpected(std::string("the icon's pixels do not match its size"));
    }
    taskbar_created_message();
    if (!register_window_class())
        return base::unexpected("could not register the icon's window class: " + win32::error_text(GetLastError()));
    HICON icon = icon_from_rgba(image);
    if (!icon) return base::unexpected("could not build the icon: " + win32::error_text(GetLastError()));
    // Never shown: it exists to receive the shell's messages on this thread.
    HWND window = CreateWindowExW(0, win32::tray_window_class, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    if (!window) {
        const DWORD error = GetLastError();
        DestroyIcon(icon);
        return base::unexpected("could not create the icon's window: " + win32::error_text(error));
    }
    auto made = std::make_unique<NotifyIcon>(window, icon, win32::widen(tooltip));
    if (!made->add(options.host_timeout))
        return base::unexpected(std::string("the notification area did not take the icon"));
    return std::unique_ptr<TrayIcon>(std::move(made));
}

}  // namespace platform
