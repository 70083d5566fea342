// Bringing our own window to the front on Windows. The system lets a thread take the foreground
// only while it shares input with the thread that has it, so the calling thread attaches its
// input to the foreground window's thread for the moment of the raise.
#include "platform/window_activation.hpp"
#include "platform/windows/win32.hpp"

namespace platform {
namespace {

struct Search {
    std::wstring_view title;
    HWND found = nullptr;
};

BOOL CALLBACK find_window(HWND window, LPARAM state) {
    auto* search = reinterpret_cast<Search*>(state);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != GetCurrentProcessId()) return TRUE;
    // 64 units hold every title the launcher gives its windows.
    wchar_t title[64] = {};
    const int n = GetWindowTextW(window, title, 64);
    if (n <= 0) return TRUE;
    if (std::wstring_view(title, static_cast<std::size_t>(n)) != search->title) return TRUE;
    search->found = window;
    return FALSE;
}

}  // namespace

ActivateResult bring_own_window_to_front(std::string_view title) {
    const std::wstring wanted = win32::widen(title);
    Search search{wanted};
    EnumWindows(find_window, reinterpret_cast<LPARAM>(&search));
    HWND window = search.found;
    if (!window) return ActivateResult::not_found;

    ShowWindow(window, SW_SHOW);
    ShowWindow(window, SW_RESTORE);
    const DWORD self = GetCurrentThreadId();
    const HWND foreground = GetForegroundWindow();
    const DWORD owner = foreground ? GetWindowThreadProcessId(foreground, nullptr) : 0;
    if (owner != 0 && owner != self) {
        const bool attached = AttachThreadInput(self, owner, TRUE) != 0;
        BringWindowToTop(window);
        SetForegroundWindow(window);
        SetFocus(window);
        if (attached) AttachThreadInput(self, owner, FALSE);
    } else {
        BringWindowToTop(window);
        SetForegroundWindow(window);
        SetFocus(window);
    }
    return ActivateResult::brought_to_front;
}

}  // namespace platform
