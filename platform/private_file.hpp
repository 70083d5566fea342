#pragma once
// Files that only the current user may read: the fallback files of the credential store. They can
// hold a refresh token in clear text, so every write goes to a fresh owner-only file that is then
// renamed into place, no write or read follows a symbolic link, and removal overwrites the bytes
// before the name goes.
#include "base/result.hpp"
#include "base/secret.hpp"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

struct FileError {
    int code = 0;      // errno
    std::string what;  // the step that failed
    std::string text() const;
};

// Session files hold one token record of a few hundred bytes (the credential store caps its own
// entries at a few KiB); this leaves room for records many times larger while a planted file of
// any size is refused instead of being read whole into memory.
inline constexpr std::size_t kMaxPrivateFileSize = 64 * 1024;

template <class T>
using FileResult = base::Result<T, FileError>;
using FileStatus = base::Result<void, FileError>;

// The user's application-data folders; none where it cannot be determined.
struct AppDataDirs {
    std::optional<std::filesystem::path> roaming;  // $XDG_CONFIG_HOME, else ~/.config
    std::optional<std::filesystem::path> local;    // $XDG_DATA_HOME, else ~/.local/share
};
AppDataDirs user_app_data_dirs();

// Creates the folder with every missing parent; folders created here are 0700. The folder must
// end up a real directory (not a link) of the current user; group and others lose any right to
// write in it, as the readers refuse such a folder.
[[nodiscard]] FileStatus create_private_dirs(const std::filesystem::path& dir);

// Creates the game folder with every missing parent. Everyone may read and run what is inside,
// but only the current user, the administrators and the system may change it: a folder in a
// drive's root otherwise lets every local user replace the client that this user's launcher
// starts. A folder on the way that is a link, or that belongs to another user, is refused.
[[nodiscard]] FileStatus create_game_folder(const std::filesystem::path& dir);

// Writes the whole text to `file` (0600 from its creation on), replacing an existing file; the
// bytes of a replaced file are overwritten with zeros once the new one is in place. A folder the
// reader would refuse is refused here too.
[[nodiscard]] FileStatus write_private_file(const std::filesystem::path& file, std::string_view text);

// Reads a whole regular file of at most kMaxPrivateFileSize bytes from a folder of the current
// user's own; a symbolic link in its place, a larger file or a folder of someone else is an error.
[[nodiscard]] FileResult<base::SecretString> read_private_file(const std::filesystem::path& file);

// What zero_and_delete_file found under the name.
enum class Deletion { deleted, nothing_there };

// Overwrites the file's bytes with zeros in place, flushes them to disk, then deletes it;
// `nothing_there` when there was nothing to do (no such file), an error when the delete failed. A
// symbolic link is removed itself; what it points to is never touched.
[[nodiscard]] FileResult<Deletion> zero_and_delete_file(const std::filesystem::path& file);

}  // namespace platform
