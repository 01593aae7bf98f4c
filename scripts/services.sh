# Sourced by scripts/test and scripts/run: starts an X server (Xvfb) and a PulseAudio server
# with a null sink when none is reachable, and stops only what it started.
# Everything it starts lives in QUILLON_RUNTIME (a fresh temporary folder).

quillon_services_start() {
  QUILLON_RUNTIME=$(mktemp -d /tmp/quillon-run.XXXXXX)
  export QUILLON_RUNTIME
  QUILLON_STARTED_PIDS=()

  if [ -z "${DISPLAY:-}" ] || ! xdpyinfo >/dev/null 2>&1; then
    local n
    for n in $(seq 91 140); do
      [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ] || break
    done
    Xvfb ":$n" -screen 0 1600x1000x24 -nolisten tcp >"$QUILLON_RUNTIME/xvfb.log" 2>&1 &
    QUILLON_STARTED_PIDS+=($!)
    export DISPLAY=":$n"
    for _ in $(seq 1 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  fi

  if ! pactl info >/dev/null 2>&1; then
    export XDG_RUNTIME_DIR="$QUILLON_RUNTIME/xdg"
    mkdir -p "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
    export PULSE_RUNTIME_PATH="$XDG_RUNTIME_DIR/pulse"
    pulseaudio --daemonize=true --exit-idle-time=-1 -n \
      --load="module-null-sink sink_name=null" --load=module-native-protocol-unix \
      >"$QUILLON_RUNTIME/pulse.log" 2>&1 || true
    for _ in $(seq 1 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
    QUILLON_STARTED_PULSE=1
  fi
}

quillon_services_stop() {
  if [ -n "${QUILLON_STARTED_PULSE:-}" ]; then
    pulseaudio --kill >/dev/null 2>&1 || true
  fi
  local pid
  for pid in "${QUILLON_STARTED_PIDS[@]:-}"; do
    [ -n "$pid" ] && kill "$pid" >/dev/null 2>&1 || true
  done
  [ -n "${QUILLON_RUNTIME:-}" ] && rm -rf "$QUILLON_RUNTIME"
}
