// Encoding and decoding cost of typical frames: the handshake, the sign-in answer, a 64 KiB
// background chunk, and the largest room and match messages.
#include <benchmark/benchmark.h>

#include <random>

#include "protocol/messages.hpp"

namespace {

using namespace protocol;

ClientMessage hello() { return client::Hello{PROTOCOL_VERSION, client_id()}; }

// The two secrets have fixed lengths, 180 and 43 characters, so the size of the message does not
// vary between runs.
ServerMessage auth_ok() {
    return server::AuthOk{123456,
                          "player_one",
                          PlayerStatus::Vip,
                          SecretString(std::string(180, 'a')),
                          SecretString(std::string(43, 'r')),
                          3600};
}

// The second of sixteen chunks: 1 MiB in pieces of 64 KiB makes 16, and offset 65536 is where the
// second begins. The digest comes from the random generator and is not the hash of the data.
ServerMessage background_chunk() {
    server::LauncherBackgroundChunk chunk{};
    std::mt19937 rng(1);
    for (auto& b : chunk.sha256) b = static_cast<std::uint8_t>(rng());
    chunk.total_len = 1 << 20;
    chunk.offset = 1 << 16;
    chunk.data.resize(64 * 1024);
    for (auto& b : chunk.data) b = static_cast<std::uint8_t>(rng());  // image data does not pack
    return chunk;
}

// The figures agree with each other: 250 rooms at 30 a page need 9 pages, the last holding 10.
ServerMessage room_list() {
    server::RoomList list{};
    list.page = 1;
    list.page_count = 9;
    list.total = 250;
    for (int i = 0; i < 30; ++i) {
        RoomSummary room{};
        room.number = static_cast<std::uint16_t>(100 + i);
        room.title = "Room number " + std::to_string(i) + " — all welcome";
        // Cycles through 0 to 7, so no room is full at a capacity of 8.
        room.players = static_cast<std::uint8_t>(i % 8);
        room.capacity = 8;
        room.locked = i % 3 == 0;
        room.team_size = 4;
        list.rooms.push_back(room);
    }
    return list;
}

// Player x runs from -300 to 400 in steps of 100 and crater y from 0 down to -39, so coordinates
// of both signs are encoded.
ServerMessage match_started() {
    server::MatchStarted m{};
    m.map_id = 3;
    m.turn_s = 20;
    for (int i = 0; i < 8; ++i) {
        MatchPlayer p{};
        p.id_public = 1000u + static_cast<std::uint32_t>(i);
        p.nickname = "player_" + std::to_string(i);
        p.clan = "Clan";
        p.x = 100 * i - 300;
        p.y = -40;
        p.hp = p.hp_max = 1200;
        m.players.push_back(p);
    }
    for (int i = 0; i < 40; ++i) m.craters.push_back(MatchCrater{i * 10, -i, 30, 0});
    return m;
}

// The message is built once, outside the timed loop, so the figure covers encoding together with
// the making and release of each output buffer.
template <class Make>
void encode_server(benchmark::State& state, Make make) {
    const ServerMessage msg = make();
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto out = encode_server_message(msg);
        // The size from the last pass stands for all of them in the byte rate below.
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

// Encodes once up front and times only the decoding. The decoded message is destroyed inside the
// loop, so releasing what it holds is part of the time.
template <class Make>
void decode_server(benchmark::State& state, Make make) {
    const auto payload = encode_server_message(make());
    for (auto _ : state) {
        auto msg = decode_server_message(payload);
        benchmark::DoNotOptimize(msg);
    }
    state.SetItemsProcessed(state.iterations());
    // Counts encoded bytes, as encode_server() does, so the two rates for one message can be
    // compared.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * payload.size()));
}

// Client messages have their own encode and decode functions, so the hello pair is written out
// instead of going through the templates above.
void BM_encode_hello(benchmark::State& state) {
    const ClientMessage msg = hello();
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto out = encode_client_message(msg);
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_decode_hello(benchmark::State& state) {
    const auto payload = encode_client_message(hello());
    // Only a view: payload owns the bytes and outlives the loop.
    const std::span<const std::uint8_t> view(payload.data(), payload.size());
    for (auto _ : state) {
        auto msg = decode_client_message(view);
        benchmark::DoNotOptimize(msg);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * payload.size()));
}

BENCHMARK(BM_encode_hello);
BENCHMARK(BM_decode_hello);
// The second argument is only the label, reported as encode_server/auth_ok; the third is the
// function passed as make. Each server message is registered in both directions.
BENCHMARK_CAPTURE(encode_server, auth_ok, auth_ok);
BENCHMARK_CAPTURE(decode_server, auth_ok, auth_ok);
BENCHMARK_CAPTURE(encode_server, background_chunk_64k, background_chunk);
BENCHMARK_CAPTURE(decode_server, background_chunk_64k, background_chunk);
BENCHMARK_CAPTURE(encode_server, room_list_30_rooms, room_list);
BENCHMARK_CAPTURE(decode_server, room_list_30_rooms, room_list);
BENCHMARK_CAPTURE(encode_server, match_started_8_players, match_started);
BENCHMARK_CAPTURE(decode_server, match_started_8_players, match_started);

}  // namespace
