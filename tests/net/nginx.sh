# Sourced by the scripts that need a web server: start_nginx DIR PORT
# [DIRECTIVES] starts nginx in the foreground (no master, one worker) with a
# configuration written into DIR, serving DIR/root on 127.0.0.1:PORT only,
# its logs and temporary files in DIR, bounded to 10 minutes. DIRECTIVES go
# into the http block (e.g. "access_log DIR/access.log;" or "sendfile on;").
# The process id is left in $nginx_pid; the caller stops it.
start_nginx() {
  local dir=$1 port=$2 directives=${3:-access_log off;}
  mkdir -p "$dir/root" "$dir/nginx-temp"
  cat >"$dir/nginx.conf" <<CONF
daemon off;
master_process off;
worker_processes 1;
pid $dir/nginx.pid;
error_log $dir/nginx-error.log;
events { worker_connections 64; }
http {
  $directives
  client_body_temp_path $dir/nginx-temp/body;
  proxy_temp_path $dir/nginx-temp/proxy;
  fastcgi_temp_path $dir/nginx-temp/fastcgi;
  uwsgi_temp_path $dir/nginx-temp/uwsgi;
  scgi_temp_path $dir/nginx-temp/scgi;
  default_type application/octet-stream;
  server {
    listen 127.0.0.1:$port;
    root $dir/root;
  }
}
CONF
  timeout -k 5 600 nginx -p "$dir" -e "$dir/nginx-error.log" -c "$dir/nginx.conf" </dev/null >/dev/null 2>&1 &
  nginx_pid=$!
}
