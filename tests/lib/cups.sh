# shellcheck shell=bash
# A private CUPS server for tests, sourced by the scripts that need one. It listens on a free
# loopback port, keeps everything under its own folder, and has one raw queue whose device is a
# small backend of ours that files each job it is given. No system service is touched. Stops
# unless the server, its tools and Python are there.
#
#   cups_start DIR      start the server in DIR (made if missing); sets CUPS_SERVER, cups_pid,
#                       cups_jobs (the folder the jobs arrive in), cups_queue (the queue's name)
#                       and cups_log (the server's log, at debug level)
#   cups_stop           stop it (also on exit)
#   cups_job_count      jobs the server knows of for the queue, completed ones too

# shellcheck source=checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"
cups_pid=""
at_exit cups_stop
need cupsd lpadmin lpstat python3

cups_start() {
  local dir=$1
  # ssl: where the server makes its certificate, for clients that ask for encryption.
  mkdir -p "$dir"/{spool,cache,state,tmp,log,ssl,bin/backend,jobs}
  # shellcheck disable=SC2034 # read by the tests that source this
  cups_jobs=$dir/jobs cups_log=$dir/log/error_log
  cups_queue=paramoro_test
  local port
  port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')

  # Everything cupsd runs from its ServerBin, but the backends: ours alone.
  local entry
  for entry in /usr/lib/cups/*; do
    [ "$(basename "$entry")" = backend ] || ln -s "$entry" "$dir/bin/"
  done
  cat >"$dir/bin/backend/paramorotest" <<EOF
#!/bin/sh
# Without arguments: what this backend offers. With them: file the job (argv 6, or stdin).
if [ \$# -eq 0 ]; then
  echo 'direct paramorotest "Unknown" "Paramoro test capture"'
  exit 0
fi
out="$dir/jobs/job-\$1"
if [ \$# -ge 6 ]; then cat "\$6" >"\$out.part"; else cat >"\$out.part"; fi
mv "\$out.part" "\$out"
EOF
  # Mode 0700: cupsd runs it as root, so it can write into our private (0700) folders.
  chmod 0700 "$dir/bin/backend/paramorotest"

  cat >"$dir/cupsd.conf" <<EOF
Listen 127.0.0.1:$port
DefaultAuthType None
Browsing Off
LogLevel debug
<Location />
  Order allow,deny
  Allow all
</Location>
<Location /admin>
  Order allow,deny
  Allow all
</Location>
EOF
  cat >"$dir/cups-files.conf" <<EOF
ServerRoot $dir
RequestRoot $dir/spool
CacheDir $dir/cache
StateDir $dir/state
TempDir $dir/tmp
AccessLog $dir/log/access_log
ErrorLog $dir/log/error_log
PageLog $dir/log/page_log
ServerBin $dir/bin
DataDir /usr/share/cups
SystemGroup root
FileDevice Yes
EOF
  cupsd -f -c "$dir/cupsd.conf" -s "$dir/cups-files.conf" </dev/null >"$dir/log/cupsd.out" 2>&1 &
  cups_pid=$!
  export CUPS_SERVER=127.0.0.1:$port
  local i
  for ((i = 0; i < 100; i++)); do
    lpstat -h "$CUPS_SERVER" -r 2>/dev/null | grep -q 'is running' && break
    sleep 0.1
  done
  lpadmin -h "$CUPS_SERVER" -p "$cups_queue" -E -v paramorotest:/ || return 1
}

cups_stop() {
  reap "$cups_pid" TERM
  cups_pid=""
}

cups_job_count() {
  lpstat -h "$CUPS_SERVER" -W all -o "$cups_queue" | grep -c "^$cups_queue-"
}
