#pragma once
// Sending AppExit ends the frame loop after the current frame. When several arrive, the first error
// wins over any number of successes.
namespace engine {

class AppExit {
public:
    static constexpr AppExit success() { return AppExit(0); }
    // A non-zero process exit code (0 is taken as 1, so an error never reads as success).
    static constexpr AppExit error(int code) { return AppExit(code == 0 ? 1 : code); }

    constexpr bool is_success() const { return code_ == 0; }
    constexpr bool is_error() const { return code_ != 0; }
    constexpr int code() const { return code_; }
    friend constexpr bool operator==(AppExit, AppExit) = default;

private:
    constexpr explicit AppExit(int code) : code_(code) {}
    int code_;
};

}  // namespace engine
