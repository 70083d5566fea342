#pragma once
// The login screen's background picture: the cached copy at once, then the server asked whether a
// newer one exists, fetched in chunks, checked against its digest and cached.
#include <asio/awaitable.hpp>

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/app/channel.hpp"
#include "networking/connection.hpp"

namespace tovik::networking {

inline constexpr int BACKGROUND_ATTEMPTS = 2;
inline constexpr std::uint32_t BACKGROUND_CHUNK_SIZE = 49152;
inline constexpr std::uint32_t BACKGROUND_WINDOW = 4;
inline constexpr int BACKGROUND_MAX_REQUESTS = 47;
inline constexpr std::uint32_t BACKGROUND_MAX_IMAGE_BYTES = 8388608;
// A cache file larger than any picture the download accepts is not one it wrote: it counts as absent.
inline constexpr std::uint32_t BACKGROUND_MAX_CACHE_BYTES = BACKGROUND_MAX_IMAGE_BYTES;

using Digest = std::array<std::uint8_t, 32>;

namespace background {
struct ImageData {
    std::vector<std::uint8_t> bytes;
};
struct Checked {};
struct NotChecked {
    std::string text;
};
struct Downloaded {
    std::vector<std::uint8_t> bytes;
};
struct NotModified {};
struct Unavailable {};
}  // namespace background

using BackgroundImageMessage = std::variant<background::ImageData, background::Checked, background::NotChecked>;
using BackgroundOutcome = std::variant<background::Downloaded, background::NotModified, background::Unavailable>;

struct BackgroundImageJob {
    engine::Sender<BackgroundImageMessage> sender;
    std::filesystem::path cache_file;
    std::string game_id;
    std::optional<std::string> host;
    std::uint16_t port = 0;
    bool check_server = true;
    ConnectionSettings settings{};
};

// An outcome, or the failure text of the last attempt.
using BackgroundResult = base::Result<BackgroundOutcome, std::string>;
asio::awaitable<BackgroundResult> download_background_image(std::string host, std::uint16_t port,
                                                            std::optional<Digest> known,
                                                            const ConnectionSettings& settings);

void background_image_thread(BackgroundImageJob job);

}  // namespace tovik::networking
