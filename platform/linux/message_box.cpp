// Message boxes on Linux come from SDL, which draws an X11 box in a forked copy of the calling
// process. A copy of a process that runs other threads inherits every lock they held at that moment
// (the allocator's, Xlib's, the locale's) with nobody left to release it, and such a box could hang
// for ever before it was drawn. So each box is shown by a process of its own instead: the program
// starts itself again with the switch below, and that process shows the one box, before main() and
// any thread of the program run, and ends with the pressed button's identifier as its exit code and
// the reason of a box it could not show on its standard output.
#include "platform/detail/system_message_box.hpp"
#include "platform/linux/write_all.hpp"
#include "platform/message_box.hpp"

#include <SDL.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace platform::detail {
namespace {

constexpr const char* kBoxProcessSwitch = "--message-box-process";
// SDL's X11 box draws each line of its text in one piece, however wide, where the system's dialog
// elsewhere breaks long lines itself: lines of this many characters keep a box well inside a screen.
constexpr std::size_t kBoxLineChars = 80;

// The box itself; an empty `reason` once shown.
std::int32_t show_box_here(const char* title, const char* text, std::uint32_t style, std::string& reason) {
    Uint32 flags = SDL_MESSAGEBOX_INFORMATION;
    const std::uint32_t icon = style & 0xF0;
    if (icon == mb::icon_error) flags = SDL_MESSAGEBOX_ERROR;
    if (icon == mb::icon_warning) flags = SDL_MESSAGEBOX_WARNING;

    std::vector<SDL_MessageBoxButtonData> buttons;
    if ((style & 0xF) == mb::yes_no) {
        const bool no_default = (style & 0xF00) == mb::default_button2;
        // Escape and the window's close button answer No, as closing a Yes/No box does.
        buttons.push_back(
            {static_cast<Uint32>(no_default ? 0 : SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT), mb::id_yes, "Yes"});
        buttons.push_back({static_cast<Uint32>(SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT |
                                               (no_default ? SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT : 0)),
                           mb::id_no, "No"});
    } else {
        buttons.push_back(
            {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, mb::id_ok, "OK"});
    }
    SDL_MessageBoxData data{};
    data.flags = flags;
    data.window = nullptr;
    data.title = title;
    const std::string lines = break_long_lines(text, kBoxLineChars);
    data.message = lines.c_str();
    data.numbuttons = static_cast<int>(buttons.size());
    data.buttons = buttons.data();
    int pressed = 0;
    if (SDL_ShowMessageBox(&data, &pressed) != 0) {
        // Without a dialog backend (no zenity, no X core fonts, no X server) the caller sees no
        // more than a box that was not answered, and this reason.
        reason = SDL_GetError();
        if (reason.empty()) reason = "the dialog could not be shown";
        return mb::id_none;
    }
    return pressed < 0 ? mb::id_none : pressed;
}

// Runs as the program starts, before main(): in a process started for one box, it shows that box and
// ends the process; in any other it does nothing.
__attribute__((constructor)) void run_as_box_process(int argc, char** argv, char**) {
    if (argc != 5 || std::strcmp(argv[1], kBoxProcessSwitch) != 0) return;
    std::string reason;
    const std::int32_t pressed =
        show_box_here(argv[3], argv[4], static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10)), reason);
    (void)write_all(STDOUT_FILENO, reason.data(), reason.size());
    // Nothing of the program was started, so nothing is torn down either.
    ::_exit(static_cast<int>(pressed));
}

// The box in a process of its own; nothing when that process cannot be started.
std::optional<std::int32_t> show_box_in_own_process(const std::string& title, const std::string& text,
                                                    std::uint32_t style) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    std::string program = "/proc/self/exe";  // this very program, also once its file was replaced
    std::string box_switch = kBoxProcessSwitch;
    std::string style_text = std::to_string(style);
    std::string title_text = title;
    std::string body_text = text;
    char* argv[] = {program.data(), box_switch.data(), style_text.data(), title_text.data(), body_text.data(), nullptr};
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
        ::close(out[0]);
        return std::nullopt;
    }
    std::string reason;
    char buf[512];
    for (;;) {
        const ssize_t n = ::read(out[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        reason.append(buf, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    int status = 0;
    pid_t waited;
    do {
        waited = ::waitpid(pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
    if (waited != pid) {
        set_last_message_box_error("the dialog's process could not be waited for");
        return mb::id_none;
    }
    if (!WIFEXITED(status)) {
        set_last_message_box_error("the dialog's process ended by signal " +
                                   std::to_string(WIFSIGNALED(status) ? WTERMSIG(status) : 0));
        return mb::id_none;
    }
    const std::int32_t pressed = WEXITSTATUS(status);
    const bool yes_no = (style & 0xF) == mb::yes_no;
    if (pressed == mb::id_none) {
        set_last_message_box_error(reason.empty() ? "the dialog showed nothing" : reason);
    } else if (yes_no ? pressed != mb::id_yes && pressed != mb::id_no : pressed != mb::id_ok) {
        // Not a button of this box: the process failed in some other way.
        set_last_message_box_error("the dialog's process ended with " + std::to_string(pressed));
        return mb::id_none;
    }
    return pressed;
}

}  // namespace

std::int32_t system_message_box(const std::string& title, const std::string& text, std::uint32_t style) {
    std::int32_t pressed = mb::id_none;
    if (auto answer = show_box_in_own_process(title, text, style)) {
        pressed = *answer;
    } else {
        // The program could not start itself again: the box comes from this process after all.
        std::string reason;
        pressed = show_box_here(title.c_str(), text.c_str(), style, reason);
        if (!reason.empty()) set_last_message_box_error(reason);
    }
    // The only trace of a box that was not shown.
    if (pressed == mb::id_none)
        SDL_LogError(SDL_LOG_CATEGORY_APPLICATION, "Message box could not be shown: %s",
                     last_message_box_error().c_str());
    return pressed;
}

}  // namespace platform::detail
