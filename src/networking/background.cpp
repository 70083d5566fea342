/*
 * Shows the cached background picture at once, then asks the server whether it is current and
 * fetches a newer one in chunks. background_image_thread runs the check on its own io_context and
 * reports through the job's sender; download_background_image makes the attempts, and exchange
 * speaks the protocol on one connection. The partial picture belongs to the loop over the
 * attempts, so a broken connection resumes where the last one stopped. A picture is handed on and
 * cached only after its SHA-256 matched the digest sent with its chunks.
 */
#include "networking/background.hpp"

#include <openssl/evp.h>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>

#include <fmt/format.h>
#include <system_error>

#include "engine/log/log.hpp"
#include "networking/frames.hpp"
#include "networking/watchdog.hpp"
#include "platform/path_text.hpp"
#include "platform/safe_files.hpp"

namespace tovik::networking {
namespace {

namespace server = protocol::server;
using Failure = std::string;
using AttemptResult = base::Result<BackgroundOutcome, Failure>;

// The bytes received so far, without gaps from the start, so the buffer's size is also the next
// offset to request. The digest and total length are those the chunks announced, not yet checked
// against the bytes.
struct PartialImage {
    std::vector<std::uint8_t> buffer;
    Digest sha256{};
    std::uint32_t total_len = 0;
};

Digest digest_of(const std::vector<std::uint8_t>& bytes) {
    Digest d{};
    unsigned int len = 0;
    EVP_Digest(bytes.data(), bytes.size(), d.data(), &len, EVP_sha256(), nullptr);
    return d;
}

std::string unexpected_text(const protocol::ServerMessage& m) {
    return "resposta inesperada: " + protocol::format_server_message(m);
}

// One attempt on a freshly established connection; the partial picture outlives it.
asio::awaitable<AttemptResult> exchange(ServerStream& stream, std::optional<PartialImage>& partial,
                                        const std::optional<Digest>& known) {
    const protocol::ClientMessage hello{
        protocol::client::Hello{protocol::PROTOCOL_VERSION, protocol::client_id()}};
    auto w = co_await write_frame(stream, hello);
    if (!w) co_return base::unexpected(connection_error_text(w.error()));
    auto answer = co_await exchange_frame(stream);
    if (!answer) co_return base::unexpected(connection_error_text(answer.error()));
    {
        auto& m = *answer;
        // A rejection is told apart from other unexpected answers so that its reason reaches the
        // error text.
        if (auto* r = std::get_if<server::Rejected>(&m))
            co_return base::unexpected(connection_error_text(rejection_message(r->reason)));
        if (!std::holds_alternative<server::HelloAck>(m)) co_return base::unexpected(unexpected_text(m));
    }
    // Each round requests one window of chunks. The limit ends an exchange in which small chunks
    // would otherwise keep it asking.
    for (int requests = 0;; ++requests) {
        if (requests >= BACKGROUND_MAX_REQUESTS)
            co_return base::unexpected(Failure("too many requests for a single image"));
        protocol::client::LauncherBackgroundRequest request;
        // A resumed download names the picture it has begun by its digest; only a fresh one sends
        // the digest of the cached picture, which lets the server answer that nothing changed.
        request.offset = partial ? static_cast<std::uint32_t>(partial->buffer.size()) : 0;
        request.known_sha256 = partial ? std::optional<Digest>(partial->sha256) : known;
        const protocol::ClientMessage message{request};
        w = co_await write_frame(stream, message);
        if (!w) co_return base::unexpected(connection_error_text(w.error()));
        std::uint32_t expected = BACKGROUND_WINDOW, received = 0;
        bool first = true;
        while (received < expected) {
            auto reply = co_await exchange_frame(stream);
            if (!reply) co_return base::unexpected(connection_error_text(reply.error()));
            auto& m = *reply;
            if (std::holds_alternative<server::LauncherBackgroundUnavailable>(m)) co_return background::Unavailable{};
            if (std::holds_alternative<server::LauncherBackgroundNotModified>(m)) co_return background::NotModified{};
            auto* chunk = std::get_if<server::LauncherBackgroundChunk>(&m);
            if (!chunk) co_return base::unexpected(unexpected_text(m));
            // Checked before the length is used below, so the announced size cannot make the
            // reserve exceed BACKGROUND_MAX_IMAGE_BYTES.
            if (chunk->total_len == 0 || chunk->total_len > BACKGROUND_MAX_IMAGE_BYTES ||
                chunk->data.size() > BACKGROUND_CHUNK_SIZE)
                co_return base::unexpected(
                    fmt::format("invalid chunk ({} of {} bytes)", chunk->data.size(), chunk->total_len));
            // Chunks of two pictures must never mix: another digest or length discards what was
            // gathered, and offset 0 starts over as well.
            if (chunk->offset == 0 || !partial || partial->sha256 != chunk->sha256 ||
                partial->total_len != chunk->total_len) {
                partial.emplace();
                partial->buffer.reserve(chunk->total_len);
                partial->sha256 = chunk->sha256;
                partial->total_len = chunk->total_len;
            }
            const std::uint64_t have = partial->buffer.size();
            // Only the chunk that continues the buffer exactly is taken; gaps, repeats and empty
            // chunks end the attempt. The sum is made in 64 bits so that a large offset cannot
            // wrap past the check.
            if (chunk->offset != have || chunk->data.empty() ||
                static_cast<std::uint64_t>(chunk->offset) + chunk->data.size() > chunk->total_len)
                co_return base::unexpected(
                    fmt::format("out-of-order chunk (offset {}, expected {})", chunk->offset, have));
            if (first) {
                // Rounds up to whole chunks: with a chunk size of 4, for example, 10 bytes from
                // offset 0 give (10 + 3) / 4 = 3. The loop then does not wait for a full window
                // when the picture ends sooner. The subtraction cannot wrap, as the offset was
                // checked to lie below the total.
                const std::uint32_t missing =
                    (chunk->total_len - chunk->offset + BACKGROUND_CHUNK_SIZE - 1) / BACKGROUND_CHUNK_SIZE;
                expected = std::min(BACKGROUND_WINDOW, missing);
                first = false;
            }
            partial->buffer.insert(partial->buffer.end(), chunk->data.begin(), chunk->data.end());
            ++received;
            if (partial->buffer.size() == partial->total_len) {
                // The partial picture is given up before the digest is compared, so after a
                // mismatch the next attempt starts from offset 0 instead of resuming damaged
                // bytes.
                PartialImage done = std::move(*partial);
                partial.reset();
                if (digest_of(done.buffer) != done.sha256)
                    co_return base::unexpected(Failure("background SHA-256 mismatch"));
                co_return background::Downloaded{std::move(done.buffer)};
            }
        }
    }
}

// Writes a new file beside the cache, then renames it onto the cache: a link or a second name of
// another file planted at the cache's name is replaced, never written through.
[[nodiscard]] base::Result<void, std::string> store(const std::filesystem::path& cache_file,
                                                    const std::vector<std::uint8_t>& bytes) {
    if (auto made = platform::create_own_folder(cache_file.parent_path()); !made)
        return base::unexpected(made.error().message);
    // A view with an explicit length, so zero bytes within the picture do not cut it short.
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (auto written = platform::replace_own_file(cache_file, text); !written)
        return base::unexpected("cannot write " + platform::path_text(cache_file.filename()) + ": " +
                                written.error().message);
    return {};
}

}  // namespace

// The settings are held by reference across every suspension, so the caller must keep them alive
// until the coroutine has ended. A failed connection uses up an attempt like a broken exchange,
// and the last failure is the one returned.
asio::awaitable<BackgroundResult> download_background_image(std::string host, std::uint16_t port,
                                                            std::optional<Digest> known,
                                                            const ConnectionSettings& settings) {
    std::optional<PartialImage> partial;
    std::string last_failure;
    for (int attempt = 0; attempt < BACKGROUND_ATTEMPTS; ++attempt) {
        auto connected = co_await connect_tls(host, port, settings);
        if (!connected) {
            last_failure = connection_error_text(connected.error());
            continue;
        }
        auto& stream = *connected;
        AttemptResult result = base::unexpected(Failure{});
        {
            // The time limit covers the whole exchange of one attempt, not each read. Aborting the
            // stream makes the pending read or write fail, which brings exchange back with an
            // error.
            Watchdog watchdog(stream.executor(), settings.timings.background_exchange, [&] { stream.abort(); });
            result = co_await exchange(stream, partial, known);
            // The abort's own error would hide the cause, so it is replaced; a result that was
            // already complete is kept even if the time ran out.
            if (watchdog.fired() && !result) result = base::unexpected(Failure("connection timed out"));
        }
        co_await stream.close(settings.timings.close);
        if (result) co_return *std::move(result);
        last_failure = result.error();
        engine::log::debug("Ulmora: background download interrupted: {}", last_failure);
    }
    co_return base::unexpected(last_failure);
}

namespace {

// The cached picture, read no further than the cap; empty when absent, unreadable or over it (a
// FIFO or a link at its name included, never waited on or followed).
std::vector<std::uint8_t> read_cache(const std::filesystem::path& file) {
    auto text = platform::read_own_file(file, BACKGROUND_MAX_CACHE_BYTES);
    if (!text) return {};
    return std::vector<std::uint8_t>(text->begin(), text->end());
}

}  // namespace

// Reports the cached picture first, so it can be shown before any network wait. Without a host or
// a wish to check, that is the only message, and with an empty cache there is none.
void background_image_thread(BackgroundImageJob job) {
    std::vector<std::uint8_t> cached = read_cache(job.cache_file);
    if (!cached.empty()) job.sender.send(background::ImageData{cached});
    if (!job.host || !job.check_server) return;
    if (job.game_id != "ulmora") {
        job.sender.send(background::NotChecked{
            fmt::format("{}: no server serves the background ({}:{})", job.game_id, *job.host, job.port)});
        return;
    }
    std::optional<Digest> known;
    // An absent or unreadable cache leaves the digest out, so the server is not told of a picture
    // that is not there.
    if (!cached.empty()) known = digest_of(cached);
    std::optional<BackgroundResult> result;
    try {
        asio::io_context io(1);
        asio::co_spawn(io, download_background_image(*job.host, job.port, known, job.settings),
                       [&](std::exception_ptr, BackgroundResult r) { result = std::move(r); });
        // Blocks this thread until the coroutine is done, which keeps the job's settings and the
        // captured result alive for as long as they are used.
        io.run();
    } catch (const std::exception& e) {
        job.sender.send(background::NotChecked{fmt::format("asynchronous runtime: {}", e.what())});
        return;
    }
    if (!result) return;
    if (!*result) {
        job.sender.send(background::NotChecked{fmt::format("{}: {}", job.game_id, result->error())});
        return;
    }
    auto& outcome = **result;
    if (std::holds_alternative<background::NotModified>(outcome)) {
        job.sender.send(background::Checked{});
    } else if (std::holds_alternative<background::Unavailable>(outcome)) {
        job.sender.send(background::NotChecked{fmt::format("{} server has no background image", job.game_id)});
    } else {
        auto& bytes = std::get<background::Downloaded>(outcome).bytes;
        // Stored before the bytes are moved into the message. A failed write costs only the cache:
        // the picture is still sent and the check still counts as done.
        if (auto stored = store(job.cache_file, bytes); !stored)
            engine::log::warn("Failed to cache {} background: {}", job.game_id, stored.error());
        job.sender.send(background::ImageData{std::move(bytes)});
        job.sender.send(background::Checked{});
    }
}

}  // namespace tovik::networking
