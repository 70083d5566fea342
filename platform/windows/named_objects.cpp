// Named mutexes and events on Windows: the kernel's own named objects. "Global\" and "Local\" are
// the kernel's namespaces, so names are handed over as they stand. An object lives while any
// handle to it is open, and the kernel closes a process's handles however it ends. Handles are
// created not inheritable, so a started game client never keeps our guard alive.
#include "platform/named_event.hpp"
#include "platform/named_mutex.hpp"
#include "platform/windows/win32.hpp"

namespace platform {
namespace {

using win32::Handle;

class KernelMutex final : public NamedMutex {
public:
    explicit KernelMutex(Handle handle) : handle_(std::move(handle)) {}

private:
    Handle handle_;
};

class KernelEvent final : public NamedEvent {
public:
    KernelEvent(Handle handle, Handle stop) : handle_(std::move(handle)), stop_(std::move(stop)) {}

    [[nodiscard]] WaitResult wait(std::chrono::milliseconds timeout) override {
        DWORD ms = INFINITE;
        if (timeout != std::chrono::milliseconds::max()) {
            // INFINITE itself must never be reached by a long but finite wait.
            ms = timeout.count() <= 0          ? 0
                 : timeout.count() >= INFINITE ? INFINITE - 1
                                               : static_cast<DWORD>(timeout.count());
        }
        // The stop comes first: once interrupted, a pending set is left for the next owner.
        const HANDLE handles[] = {stop_.get(), handle_.get()};
        switch (WaitForMultipleObjects(2, handles, FALSE, ms)) {
            case WAIT_OBJECT_0: return WaitResult::interrupted;
            case WAIT_OBJECT_0 + 1: return WaitResult::signalled;
            case WAIT_TIMEOUT: return WaitResult::timed_out;
            default: return WaitResult::failed;
        }
    }

    [[nodiscard]] EventStatus set() override {
        if (!SetEvent(handle_.get())) return base::unexpected(EventError::failed);
        return {};
    }
    void interrupt() override { (void)SetEvent(stop_.get()); }

private:
    Handle handle_;
    Handle stop_;  // unnamed, manual-reset: this object's alone
};

}  // namespace

NamedMutexResult create_named_mutex(std::string_view name) {
    const std::wstring wide = win32::widen(name);
    Handle handle(CreateMutexW(nullptr, FALSE, wide.c_str()));
    const DWORD error = GetLastError();
    if (!handle) {
        // A mutex made by a process of another user may refuse us access: it exists all the same.
        return base::unexpected(error == ERROR_ACCESS_DENIED ? MutexError::already_exists : MutexError::failed);
    }
    if (error == ERROR_ALREADY_EXISTS) return base::unexpected(MutexError::already_exists);
    return std::unique_ptr<NamedMutex>(std::make_unique<KernelMutex>(std::move(handle)));
}

bool named_mutex_exists(std::string_view name) {
    const std::wstring wide = win32::widen(name);
    Handle handle(OpenMutexW(SYNCHRONIZE, FALSE, wide.c_str()));
    if (handle) return true;
    return GetLastError() == ERROR_ACCESS_DENIED;
}

NamedEventResult create_named_event(std::string_view name) {
    const std::wstring wide = win32::widen(name);
    // Auto-reset, not signalled; an event of that name that already exists is used as it is.
    Handle handle(CreateEventW(nullptr, FALSE, FALSE, wide.c_str()));
    if (!handle) return base::unexpected(EventError::failed);
    Handle stop(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!stop) return base::unexpected(EventError::failed);
    return std::unique_ptr<NamedEvent>(std::make_unique<KernelEvent>(std::move(handle), std::move(stop)));
}

EventStatus set_named_event(std::string_view name) {
    const std::wstring wide = win32::widen(name);
    Handle handle(OpenEventW(EVENT_MODIFY_STATE, FALSE, wide.c_str()));
    if (!handle)
        return base::unexpected(GetLastError() == ERROR_FILE_NOT_FOUND ? EventError::not_found : EventError::failed);
    if (!SetEvent(handle.get())) return base::unexpected(EventError::failed);
    return {};
}

}  // namespace platform
