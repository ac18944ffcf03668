# shellcheck shell=bash
# Sourced (bash): a sound server of the caller's own, for a run that must
# really play (position, signal path) into silence.
#
#   start_private_sound_server RUNTIME   pipewire, its session manager and its
#       PulseAudio server in the folder RUNTIME (made afresh; a socket's path
#       has a limit of about 100 bytes, so keep it short), with a null sink as
#       the default output. It has a session bus of its own and looks for no
#       sound card or Bluetooth device, so it never takes a desktop's devices.
#       Exports PULSE_RUNTIME_PATH; sets sound_server_bus (that bus's address).
#       Returns non-zero when a part does not start (RUNTIME/sound-server.log).
#   stop_private_sound_server            stops what the start started.

sound_server_pids=()
sound_server_bus=""

# Waits for a path that a program makes; fails when the program ends first.
sound_server_wait_for_file() {  # path, pid of the program that makes it
  for _ in $(seq 100); do
    [[ -e "$1" ]] && return 0
    kill -0 "$2" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

start_private_sound_server() {
  local runtime=$1 pid
  rm -rf "$runtime"
  mkdir -p "$runtime/config/wireplumber/main.lua.d" "$runtime/config/wireplumber/bluetooth.lua.d"
  chmod 700 "$runtime"
  echo 'alsa_monitor.enabled = false' > "$runtime/config/wireplumber/main.lua.d/90-vesk.lua"
  echo 'bluez_monitor.enabled = false' > "$runtime/config/wireplumber/bluetooth.lua.d/90-vesk.lua"
  command -v dbus-daemon >/dev/null || return 1
  { read -r sound_server_bus && read -r pid; } \
    < <(dbus-daemon --session --fork --print-address=1 --print-pid=1) || return 1
  sound_server_pids+=("$pid")
  local log="$runtime/sound-server.log"
  local -a env_vars=(XDG_RUNTIME_DIR="$runtime" HOME="$runtime" XDG_STATE_HOME="$runtime/state"
                     XDG_CONFIG_HOME="$runtime/config" DBUS_SESSION_BUS_ADDRESS="$sound_server_bus")
  env "${env_vars[@]}" pipewire >>"$log" 2>&1 &
  sound_server_pids+=($!)
  sound_server_wait_for_file "$runtime/pipewire-0" "$!" || return 1
  env "${env_vars[@]}" wireplumber >>"$log" 2>&1 &
  sound_server_pids+=($!)
  env "${env_vars[@]}" pipewire-pulse >>"$log" 2>&1 &
  sound_server_pids+=($!)
  sound_server_wait_for_file "$runtime/pulse/native" "$!" || return 1
  export PULSE_RUNTIME_PATH="$runtime/pulse"
  # Its description is what the settings' signal path shows (no spaces: the module splits on them).
  # The session manager may still be starting: the default sink is set once it answers.
  pactl load-module module-null-sink sink_name=vesk-silent-output \
    sink_properties=device.description=静音输出（本次运行的空输出，没有声卡） >/dev/null || return 1
  for _ in $(seq 50); do
    pactl set-default-sink vesk-silent-output 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

stop_private_sound_server() {
  local pid
  for pid in "${sound_server_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${sound_server_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  sound_server_pids=()
}
