#!/bin/sh
# Builds the protocol decoder fuzz target with clang's libFuzzer (apart from the main build, which
# may use another compiler) and runs it for a bounded time with a memory limit.
#
#   run.sh SOURCE_DIR WORK_DIR [SECONDS]
#
# The seed corpus is every payload of tests/protocol/vectors. Exit status 0: no crash, no leak,
# no allocation over the limit.
set -eu
src=$1
work=$2
seconds=${3:-60}
cxx=${FUZZ_CXX:-clang++}
# The generated headers of the main build (the version of the program); ctest names their folder.
generated=${FUZZ_GENERATED:?FUZZ_GENERATED must name the generated headers of the build}
mkdir -p "$work/corpus" "$work/found" "$work/generated/protocol"

python3 "$src/protocol/generate.py" "$work/generated/protocol/messages.hpp" "$src"/protocol/schema/*.schema

sources="$src/protocol/wire.cpp $src/protocol/format.cpp $src/protocol/messages.cpp $work/generated/protocol/messages_*.cpp $src/tools/protocol-fuzz/fuzz_target.cpp"
binary="$work/protocol_fuzz"
rebuild=0
[ -x "$binary" ] || rebuild=1
for f in $sources "$work/generated/protocol/"*.hpp "$src"/protocol/*.hpp "$src"/base/*.hpp; do
    [ "$f" -nt "$binary" ] && rebuild=1
done
if [ "$rebuild" = 1 ]; then
    # Four compilers side by side (the message families are large, and each takes up to 2 GB).
    mkdir -p "$work/objects"
    rm -f "$work/objects/"*.o
    export cxx src work generated
    printf '%s\n' $sources | xargs -P "${FUZZ_JOBS:-4}" -I{} sh -c \
        '"$cxx" -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
            -I"$src" -I"$work/generated" -I"$generated" -c "$1" -o "$work/objects/$(basename "$1" .cpp).o"' sh {}
    "$cxx" -fsanitize=fuzzer,address,undefined "$work/objects/"*.o -o "$binary.tmp"
    mv "$binary.tmp" "$binary"
fi

python3 - "$src/tests/protocol/vectors" "$work/corpus" <<'PY'
import os, sys, glob
src, out = sys.argv[1], sys.argv[2]
n = 0
for path in sorted(glob.glob(os.path.join(src, "*.txt"))):
    payload = None
    for line in open(path, encoding="utf-8"):
        t = line.strip()
        if t.startswith("case "):
            payload = bytearray()
        elif t.startswith("hex ") and payload is not None:
            payload += bytes.fromhex(t[4:].split("#")[0])
        elif t == "end" and payload is not None:
            with open(os.path.join(out, f"seed{n:04d}"), "wb") as f:
                f.write(payload)
            n += 1
            payload = None
PY

cd "$work"
exec "$binary" -max_total_time="$seconds" -rss_limit_mb=512 -malloc_limit_mb=256 -max_len=4096 \
    -artifact_prefix="$work/found/" -print_final_stats=1 "$work/corpus"
