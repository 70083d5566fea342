#!/bin/sh
# Serves a folder made by make-release.sh over HTTPS on 127.0.0.1:PORT with the system's nginx,
# in the foreground until it is ended (SIGTERM or SIGINT):
#   serve.sh STATE_DIR PORT ROOT [EXTRA]
# EXTRA, when given, is a file of further nginx directives for the server block (a test paces the
# packages with it). STATE_DIR receives the nginx configuration and logs; its server.pem and server.key are the
# certificate served, made there by tools/https-fixture/make-test-ca.sh (with ca.pem, the
# authority to trust) when they are missing.
set -eu
[ $# -eq 3 ] || [ $# -eq 4 ] || { sed -n '4p' "$0" >&2; exit 2; }
state=$1 port=$2 root=$3 extra=${4:-}
fixture=$(cd "$(dirname "$0")/../https-fixture" && pwd)
mkdir -p "$state"
state=$(cd "$state" && pwd)
root=$(cd "$root" && pwd)
if [ ! -f "$state/server.pem" ] || [ ! -f "$state/server.key" ]; then
  "$fixture/make-test-ca.sh" "$state"
fi
"$fixture/nginx-conf.sh" "$state" "$port" "$root" "$extra" > "$state/nginx.conf"
exec "${NGINX:-/usr/sbin/nginx}" -p "$state" -e "$state/error.log" -c "$state/nginx.conf"
