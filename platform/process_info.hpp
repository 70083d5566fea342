#pragma once
// Facts about the running process: its executable, its arguments and its environment.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Full path of the running executable; none when the system cannot say.
std::optional<std::filesystem::path> executable_path();

// The command-line arguments after the program path, as given to main (kept by set_arguments).
void set_arguments(int argc, const char* const* argv);
const std::vector<std::string>& arguments();

// An environment variable's value when it is set and valid UTF-8.
std::optional<std::string> get_env(std::string_view name);
// Sets a variable; false when the environment refuses it (for example a name with '=' or a NUL).
[[nodiscard]] bool set_env(std::string_view name, std::string_view value);
void unset_env(std::string_view name);

// A write to a socket whose peer has gone away must fail with an error, not end the process: the
// default action of the broken-pipe signal is replaced once (a handler someone installed is kept).
void ignore_broken_pipe_signal();

// Lets any process bring its window to the front (a no-op where the window system allows it anyway).
void allow_any_process_to_take_foreground();

// A GUI program started from a console (Windows) has no standard streams of its own: it writes to
// its parent's console when there is one, and keeps streams it was given (a pipe, a file) as they
// are. Elsewhere the streams are always there and nothing changes.
void use_parent_console();

// The operating system this build runs on, for the texts that name the system's own tools and folders.
enum class SystemFamily : std::uint8_t { Linux, Windows };
SystemFamily system_family();

// True only when the machine's own processor is ARM64, whichever build of the program runs on it
// (an x86-64 build under emulation included); false when the system cannot say.
bool is_arm64_machine();

}  // namespace platform
