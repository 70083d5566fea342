#!/bin/bash
# The game package's download + check + decryption + extraction by the launcher's code, against
# `curl -o` + `sha256sum` + `unzip` of the same archive unencrypted, both from one loopback nginx:
#   bench/games/package-chain-bench.sh [MIB [ROUNDS]]      (defaults: 1024 MiB, 3 rounds)
# Needs the release build's package_chain_run (BUILD= names another build folder):
#   cmake --preset release && ninja -C build/release package_chain_run
# The two alternate, first one then the other, for ROUNDS rounds; the medians of their wall times,
# the ratio ours/chain and our peak resident memory (of the install, and of the whole process as
# /usr/bin/time saw it) are printed. Scratch files go to a folder under TMPDIR (or /tmp), about
# six times the package size, removed at the end.
set -euo pipefail

mib=${1:-1024}
rounds=${2:-3}
src=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD:-$src/build/release}
prog=$build/package_chain_run
fixture=$src/tools/https-fixture
[ -x "$prog" ] || { echo "no $prog: build the target package_chain_run first" >&2; exit 1; }

tmp=${TMPDIR:-/tmp}
need_kib=$((mib * 1024 * 6 + 65536))
free_kib=$(df -Pk "$tmp" | awk 'NR == 2 { print $4 }')
[ "$free_kib" -ge "$need_kib" ] || { echo "$tmp has $((free_kib / 1024)) MiB free, $((need_kib / 1024)) needed" >&2; exit 1; }

scratch=$(mktemp -d "$tmp/tovik-chain-XXXXXX")
nginx_pid=
cleanup() {
  [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT

echo "making a $mib MiB package in $scratch"
"$prog" make "$scratch/made" "$mib" > "$scratch/release.env"
. "$scratch/release.env"  # sha256, signature, size
mkdir -p "$scratch/root"
mv "$scratch/made/package.zip" "$scratch/made/plain.zip" "$scratch/root/"
plain_sha256=$(sha256sum "$scratch/root/plain.zip" | cut -d' ' -f1)
echo "package $size bytes encrypted, $(stat -c %s "$scratch/root/plain.zip") bytes plain"

# nginx on a free loopback port with a throw-away authority.
mkdir -p "$scratch/nginx"
"$fixture/make-test-ca.sh" "$scratch/nginx" > /dev/null
for _ in $(seq 50); do
  port=$((20000 + RANDOM % 30000))
  (exec 3<> "/dev/tcp/127.0.0.1/$port") 2> /dev/null || break
done
"$fixture/nginx-conf.sh" "$scratch/nginx" "$port" "$scratch/root" > "$scratch/nginx/nginx.conf"
/usr/sbin/nginx -p "$scratch/nginx" -e "$scratch/nginx/error.log" -c "$scratch/nginx/nginx.conf" &
nginx_pid=$!
for _ in $(seq 200); do
  (exec 3<> "/dev/tcp/127.0.0.1/$port") 2> /dev/null && break
  sleep 0.05
done
base=https://127.0.0.1:$port
ca=$scratch/nginx/ca.pem

now() { date +%s.%N; }

ours() {
  rm -rf "$scratch/data" "$scratch/game"
  local start end
  start=$(now)
  XDG_DATA_HOME=$scratch/data /usr/bin/time -v -o "$scratch/time.txt" \
    "$prog" run "$base/package.zip" "$ca" "$sha256" "$signature" "$size" "$scratch/game" > "$scratch/ours.txt"
  end=$(now)
  echo "$start $end" | awk '{ printf "%.3f\n", $2 - $1 }' >> "$scratch/ours.times"
  grep '^install_peak_mib=' "$scratch/ours.txt" | cut -d= -f2 >> "$scratch/install.peaks"
  awk -F': ' '/Maximum resident set size/ { printf "%.1f\n", $2 / 1024 }' "$scratch/time.txt" >> "$scratch/process.peaks"
  for phase in download_s install_s; do grep "^$phase=" "$scratch/ours.txt" | cut -d= -f2 >> "$scratch/$phase"; done
  echo "  ours:  $(tr '\n' ' ' < "$scratch/ours.txt")"
}

chain() {
  rm -rf "$scratch/curl" && mkdir -p "$scratch/curl"
  local start end
  start=$(now)
  curl -sS --fail --cacert "$ca" -o "$scratch/curl/plain.zip" "$base/plain.zip"
  echo "$plain_sha256  $scratch/curl/plain.zip" | sha256sum -c --quiet
  unzip -q -o "$scratch/curl/plain.zip" -d "$scratch/curl/out"
  end=$(now)
  echo "$start $end" | awk '{ printf "%.3f\n", $2 - $1 }' >> "$scratch/chain.times"
  echo "  chain: $(tail -n 1 "$scratch/chain.times") s"
}

for round in $(seq "$rounds"); do
  echo "round $round"
  if [ $((round % 2)) -eq 1 ]; then ours; chain; else chain; ours; fi
done

median() { sort -g "$1" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
highest() { sort -g "$1" | tail -n 1; }
ours_s=$(median "$scratch/ours.times")
chain_s=$(median "$scratch/chain.times")
echo
echo "package: $mib MiB, $rounds rounds (medians)"
echo "ours (download + verify + decrypt + extract): $ours_s s" \
  "(download $(median "$scratch/download_s") s, install $(median "$scratch/install_s") s)"
echo "chain (curl -o + sha256sum + unzip):          $chain_s s"
echo "ratio ours/chain: $(awk -v a="$ours_s" -v b="$chain_s" 'BEGIN { printf "%.2f", a / b }')"
echo "peak resident memory: install $(highest "$scratch/install.peaks") MiB," \
  "whole process $(highest "$scratch/process.peaks") MiB (highest of the rounds)"
