# The private audio session of with-pipewire: start, stop and restart the
# server, WirePlumber and pipewire-pulse inside $PELORIN_TEST_PIPEWIRE_DIR.
pw_here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

pw_setup_env() {
  local dir=$PELORIN_TEST_PIPEWIRE_DIR
  mkdir -p "$dir/run" "$dir/config/pipewire/pipewire.conf.d" "$dir/state" "$dir/data"
  chmod 700 "$dir/run"
  cp "$pw_here/test-machine.conf" "$dir/config/pipewire/pipewire.conf.d/"
  export XDG_RUNTIME_DIR="$dir/run"
  export PIPEWIRE_RUNTIME_DIR="$dir/run"
  export XDG_CONFIG_HOME="$dir/config"
  export XDG_STATE_HOME="$dir/state"
  unset PIPEWIRE_REMOTE PULSE_SERVER
}

pw_wait_for_nodes() {
  local deadline=$((SECONDS + 20))
  while [ $SECONDS -lt $deadline ]; do
    # Whole outputs first: grep -q would cut the pipe, and pipefail fail it.
    # Ready: the devices are there, the session manager chose the
    # defaults, and its policy links streams (the microphone's loopback).
    local objects defaults links
    objects=$(pw-dump 2>/dev/null || true)
    defaults=$(pw-metadata -n default 0 2>/dev/null || true)
    links=$(pw-link -l 2>/dev/null || true)
    if [[ $objects == *'"mic_builtin"'* && $defaults == *default.audio.sink* && $links == *mic_feed_capture:input* ]]; then
      return 0
    fi
    sleep 0.1
  done
  echo "with-pipewire: the private audio server did not come up" >&2
  tail -n 20 "$PELORIN_TEST_PIPEWIRE_DIR"/*.log >&2 2>/dev/null || true
  ps -o pid,stat,wchan:20,cmd -p "$(cat "$PELORIN_TEST_PIPEWIRE_DIR"/wireplumber.pid)" >&2 || true
  pw-dump 2>&1 | grep -E '"node.name"|media.class' | head -20 >&2 || true
  return 1
}

# Each process's id is kept in the scratch folder, so that another process
# (a test that restarts the server) can stop it.
pw_spawn() {
  local name=$1
  shift
  setsid "$@" >>"$PELORIN_TEST_PIPEWIRE_DIR/$name.log" 2>&1 </dev/null &
  echo $! >"$PELORIN_TEST_PIPEWIRE_DIR/$name.pid"
}

pw_start_server() {
  pw_spawn pipewire pipewire
  local deadline=$((SECONDS + 10))
  until [ -S "$XDG_RUNTIME_DIR/pipewire-0" ]; do
    [ $SECONDS -lt $deadline ] || { echo "with-pipewire: pipewire did not start" >&2; return 1; }
    sleep 0.05
  done
  pw_spawn wireplumber wireplumber
  pw_spawn pulse pipewire-pulse
  pw_wait_for_nodes
}

pw_start() {
  pw_setup_env
  pw_start_server
}

# Stops the three with `signal` and waits (at most 5 s) until they are gone.
pw_kill() {
  local signal=$1 name pid deadline
  for name in pulse wireplumber pipewire; do
    pid=$(cat "$PELORIN_TEST_PIPEWIRE_DIR/$name.pid" 2>/dev/null) || continue
    kill "-$signal" "$pid" 2>/dev/null || true
    deadline=$((SECONDS + 5))
    while kill -0 "$pid" 2>/dev/null && [ $SECONDS -lt $deadline ]; do sleep 0.05; done
    rm -f "$PELORIN_TEST_PIPEWIRE_DIR/$name.pid"
  done
}

pw_stop() { pw_kill TERM; }

# Kills the server hard (as a crash would) and starts it again.
pw_restart() {
  pw_kill KILL
  rm -f "$XDG_RUNTIME_DIR/pipewire-0" "$XDG_RUNTIME_DIR/pipewire-0.lock" "$XDG_RUNTIME_DIR/pulse/pid"
  pw_start_server
}
