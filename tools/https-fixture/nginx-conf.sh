#!/bin/sh
# Writes an nginx configuration for a loopback HTTPS server that runs in the foreground:
#   nginx-conf.sh DIR PORT ROOT [EXTRA] > DIR/nginx.conf
# DIR holds server.pem and server.key (from make-test-ca.sh) and receives the logs; ROOT is served.
# EXTRA, when given, is a file of further directives included in the server block.
# A legal document is looked up as <path>.<lang>; an unknown one answers 404 with ROOT/missing.json.
set -eu
dir=$1 port=$2 root=$3 extra=${4:-}
mkdir -p "$dir/tmp"
cat <<CONF
daemon off;
master_process off;
worker_processes 1;
error_log $dir/error.log;
pid $dir/nginx.pid;
events { worker_connections 64; }
http {
  log_format uri '\$request_uri';
  access_log $dir/access.log uri;
  client_body_temp_path $dir/tmp;
  proxy_temp_path $dir/tmp;
  fastcgi_temp_path $dir/tmp;
  uwsgi_temp_path $dir/tmp;
  scgi_temp_path $dir/tmp;
  server {
    listen 127.0.0.1:$port ssl;
    ssl_certificate $dir/server.pem;
    ssl_certificate_key $dir/server.key;
    root $root;
    default_type application/json;
    error_page 404 /missing.json;
    location = /missing.json { internal; }
    location /v1/legal/ { try_files \$uri.\$arg_lang =404; }
    ${extra:+include $extra;}
  }
}
CONF
