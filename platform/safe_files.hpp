#pragma once
// Writing files below a folder without ever leaving it: every folder on the way is opened as
// itself, never through a symbolic link (or, on Windows, a reparse point), and the file itself is
// never a link. Only the root folder is taken as given. Used to unpack archives whose entry names
// the program does not control.
#include "base/result.hpp"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

namespace platform {

// The system's description of a failure.
struct SafeFileError {
    std::string message;
};

using SafeFileStatus = base::Result<void, SafeFileError>;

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

// Creates the file `relative` below `root` for writing, replacing and emptying an existing one;
// other processes may go on reading, writing and deleting it. Its folder must exist already (see
// create_folders_below) and is reached the same way. New files get the default permissions; an
// `executable` file may also be run by whoever may read it (systems without such a bit ignore it).
[[nodiscard]] base::Result<OutputFile, SafeFileError> create_file_below(const std::filesystem::path& root,
                                                                        const std::filesystem::path& relative,
                                                                        bool executable);

}  // namespace platform
