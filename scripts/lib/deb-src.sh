# Sourced by the scripts that fetch Debian source packages (sudo_cmd: the command prefix that
# runs as root, empty when already root; the messages name the calling script).
# apt-get source needs deb-src entries; they mirror the binary entries already configured.
ensure_deb_src() {
  if grep -rqsE '^\s*(deb-src|Types:.*deb-src)' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    return
  fi
  echo "$(basename "$0"): adding deb-src entries"
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    sed -E 's/^Types:.*$/Types: deb-src/' "$f" |
      "${sudo_cmd[@]}" tee "/etc/apt/sources.list.d/deb-src-$(basename "$f")" >/dev/null
  done
  if [ -f /etc/apt/sources.list ] && grep -qE '^\s*deb\s' /etc/apt/sources.list; then
    grep -E '^\s*deb\s' /etc/apt/sources.list | sed -E 's/^\s*deb\s/deb-src /' |
      "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/deb-src.list >/dev/null
  fi
  "${sudo_cmd[@]}" apt-get update -qq
}
