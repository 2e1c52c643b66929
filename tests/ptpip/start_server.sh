# start_server.sh, sourced: start_server LOG COMMAND... starts the responder (camsim-server,
# natively or under Wine) with --listen 127.0.0.1:0, its output in LOG, and waits for the
# port it prints. Sets `pid` and `port`; returns non-zero, with the output printed, when
# it does not start. The caller stops it by its PID.
start_server() {
  local log=$1
  shift
  "$@" --listen 127.0.0.1:0 >"$log" 2>&1 &
  pid=$!
  port=
  for _ in $(seq 300); do  # a first Wine start takes a few seconds
    port=$(grep -oE 'listening on .*(port |:)[0-9]+' "$log" | grep -oE '[0-9]+$' || true)
    [[ -n $port ]] && return 0
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  cat "$log"
  echo "the responder did not start"
  return 1
}
