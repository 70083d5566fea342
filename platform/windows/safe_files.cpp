// Windows has no descriptor-relative opens in its documented interface, so each folder on the way
// is checked for a reparse point (symbolic link, junction, mount point) before it is entered, and
// the file itself before it is replaced. Only folders the program itself created are expected
// below the root, so a reparse point there is refused outright.
#include "platform/safe_files.hpp"
#include "platform/windows/win32.hpp"

#include <utility>

namespace platform {
namespace fs = std::filesystem;
namespace {

base::Unexpected<SafeFileError> system_error(DWORD code) {
    return base::unexpected(SafeFileError{win32::error_text(code)});
}

base::Unexpected<SafeFileError> reparse_point() { return base::unexpected(SafeFileError{"is a link or junction"}); }

// Walks `relative` below `root`, creating missing folders when asked.
SafeFileStatus walk_folders(const fs::path& root, const fs::path& relative, bool create) {
    fs::path current = root;
    for (const fs::path& part : relative) {
        const std::wstring& name = part.native();
        if (name.empty() || name == L"." || name == L"\\" || name == L"/") continue;
        if (name == L"..") return base::unexpected(SafeFileError{"path leaves its folder"});
        current /= part;
        if (create && !CreateDirectoryW(current.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
            return system_error(GetLastError());
        const DWORD attributes = GetFileAttributesW(current.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) return system_error(GetLastError());
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return reparse_point();
        if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return system_error(ERROR_DIRECTORY);
    }
    return {};
}

}  // namespace

struct OutputFile::Impl {
    win32::Handle file;
};

OutputFile::OutputFile(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
OutputFile::OutputFile(OutputFile&&) noexcept = default;
OutputFile& OutputFile::operator=(OutputFile&&) noexcept = default;
OutputFile::~OutputFile() = default;

SafeFileStatus OutputFile::write(std::span<const std::byte> bytes) {
    while (!bytes.empty()) {
        const DWORD piece = bytes.size() > 0x10000000u ? 0x10000000u : static_cast<DWORD>(bytes.size());
        DWORD written = 0;
        if (!WriteFile(impl_->file.get(), bytes.data(), piece, &written, nullptr)) return system_error(GetLastError());
        bytes = bytes.subspan(written);
    }
    return {};
}

// A write that the system accepted is in the file; closing a local file reports nothing further.
SafeFileStatus OutputFile::close() {
    impl_->file.reset();
    return {};
}

SafeFileStatus create_folders_below(const fs::path& root, const fs::path& relative) {
    return walk_folders(root, relative, true);
}

base::Result<OutputFile, SafeFileError> create_file_below(const fs::path& root, const fs::path& relative, bool) {
    const fs::path name = relative.filename();
    if (name.empty() || name == L"." || name == L"..") return system_error(ERROR_DIRECTORY);
    if (auto folders = walk_folders(root, relative.parent_path(), false); !folders)
        return base::unexpected(std::move(folders).error());
    const fs::path path = root / relative;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return reparse_point();
    win32::Handle file(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                                   nullptr));
    if (!file) return system_error(GetLastError());
    auto impl = std::make_unique<OutputFile::Impl>();
    impl->file = std::move(file);
    return OutputFile(std::move(impl));
}

}  // namespace platform
