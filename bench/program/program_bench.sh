#!/usr/bin/env bash
# What the running program costs: it starts the real program on a private X server (Xvfb) with a
# private sound server and, for each case, reports the frames the window drew per second,
# the program's CPU in % of one core and its resident memory over a measured stretch.
#
#   bench/program/program_bench.sh [--program PATH] [--seconds N] [--warmup N] [--cases LIST] [--wm]
#                                  [--server pulseaudio|pipewire] [--threads]
#
# The sound server is a private PulseAudio (the default) or, with --server pipewire, a private
# PipeWire as most desktops run it: a session bus of its own, the PipeWire daemon, its session
# manager (WirePlumber) and its PulseAudio service, all in a runtime folder of their own; the
# program reaches either through the PulseAudio socket. PipeWire's service has no sine source:
# there "tone" plays a 1 kHz sine into a second null sink and takes that sink's monitor, so the
# tone arrives at the record stream's pace, as music does. PulseAudio's sine source hands its
# audio over in bursts about twice a second: there the spectrum of "tone" moves twice a second
# and the program draws far less than for a tone that a player plays.
#
# The measured stretch starts --warmup seconds (3 by default) after the window has its size.
# Cases (comma-separated, all by default): pink-1100, tone-1100, silent-1100, noio-1100,
# click-1100, pink-2600, tone-2600, silent-2600, noio-2600, click-2600. "pink" plays stereo pink noise into a null sink
# whose monitor is the input, "tone" takes a 1 kHz sine source, "silent" takes the same monitor
# with nothing playing into it (a live input, all silence), "noio" runs with --no-io. The
# window is 1100x640 or 2600x1600 (the view; the menu bar comes on top). The program must know --frame-stats.
# "click" plays the pink noise too and, instead of the measured stretch, clicks the + MODULE tab
# 20 times (0.7 s apart) with click_latency (built with the benchmarks): the time from each
# press to the first picture of the window where the add menu is open or closed again, each
# click's figure in order (closing and opening in turn) and then the median and the largest.
# Everything it starts (X server, sound server, player, program) it ends by pid. A benchmark,
# never a test: the figures depend on the machine and on whatever else runs on it.
# The X server runs without a window manager, and GTK then asks it at the end of every frame
# whether one has come: a round trip, so the program's main thread waits there until the server
# has taken in the frame's picture (about 10 ms a frame at 2600x1600 on a busy machine), a wait
# it does not have on a desktop. --wm puts up what a window manager shows of itself (its check
# window on the root) and nothing more, so that this wait goes.
# --threads adds a line for each of the program's threads that ran in the measured stretch: its
# CPU in % of one core (the kernel's count of its time on a processor, to the nanosecond) and how
# often it was switched in, per second (its wakes).
set -euo pipefail

here="$(cd "$(dirname "$0")/../.." && pwd)"
program="$here/build/host/quelmora"
seconds=15
warmup=3
cases="pink-1100,tone-1100,silent-1100,noio-1100,click-1100,pink-2600,tone-2600,silent-2600,noio-2600,click-2600"
wm=0
server=pulseaudio
threads=0
while [ $# -gt 0 ]; do
  case "$1" in
    --program) program="$2"; shift 2 ;;
    --seconds) seconds="$2"; shift 2 ;;
    --warmup) warmup="$2"; shift 2 ;;
    --cases) cases="$2"; shift 2 ;;
    --wm) wm=1; shift ;;
    --server) server="$2"; shift 2 ;;
    --threads) threads=1; shift ;;
    -h|--help) sed -n '2,38p' "$0"; exit 0 ;;
    *) echo "program_bench: unknown option $1" >&2; exit 2 ;;
  esac
done
[ -x "$program" ] || { echo "program_bench: no program at $program" >&2; exit 1; }
case "$server" in
  pulseaudio|pipewire) ;;
  *) echo "program_bench: --server is pulseaudio or pipewire" >&2; exit 2 ;;
esac

work="$(mktemp -d /tmp/quelmora-bench-XXXXXX)"
pids=()
cleanup() {
  for pid in "${pids[@]:-}"; do
    [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  done
  sleep 0.3
  for pid in "${pids[@]:-}"; do
    [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

# Stereo pink noise (Paul Kellet's filter over white noise), 16-bit at 48 kHz, about -18 dBFS RMS.
make_pink() {
  python3 - "$1" "$2" <<'EOF'
import array, random, sys
seconds = float(sys.argv[2])
rate = 48000
rng = random.Random(12345)
out = array.array('h')
state = [[0.0] * 7 for _ in range(2)]
for _ in range(int(seconds * rate)):
    for c in range(2):
        b = state[c]
        w = rng.uniform(-1, 1)
        b[0] = 0.99886 * b[0] + w * 0.0555179
        b[1] = 0.99332 * b[1] + w * 0.0750759
        b[2] = 0.96900 * b[2] + w * 0.1538520
        b[3] = 0.86650 * b[3] + w * 0.3104856
        b[4] = 0.55000 * b[4] + w * 0.5329522
        b[5] = -0.7616 * b[5] - w * 0.0168980
        v = b[0] + b[1] + b[2] + b[3] + b[4] + b[5] + b[6] + w * 0.5362
        b[6] = w * 0.115926
        out.append(max(-32767, min(32767, int(v * 0.05 * 32767))))
with open(sys.argv[1], 'wb') as f:
    out.tofile(f)
EOF
}

# The X server: a display number it picks itself.
Xvfb -displayfd 3 -screen 0 2700x1800x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
display=":$(head -n1 "$work/display")"

# The stand-in window manager (--wm): a window of its own named on the root as the manager's
# check window, with the list of what the manager supports holding only that.
if [ "$wm" = 1 ]; then
  DISPLAY="$display" python3 - <<'EOF' &
import ctypes, signal, sys
x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XCreateSimpleWindow.restype = ctypes.c_ulong
x.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                  ctypes.c_uint, ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong,
                                  ctypes.c_ulong]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong,
                              ctypes.c_int, ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
d = x.XOpenDisplay(None)
if not d:
    sys.exit(1)
root = x.XDefaultRootWindow(d)
own = x.XCreateSimpleWindow(d, root, -10, -10, 1, 1, 0, 0, 0)
check = x.XInternAtom(d, b"_NET_SUPPORTING_WM_CHECK", 0)
supported = x.XInternAtom(d, b"_NET_SUPPORTED", 0)
atom_type, window_type, replace = 4, 33, 0
window = (ctypes.c_long * 1)(own)
x.XChangeProperty(d, own, check, window_type, 32, replace, window, 1)
x.XChangeProperty(d, root, check, window_type, 32, replace, window, 1)
x.XChangeProperty(d, root, supported, atom_type, 32, replace, (ctypes.c_long * 1)(check), 1)
x.XSync(d, 0)
signal.pause()
EOF
  pids+=($!)
  sleep 0.3
fi

await_file() {
  for _ in $(seq 200); do [ -e "$1" ] && return 0; sleep 0.05; done
  echo "program_bench: $2 did not come up" >&2
  exit 1
}

# The sound server, reachable only through its own socket.
tone_sink=""
if [ "$server" = pulseaudio ]; then
  mkdir -p "$work/pulse"
  socket="$work/pulse/native"
  XDG_RUNTIME_DIR="$work/pulse" HOME="$work/pulse" /usr/bin/pulseaudio -n --daemonize=no \
    --exit-idle-time=-1 --use-pid-file=no --disable-shm=yes --log-target=stderr --log-level=0 \
    "--load=module-native-protocol-unix auth-anonymous=1 socket=$socket" \
    "--load=module-null-sink sink_name=quiet rate=48000" \
    "--load=module-sine-source source_name=sine rate=48000 frequency=1000" 2>/dev/null &
  pids+=($!)
  export PULSE_SERVER="unix:$socket"
  await_file "$socket" pulseaudio
  sleep 0.3
else
  # Each of the four in an environment of its own that names only the private folder.
  runtime="$work/pipewire"
  mkdir -p "$runtime"
  in_runtime=(env -i "XDG_RUNTIME_DIR=$runtime" "PIPEWIRE_RUNTIME_DIR=$runtime" "HOME=$runtime"
    "XDG_CONFIG_HOME=$runtime/config" "XDG_STATE_HOME=$runtime/state"
    "DBUS_SESSION_BUS_ADDRESS=unix:path=$runtime/bus" "PATH=/usr/bin:/bin")
  "${in_runtime[@]}" /usr/bin/dbus-daemon --session --nofork --nopidfile \
    "--address=unix:path=$runtime/bus" >>"$runtime/log" 2>&1 </dev/null &
  pids+=($!)
  await_file "$runtime/bus" "the session bus"
  "${in_runtime[@]}" /usr/bin/pipewire >>"$runtime/log" 2>&1 </dev/null &
  pids+=($!)
  await_file "$runtime/pipewire-0" pipewire
  "${in_runtime[@]}" /usr/bin/wireplumber >>"$runtime/log" 2>&1 </dev/null &
  pids+=($!)
  "${in_runtime[@]}" /usr/bin/pipewire-pulse >>"$runtime/log" 2>&1 </dev/null &
  pids+=($!)
  socket="$runtime/pulse/native"
  await_file "$socket" pipewire-pulse
  export PULSE_SERVER="unix:$socket"
  # The session manager has taken over once the service names a default sink.
  for _ in $(seq 200); do
    pactl info 2>/dev/null | grep -q '^Default Sink: ' && break
    sleep 0.05
  done
  pactl load-module module-null-sink sink_name=quiet rate=48000 >/dev/null
  pactl load-module module-null-sink sink_name=sine rate=48000 >/dev/null
  tone_sink=sine
  sleep 0.3
fi

pink="$work/pink.raw"
make_pink "$pink" $((seconds + warmup + 20))
# A 1 kHz sine, stereo 16-bit at 48 kHz, at -6 dBFS, for the server without a sine source.
sine="$work/sine.raw"
if [ -n "$tone_sink" ]; then
  python3 - "$sine" $((seconds + warmup + 20)) <<'EOF'
import array, math, sys
rate, frames = 48000, int(float(sys.argv[2]) * 48000)
period = [int(0.5 * 32767 * math.sin(2 * math.pi * 1000 * i / rate)) for i in range(48)]
out = array.array('h', [v for i in range(frames) for v in (period[i % 48],) * 2])
with open(sys.argv[1], 'wb') as f:
    out.tofile(f)
EOF
fi

ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
# One line per thread of process $1: id, name, ns on a processor, times switched in.
thread_counts() {
  local task
  for task in /proc/"$1"/task/*; do
    printf "%s %s %s %s\n" "${task##*/}" "$(tr ' ' '_' <"$task/comm")" \
      "$(awk '{print $1}' "$task/schedstat")" \
      "$(awk '/^(non)?voluntary_ctxt_switches/ {n += $2} END {print n}' "$task/status")"
  done 2>/dev/null | sort
}

run_case() {
  local name="$1" signal="${1%-*}" width="${1#*-}" height
  if [ "$width" = 2600 ]; then height=1600; else width=1100; height=640; fi
  local home="$work/home-$name"
  mkdir -p "$home"
  local args=(--frame-stats)
  local player=""
  case "$signal" in
    noio) args+=(--no-io) ;;
    tone)
      if [ -n "$tone_sink" ]; then
        pactl set-default-source "$tone_sink.monitor" >/dev/null
        pacat --playback --raw --format=s16le --rate=48000 --channels=2 -d "$tone_sink" "$sine" &
        player=$!
        pids+=($player)
      else
        pactl set-default-source sine >/dev/null
      fi
      ;;
    silent) pactl set-default-source quiet.monitor >/dev/null ;;
    pink|click)
      pactl set-default-source quiet.monitor >/dev/null
      pacat --playback --raw --format=s16le --rate=48000 --channels=2 -d quiet "$pink" &
      player=$!
      pids+=($player)
      ;;
  esac
  HOME="$home" DISPLAY="$display" GDK_BACKEND=x11 "$program" "${args[@]}" >"$work/$name.out" 2>&1 &
  local pid=$!
  pids+=($pid)
  # The window, then its size: the view's size plus the menu bar above it.
  local window=""
  for _ in $(seq 100); do
    window=$(DISPLAY="$display" xdotool search --pid "$pid" --onlyvisible 2>/dev/null | head -n1 || true)
    [ -n "$window" ] && break
    sleep 0.1
  done
  if [ -z "$window" ]; then
    echo "$name: the window did not appear"; kill "$pid" 2>/dev/null || true; return
  fi
  sleep 1
  # The menu bar's height is what the window holds beyond the default view of 1100x640.
  local first
  first=$(DISPLAY="$display" xdotool getwindowgeometry "$window" | awk '/Geometry/ {print $2}')
  local bar=$((${first#*x} - 640))
  # At the screen's corner, so that the whole window can be read back.
  DISPLAY="$display" xdotool windowmove "$window" 0 0
  if [ "$width" != 1100 ]; then
    DISPLAY="$display" xdotool windowsize "$window" "$width" $((height + bar))
  fi
  sleep "$warmup"
  if [ "$signal" = click ]; then
    click_case "$name" "$pid" "$window" "$width" "$height" "$bar"
    [ -n "$player" ] && kill "$player" 2>/dev/null || true
    return 0
  fi
  local lines0 t0 t1
  lines0=$(wc -l <"$work/$name.out")
  [ "$threads" = 1 ] && thread_counts "$pid" >"$work/$name.threads0"
  t0=$(cpu_ticks "$pid")
  local start=$(date +%s.%N)
  sleep "$seconds"
  t1=$(cpu_ticks "$pid")
  local end=$(date +%s.%N)
  [ "$threads" = 1 ] && thread_counts "$pid" >"$work/$name.threads1"
  local rss
  rss=$(awk '/VmRSS/ {print $2}' "/proc/$pid/status")
  local fps
  fps=$(tail -n +$((lines0 + 1)) "$work/$name.out" | awk '/^frames drawn:/ {s += $3; n++} END {if (n) printf "%.1f", s / n; else print "?"}')
  local cpu
  cpu=$(awk -v a="$t0" -v b="$t1" -v t="$ticks" -v s="$start" -v e="$end" \
    'BEGIN {printf "%.1f", 100 * (b - a) / t / (e - s)}')
  local size
  size=$(DISPLAY="$display" xdotool getwindowgeometry "$window" 2>/dev/null | awk '/Geometry/ {print $2}')
  printf "%-10s window %-10s frames/s %6s   CPU %6s %% of a core   RSS %6d MB\n" \
    "$name" "$size" "$fps" "$cpu" $((rss / 1024))
  if [ "$threads" = 1 ]; then
    join "$work/$name.threads0" "$work/$name.threads1" |
      awk -v s="$start" -v e="$end" '$6 > $3 || $7 > $4 {
        printf "    thread %-8s %-16s CPU %6.2f %% of a core   wakes/s %7.1f\n", $1, $2,
          ($6 - $3) / 1e7 / (e - s), ($7 - $4) / (e - s) }'
  fi
  kill "$pid" 2>/dev/null || true
  [ -n "$player" ] && kill "$player" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  [ -n "$player" ] && wait "$player" 2>/dev/null || true
  return 0
}

# Clicks the + MODULE tab and times each click to the screen (the add menu's inside, less a
# margin, is the region it changes); the rectangles come from the layout probe.
click_case() {
  local name="$1" pid="$2" window="$3" width="$4" height="$5" bar="$6"
  local probe="$here/build/ui/layout_probe" clicker="$here/build/bench/program/click_latency"
  if [ ! -x "$probe" ] || [ ! -x "$clicker" ]; then
    echo "$name: layout_probe and click_latency must be built"
  else
    local tab menu
    tab=($("$probe" --host --size "${width}x${height}" | awk '$1 == "addTab" {gsub(/[{},]/, " "); print $2, $3, $4, $5}'))
    menu=($("$probe" --host --size "${width}x${height}" | awk '$1 == "addMenu" {gsub(/[{},]/, " "); print $2, $3, $4, $5}'))
    local figures
    figures=$(DISPLAY="$display" "$clicker" "$window" \
      "$(awk -v l="${tab[0]}" -v w="${tab[2]}" 'BEGIN {printf "%d", l + w / 2}')" \
      "$(awk -v t="${tab[1]}" -v h="${tab[3]}" -v b="$bar" 'BEGIN {printf "%d", t + h / 2 + b}')" \
      "$(awk -v l="${menu[0]}" 'BEGIN {printf "%d", l + 12}')" \
      "$(awk -v t="${menu[1]}" -v b="$bar" 'BEGIN {printf "%d", t + 12 + b}')" \
      "$(awk -v w="${menu[2]}" 'BEGIN {printf "%d", w - 24}')" \
      "$(awk -v h="${menu[3]}" 'BEGIN {printf "%d", h - 24}')" 10 2>&1 | tail -n2)
    printf "%-10s window %sx%s   %s\n" "$name" "$width" "$height" "$figures"
  fi
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

echo "program: $program  ($seconds s a case; $server; load: $(cut -d' ' -f1-3 /proc/loadavg)$([ "$wm" = 1 ] && echo "; stand-in window manager"))"
IFS=',' read -r -a list <<<"$cases"
for c in "${list[@]}"; do run_case "$c"; done
