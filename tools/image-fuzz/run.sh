#!/bin/sh
# Builds the image decoder fuzz target with clang's libFuzzer (apart from the main build, which
# may use another compiler) and runs it for a bounded time with a memory limit.
#
#   run.sh SOURCE_DIR WORK_DIR [SECONDS]
#
# The seed corpus is tools/image-fuzz/seeds: small valid images of each kind the decoders take
# and the crafted inputs that once broke them. Exit status 0: no crash, no leak, no allocation
# over the limit.
set -eu
src=$1
work=$2
seconds=${3:-60}
cxx=${FUZZ_CXX:-clang++}
mkdir -p "$work/corpus" "$work/found"

sources="$src/engine/image/image.cpp $src/engine/image/png_decoder.cpp $src/engine/image/jpeg_decoder.cpp
         $src/tools/image-fuzz/fuzz_target.cpp"
binary="$work/image_fuzz"
rebuild=0
[ -x "$binary" ] || rebuild=1
for f in $sources "$src"/engine/image/*.hpp; do
    [ "$f" -nt "$binary" ] && rebuild=1
done
if [ "$rebuild" = 1 ]; then
    # shellcheck disable=SC2046
    "$cxx" -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
        -I"$src" $(pkg-config --cflags spng libjpeg) $sources $(pkg-config --libs spng libjpeg) -o "$binary.tmp"
    mv "$binary.tmp" "$binary"
fi

cp "$src"/tools/image-fuzz/seeds/* "$work/corpus/"

cd "$work"
# The largest image accepted needs 256 MiB of pixels in one block and libjpeg's own buffers
# beside it; the limits leave room for that and no more.
exec "$binary" -max_total_time="$seconds" -rss_limit_mb=2048 -malloc_limit_mb=300 -max_len=16384 \
    -artifact_prefix="$work/found/" -print_final_stats=1 "$work/corpus"
