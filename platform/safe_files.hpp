#pragma once
// The launcher's own files (records, downloads, staging, swap files, the game folder while it is
// unpacked) are read and written through here. A careless environment or another local user may
// have planted a link, a hard link, a FIFO or a huge file under one of our names, or made one of
// our folders theirs, so:
// - a folder is opened as itself (never through a symbolic link or, on Windows, a reparse point),
//   and the folder a file lives in must be the current user's own, with no write for others;
// - a read is bounded and never waits on a FIFO or a device;
// - a write goes to a new file that is then renamed over the name, or, for files made in place,
//   to a new file after what stood at the name was removed; an existing file is never opened for
//   truncation, so a file hard-linked from elsewhere keeps its bytes.
#include "base/result.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace platform {

// The system's description of a failure.
struct SafeFileError {
    std::string message;
    bool missing = false;  // nothing stands at the name (or a folder on the way does not exist)
    bool folder = false;   // a folder stands where a file was asked for
};

using SafeFileStatus = base::Result<void, SafeFileError>;

// A record ("installed.json", markers) is a few hundred bytes; the cap keeps a planted file of any
// size from being read whole on the frame thread.
inline constexpr std::uint64_t kMaxRecordFileSize = 1024 * 1024;

// Creates `folder` with every missing parent; folders made here are the current user's alone. The
// folder itself must be a real folder (not a link) of the current user's; when group or others may
// write in it, that right is taken away first.
[[nodiscard]] SafeFileStatus create_own_folder(const std::filesystem::path& folder);

// The whole content of the regular file `file` of at most `max_size` bytes. Its folder is opened
// as itself and must be the current user's own with no write for group or others; a link, a FIFO,
// a device or a larger file at the name is refused without waiting on it. Nothing at the name
// gives an error with `missing` set, a folder there one with `folder` set.
[[nodiscard]] base::Result<std::string, SafeFileError> read_own_file(const std::filesystem::path& file,
                                                                     std::uint64_t max_size);

// Replaces `file` with `bytes`: a new owner-only file is made beside it, written, flushed, then
// renamed over the name, so whatever stood there (a link, a hard link) is replaced, never written
// through. Same folder rule as read_own_file.
[[nodiscard]] SafeFileStatus replace_own_file(const std::filesystem::path& file, std::string_view bytes);

// Removes `file` (a link as a link) from its own folder, reached as read_own_file reaches it.
// Nothing there is fine; a folder at the name is refused.
[[nodiscard]] SafeFileStatus remove_own_file(const std::filesystem::path& file);

// Removes the files and links directly inside `folder` whose names start with `prefix`; a folder
// of such a name stays. `folder` is opened as itself: when it is a link, nothing is removed.
// A missing folder is fine.
[[nodiscard]] SafeFileStatus remove_own_files_named(const std::filesystem::path& folder, std::string_view prefix);

// Creates the folder `relative` below `root` with every missing folder on the way. An existing
// folder is fine; a link, or anything other than a folder, on the way refuses it. An empty
// `relative` names the root itself.
[[nodiscard]] SafeFileStatus create_folders_below(const std::filesystem::path& root,
                                                  const std::filesystem::path& relative);

// A file open for writing. Closed (and its errors dropped) when released without close().
class OutputFile {
public:
    struct Impl;
    explicit OutputFile(std::unique_ptr<Impl> impl);
    OutputFile(OutputFile&&) noexcept;
    OutputFile& operator=(OutputFile&&) noexcept;
    ~OutputFile();

    [[nodiscard]] SafeFileStatus write(std::span<const std::byte> bytes);
    [[nodiscard]] SafeFileStatus close();

private:
    std::unique_ptr<Impl> impl_;
};

// Creates the file `relative` below `root` for writing, as a new file: a plain file already at the
// name is removed first, while a link, a file with other links (a hard link), a FIFO, a device or
// a folder there is refused. Other processes may go on reading, writing and deleting it. `root`
// must be the current user's own with no write for others; the file's folder must exist already
// (see create_folders_below) and is reached as those are. New files get the default permissions;
// an `executable` file may also be run by whoever may read it (systems without such a bit ignore
// it).
[[nodiscard]] base::Result<OutputFile, SafeFileError> create_file_below(const std::filesystem::path& root,
                                                                        const std::filesystem::path& relative,
                                                                        bool executable);

// Removes the file `relative` below `root`, reached as create_file_below reaches it; a missing file
// is fine. Used to take back a file that could not be written whole.
[[nodiscard]] SafeFileStatus remove_file_below(const std::filesystem::path& root, const std::filesystem::path& relative);

}  // namespace platform
