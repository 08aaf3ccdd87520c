#!/usr/bin/env bash
# Whole-process figures for the program, each against a floor measured in the same run.
#
# The board simulator streams into a pseudo-terminal; the program (or a floor window) runs on
# a display of its own, in a fresh working directory with a settings store of its own, so a
# user's stored port name and files are never touched. CPU time comes from /proc/PID/stat
# (utime + stime, every thread of the process) and the scheduler's nanosecond count, memory
# from VmRSS in /proc/PID/status.
#
#   s  time from launch to the window shown (the X server's MapNotify for it, seen by xev) and
#      resident memory after start-up, the program against the bare floor window
#   a  CPU over DURATION s, board at 120 frames/s: the program as it starts (channel 1 plotted,
#      no log) and with "LOG DATA" ticked and all five channels plotted (ticked by clicking the
#      real check boxes with xdotool), against the floor window polling the same port every
#      300 ms; for reference also the floor window that shows what it read in its label
#   c  the same with the board at 1 frame/s
#   d  the program over IDLE_DURATION s after the board is unplugged, against the program with
#      a port name that does not exist and the bare floor window (no port at all)
#   m  resident memory of the program, "LOG DATA" ticked and five channels plotted, board at
#      120 frames/s, sampled every MEMORY_SAMPLE s over MEMORY_DURATION s, beside the polling
#      floor window running at the same time
#   i  a window left alone under Wine: the Windows program and the Windows build of the floor
#      showing what it read, board at 3 and at 120 frames/s, each first while its window is not
#      the active one and then after a click has made it active; the process's run time and that
#      of Wine's server and services together, against the floor's. Also the calls a tick makes
#      to GetForegroundWindow and IsChild (how Qt asks whether the window is active), counted
#      with Wine's relay trace in a launch of their own
#   w  the Windows program under Wine against this build, board at 120 frames/s with "LOG DATA"
#      and all five channels ticked, over DURATION s, in the same rounds and alternating with it;
#      and its launch to window, STARTUP_ROUNDS times. It runs from the Windows zip, unpacked,
#      in a Wine prefix made for the run (fonts as the Wine tests have them), the board's
#      terminal mapped as COM5 and COM5 stored as the port name. Besides the program's own CPU,
#      that of Wine's server and services for the prefix (everything else of Wine that runs for
#      it) is given, since under Wine the server does part of every call into the system
#   v  builds of the program side by side: each program of VARIANTS over DURATION s, board at
#      120 frames/s, as it starts; in every round each is measured once, the order turning by
#      one place from round to round; the medians, spreads and every round's figure are printed
#
# The configurations of s, a, c and d are measured ROUNDS (s: STARTUP_ROUNDS) times, the order
# alternating between rounds, and the medians are printed with their ratio to the floor.
#
# Environment (defaults in brackets):
#   BUILD_DIR        build folder with app/vestalumen, tools/vesta-board-sim, bench/floor_window
#                    [build/ci]; a Release or RelWithDebInfo build gives the figures that count
#   PROGRAM          the program to measure [BUILD_DIR/app/vestalumen]; an older copy of it can
#                    be measured against the same floors this way
#   DURATION         seconds of each streaming window [60]
#   IDLE_DURATION    seconds measured after an unplug and while idle [30]
#   MEMORY_DURATION  seconds of the memory run, 0 to leave it out [600]
#   MEMORY_SAMPLE    seconds between two memory samples [60]
#   ROUNDS           times each configuration of a, c and d is measured [3]
#   STARTUP_ROUNDS   launches of each program for s [10]
#   SETTLE           seconds between the port being open and the start of a window [2]
#   UNPLUG_AFTER     frames the simulator sends before it unplugs [600: 5 s at 120 frames/s, so
#                    the program has opened the port (about 2 s after start) and read frames first]
#   VARIANTS         for v: blank-separated NAME=PATH pairs, the first one the reference
#   WINDOWS_ZIP      for w and i: the Windows package [build/win64/tests/install/packages/
#                    vestalumen-1.6-win64.zip, which ctest --preset win64 makes]
#   WINDOWS_FLOOR    for i: the floor window built for Windows [build/win64/bench/floor_window.exe]
#   WINE_VARIANTS    for i: blank-separated NAME=PATH pairs of other builds of vestalumen.exe,
#                    measured in the same rounds as the package's
#   COUNT_SECONDS    for i: seconds over which the calls asking whether the window is active are
#                    counted, in a launch of their own [10; 0 leaves the count out]
#   PARTS            which of s a c d m v w i to measure ["s a c d m"]; PARTS=d MEMORY_DURATION=0
#                    ROUNDS=1 IDLE_DURATION=60 gives the idle figures alone
# A quick check: DURATION=10 IDLE_DURATION=5 MEMORY_DURATION=30 MEMORY_SAMPLE=10 ROUNDS=1 \
#   STARTUP_ROUNDS=3 bench/process/measure.sh
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$(realpath -m "${BUILD_DIR:-$repo/build/ci}")"
duration="${DURATION:-60}"
idle_duration="${IDLE_DURATION:-30}"
memory_duration="${MEMORY_DURATION:-600}"
memory_sample="${MEMORY_SAMPLE:-60}"
rounds="${ROUNDS:-3}"
startup_rounds="${STARTUP_ROUNDS:-10}"
settle="${SETTLE:-2}"
unplug_after="${UNPLUG_AFTER:-600}"
parts="${PARTS:-s a c d m}"
# shellcheck disable=SC2206 # NAME=PATH pairs, split on blanks
variants=(${VARIANTS:-})

fail_early() {
    echo "measure.sh: $*" >&2
    exit 1
}

program="$(realpath -m "${PROGRAM:-$build/app/vestalumen}")"
simulator="$build/tools/vesta-board-sim"
floor="$build/bench/floor_window"
for binary in "$program" "$simulator" "$floor"; do
    if [ ! -x "$binary" ]; then
        echo "measure.sh: $binary is missing; build the targets vestalumen vesta-board-sim" \
            "floor_window in $build first" >&2
        exit 1
    fi
done
if [[ " $parts " == *" v "* ]]; then
    usable=$((${#variants[@]} >= 2))
    for entry in "${variants[@]}"; do
        [[ $entry == ?*=?* && -x "${entry#*=}" ]] || usable=0
    done
    if ((!usable)); then
        echo "measure.sh: v needs VARIANTS of at least two NAME=PATH pairs, each PATH a program" >&2
        exit 1
    fi
fi
windows_zip="$(realpath -m "${WINDOWS_ZIP:-$repo/build/win64/tests/install/packages/vestalumen-1.6-win64.zip}")"
wine="$(command -v wine64 || echo /usr/lib/wine/wine64)"
# By its full path: a bare name goes through Wine's start.exe, which launches it a second time.
wine_reg='C:\windows\system32\reg.exe'
wineserver="$(command -v wineserver || echo /usr/lib/wine/wineserver)"
windows_floor="$(realpath -m "${WINDOWS_FLOOR:-$repo/build/win64/bench/floor_window.exe}")"
count_seconds="${COUNT_SECONDS:-10}"
# shellcheck disable=SC2206 # NAME=PATH pairs, split on blanks
wine_variants=(${WINE_VARIANTS:-})
if [[ " $parts " == *" i "* ]]; then
    [ -f "$windows_floor" ] || fail_early "no $windows_floor (cmake --build --preset win64 makes it)"
    for entry in "${wine_variants[@]}"; do
        [[ $entry == *=* ]] && [ -f "${entry#*=}" ] || fail_early "WINE_VARIANTS: no file in $entry"
    done
fi
if [[ " $parts " == *" w "* || " $parts " == *" i "* ]]; then
    [ -f "$windows_zip" ] || fail_early "no Windows package $windows_zip (ctest --preset win64 -R install makes it)"
    [ -x "$wine" ] && [ -x "$wineserver" ] || fail_early "Wine is missing; scripts/setup installs wine64"
fi
for tool in Xvfb xev xprop xwd xdotool /usr/bin/python3; do
    command -v "$tool" >/dev/null || {
        echo "measure.sh: $tool is missing; scripts/setup installs it" >&2
        exit 1
    }
done

# The window's caption, and the layout the clicks aim at: the window is laid out in twips,
# 15 to the pixel, with the client area (284 pixels high) below the menu bar.
readonly caption="Vestalumen Ver 1.6"
readonly client_height=284
# Below the client area: nothing on Linux, where the X server's window is the client area and
# the menu bar; under Wine, with no window manager, Wine draws the frame itself, 2 pixels below.
frame_bottom=0
readonly channel_frame_left=10200 channel_frame_top=1200 # Frame1 in the client area
readonly plot_box_left=1800                              # Check2(k) and Check3 in Frame1
readonly log_box_top=1920                                # Check3 ("LOG DATA")

clk_tck="$(getconf CLK_TCK)"
work="$(mktemp -d "${TMPDIR:-/tmp}/vesta-measure.XXXXXX")"
results="$work/results"
: >"$results"

# Every process this script starts, so cleanup ends exactly those and nothing else.
started=()
xvfb_pid=""
# The Wine prefix of part w, once made; its server and everything it runs go with cleanup.
wine_prefix=""

# shellcheck disable=SC2317 # called by the trap
cleanup() {
    local pid
    for pid in "${started[@]}" $xvfb_pid; do
        if kill -0 "$pid" 2>/dev/null; then
            kill -TERM "$pid" 2>/dev/null || true
        fi
    done
    for pid in "${started[@]}" $xvfb_pid; do
        wait "$pid" 2>/dev/null || true
    done
    if [ -n "$wine_prefix" ]; then
        WINEPREFIX="$wine_prefix" "$wineserver" -k >/dev/null 2>&1 || true
        WINEPREFIX="$wine_prefix" "$wineserver" -w >/dev/null 2>&1 || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

fail() {
    echo "measure.sh: $*" >&2
    exit 1
}

# ---- accounting -------------------------------------------------------------------------------

# utime + stime in clock ticks. The command name in field 2 may hold blanks, so the fields are
# counted from the closing parenthesis: state is then the first, utime the 12th, stime the 13th.
cpu_ticks() {
    local stat rest
    stat="$(<"/proc/$1/stat")" || return 1
    rest="${stat##*) }"
    # shellcheck disable=SC2206 # splitting on blanks is the point
    local fields=($rest)
    echo $((fields[11] + fields[12]))
}

# The scheduler's own count of run time in nanoseconds, summed over the threads: utime + stime
# come in whole ticks (10 ms at CLK_TCK 100), too coarse to tell two idle processes apart.
exec_ns() {
    awk '{ s += $1 } END { printf "%.0f\n", s }' "/proc/$1/task/"*/schedstat 2>/dev/null || true
}

rss_kb() {
    awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"
}

# Bytes and read calls the process made (the port, the X connection and the event loop's own).
io_field() {
    awk -v key="$2:" '$1 == key { print $2 }' "/proc/$1/io"
}

ticks_to_seconds() {
    awk -v t="$1" -v hz="$clk_tck" 'BEGIN { printf "%.2f", t / hz }'
}

record() {
    echo "$1 $2" >>"$results"
}

# ---- processes --------------------------------------------------------------------------------

start_display() {
    local display_file="$work/display"
    : >"$display_file"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$display_file" \
        >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    local _
    for _ in $(seq 100); do
        [ -s "$display_file" ] && break
        kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb ended at start-up (see $work/xvfb.log)"
        sleep 0.05
    done
    [ -s "$display_file" ] || fail "Xvfb gave no display number"
    DISPLAY=":$(tr -d '[:space:]' <"$display_file")"
    export DISPLAY
    export QT_QPA_PLATFORM=xcb
}

# A fresh folder for one measurement: working directory, settings store, runtime folder.
new_run() {
    local dir
    dir="$(mktemp -d "$work/run.XXXXXX")"
    mkdir -p "$dir/cwd" "$dir/config/VestaLink" "$dir/runtime"
    chmod 700 "$dir/runtime"
    echo "$dir"
}

# Starts the simulator with a link in the run folder; sets sim_pid and sim_tty.
start_simulator() {
    local dir="$1"
    shift
    "$simulator" --link "$dir/ttyBOARD" "$@" >"$dir/sim.out" 2>"$dir/sim.err" &
    sim_pid=$!
    started+=("$sim_pid")
    local _
    for _ in $(seq 100); do
        [ -L "$dir/ttyBOARD" ] && [ -s "$dir/sim.out" ] && break
        kill -0 "$sim_pid" 2>/dev/null || fail "the simulator ended: $(cat "$dir/sim.err")"
        sleep 0.05
    done
    [ -L "$dir/ttyBOARD" ] || fail "the simulator made no link"
    sim_tty="$(head -n 1 "$dir/sim.out")"
}

stop_process() {
    if kill -0 "$1" 2>/dev/null; then
        kill -TERM "$1" 2>/dev/null || true
    fi
    wait "$1" 2>/dev/null || true
}

# Writes the run folder's settings store with PORT; sets app_command for KIND (program,
# floor-poll, floor-label or floor).
prepare_app() {
    local kind="$1" dir="$2" port="$3"
    local quoted="${port//\\/\\\\}"
    quoted="${quoted//\"/\\\"}"
    printf '[VestaLink]\nPORTA="%s"\n' "$quoted" >"$dir/config/VestaLink/VestaLink.conf"
    case "$kind" in
    program) app_command=("$program") ;;
    floor-poll) app_command=("$floor" --poll "$port") ;;
    floor-label) app_command=("$floor" --poll "$port" --show-count) ;;
    floor) app_command=("$floor") ;;
    variant=*) app_command=("${kind#variant=}") ;;
    wine)
        # COM5 leads to the link, which leads to this run's terminal (or to nothing).
        ln -sfn "$port" "$work/ttyWINE"
        wine_quiet "$wine" "$wine_reg" add 'HKCU\Software\VestaLink\VestaLink' /v PORTA /t REG_SZ \
            /d COM5 /f || fail "could not store COM5 in the prefix"
        app_command=("${wine_env[@]}" "$wine" "$wine_program")
        ;;
    *) fail "unknown kind $kind" ;;
    esac
}

# Starts the prepared command in the run folder; sets app_pid.
launch_app() {
    local dir="$1"
    (
        cd "$dir/cwd"
        export XDG_CONFIG_HOME="$dir/config" XDG_RUNTIME_DIR="$dir/runtime"
        exec "${app_command[@]}"
    ) >"$dir/app.out" 2>"$dir/app.err" &
    app_pid=$!
    started+=("$app_pid")
}

start_app() {
    prepare_app "$@"
    launch_app "$2"
}

# True while PID holds TTY open. Once the board is unplugged the terminal's node is gone and the
# descriptor's link reads "<path> (deleted)"; the program still holds it.
holds() {
    local fd target
    for fd in "/proc/$1/fd/"*; do
        target="$(readlink "$fd" 2>/dev/null)" || continue
        if [ "$target" = "$2" ] || [ "$target" = "$2 (deleted)" ]; then
            return 0
        fi
    done
    return 1
}

wait_port_open() {
    local pid="$1" tty="$2" _
    for _ in $(seq 200); do
        holds "$pid" "$tty" && return 0
        kill -0 "$pid" 2>/dev/null || fail "pid $pid ended before opening $tty"
        sleep 0.05
    done
    fail "pid $pid did not open $tty within 10 s"
}

# ---- driving the program's window -------------------------------------------------------------

# Sets win and client_top (the client area's top in window coordinates) for the program's window,
# or for the window captioned CAPTION.
find_window() {
    local _ ids wanted="${1:-$caption}"
    win=""
    for _ in $(seq 100); do
        ids="$(xdotool search --name "^${wanted//./\\.}\$" 2>/dev/null || true)"
        win="$(head -n 1 <<<"$ids")"
        [ -n "$win" ] && break
        sleep 0.05
    done
    [ -n "$win" ] || fail "no window captioned \"$wanted\""
    # The geometry comes as WINDOW=, X=, Y=, WIDTH=, HEIGHT=, SCREEN= lines; only the height counts.
    local height
    height="$(xdotool getwindowgeometry --shell "$win" | sed -n 's/^HEIGHT=//p')"
    [ -n "$height" ] || fail "no geometry for window $win"
    client_top=$((height - client_height - frame_bottom))
    ((client_top >= 0)) || fail "the window is $height pixels high, less than its client area"
}

# Clicks 6 pixels in and MIDDLE down from the top-left corner of a control at twips (LEFT, TOP)
# of the client area.
click_at() {
    local left="$1" top="$2" middle="$3"
    xdotool mousemove --window "$win" $((left / 15 + 6)) $((client_top + top / 15 + middle)) \
        click 1
}

# Ticks "LOG DATA" and the plot boxes of channels 2 to 5 (channel 1's is ticked at start-up),
# then takes the pointer off the window so no hover effect is left behind. The window's picture
# before and after (xwd) shows whether the plot boxes took: each must look like channel 1's.
tick_log_and_channels() {
    local dir="$1" k
    find_window
    xwd -silent -id "$win" >"$dir/before.xwd"
    for k in 2 3 4 5; do
        click_at $((channel_frame_left + plot_box_left)) \
            $((channel_frame_top + 480 + 240 * (k - 1))) 8
    done
    click_at $((channel_frame_left + plot_box_left)) $((channel_frame_top + log_box_top)) 7
    xdotool mousemove 1279 1023
    sleep 0.5
    xwd -silent -id "$win" >"$dir/after.xwd"
    # The boxes are 17 pixels square at a pitch of 16, so each is compared on its top 16 rows.
    /usr/bin/python3 - "$dir/before.xwd" "$dir/after.xwd" \
        $(((channel_frame_left + plot_box_left) / 15)) \
        $((client_top + channel_frame_top / 15 + 480 / 15)) <<'EOF' ||
import struct, sys

def boxes(path, left, top):
    data = open(path, "rb").read()
    header = struct.unpack_from(">25I", data, 0)
    header_size, bits, line, colours = header[0], header[11], header[12], header[19]
    start = header_size + 12 * colours
    step = bits // 8
    # Only a pixel's colour counts: a depth-24 image pads each pixel to 32 bits, and what the
    # padding holds depends on who drew (Wine's drawing leaves it unset).
    def box(k):
        y0 = top + 16 * k
        rows = (data[start + y * line + left * step: start + y * line + (left + 17) * step]
                for y in range(y0, y0 + 16))
        return b"".join(row[i:i + 3] for row in rows for i in range(0, len(row), step))
    return [box(k) for k in range(5)]

left, top = int(sys.argv[3]), int(sys.argv[4])
before = boxes(sys.argv[1], left, top)
after = boxes(sys.argv[2], left, top)
for k in range(1, 5):
    if before[k] == after[k] or after[k] != after[0]:
        sys.exit("the plot box of channel %d did not take the click" % (k + 1))
EOF
        fail "the clicks on the plot boxes did not take"
}

# After a window with the boxes ticked, the day's log must have grown by at least MIN_LINES.
check_logged() {
    local key="$1" dir="$2" min_lines="$3" log lines
    log="$(find "$dir/cwd" -maxdepth 1 -name 'Dati*.txt' | head -n 1)"
    [ -n "$log" ] || fail "$key: \"LOG DATA\" did not take: no log was written"
    lines="$(wc -l <"$log")"
    ((lines >= min_lines)) || fail "$key: the log has $lines lines, fewer than $min_lines"
    printf '  %-18s checked: five channels plotted, %d lines logged\n' "$key" "$lines"
}

# ---- measuring --------------------------------------------------------------------------------

# Sleeps for a window and records the process's CPU (and the X server's) over it.
measure_window() {
    local key="$1" pid="$2" seconds="$3"
    local cpu0 cpu1 ns0 ns1 x0 x1 xns0 xns1 rchar0 rchar1 syscr0 syscr1
    cpu0="$(cpu_ticks "$pid")"
    ns0="$(exec_ns "$pid")"
    rchar0="$(io_field "$pid" rchar)"
    syscr0="$(io_field "$pid" syscr)"
    x0="$(cpu_ticks "$xvfb_pid")"
    xns0="$(exec_ns "$xvfb_pid")"
    sleep "$seconds"
    kill -0 "$pid" 2>/dev/null || fail "$key: the process ended during its window"
    cpu1="$(cpu_ticks "$pid")"
    ns1="$(exec_ns "$pid")"
    rchar1="$(io_field "$pid" rchar)"
    syscr1="$(io_field "$pid" syscr)"
    x1="$(cpu_ticks "$xvfb_pid")"
    xns1="$(exec_ns "$xvfb_pid")"
    local cpu run xcpu xrun
    cpu="$(ticks_to_seconds $((cpu1 - cpu0)))"
    run="$(awk -v a="$ns0" -v b="$ns1" 'BEGIN { printf "%.4f", (b - a) / 1e9 }')"
    xcpu="$(ticks_to_seconds $((x1 - x0)))"
    xrun="$(awk -v a="$xns0" -v b="$xns1" 'BEGIN { printf "%.4f", (b - a) / 1e9 }')"
    record "$key.cpu" "$cpu"
    record "$key.run" "$run"
    record "$key.xcpu" "$xcpu"
    record "$key.xrun" "$xrun"
    printf '  %-18s CPU %5s s (run time %s s) over %s s, X server %s s (run time %s s);' \
        "$key" "$cpu" "$run" "$seconds" "$xcpu" "$xrun"
    printf ' read %d bytes in %d calls\n' $((rchar1 - rchar0)) $((syscr1 - syscr0))
}

# ---- configurations ---------------------------------------------------------------------------

# s: KIND (program or floor) from launch to its window mapped, then its memory once settled.
startup() {
    local key="$1" kind="$2" dir line t0 t1="" mapped=""
    dir="$(new_run)"
    prepare_app "$kind" "$dir" "$dir/no-such-port"
    # xev reports every top-level window the X server maps; it gets a moment to select input.
    coproc XEV { exec stdbuf -oL xev -root -event substructure 2>/dev/null; }
    # shellcheck disable=SC2153 # coproc XEV sets XEV_PID
    local xev_pid="$XEV_PID" xev_out="${XEV[0]}"
    started+=("$xev_pid")
    sleep 0.3
    t0="$EPOCHREALTIME"
    launch_app "$dir"
    while read -r -t 10 line <&"$xev_out"; do
        if [ -z "$t1" ] && [[ $line == MapNotify* ]]; then
            t1="$EPOCHREALTIME"
        elif [ -n "$t1" ] && [[ $line =~ window\ (0x[0-9a-f]+), ]]; then
            mapped="${BASH_REMATCH[1]}"
            break
        fi
    done
    stop_process "$xev_pid"
    [ -n "$mapped" ] || fail "$key: no window was mapped within 10 s"
    # The first window mapped must be the one of the process just launched.
    local name
    name="$(xprop -id "$mapped" WM_NAME)"
    case "$kind" in
    program | wine) [[ $name == *"\"$caption\""* ]] || fail "$key: mapped $name" ;;
    floor) [[ $name == *'"floor"'* ]] || fail "$key: mapped $name" ;;
    esac
    local ms
    ms="$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.1f", (b - a) * 1000 }')"
    sleep "$((settle + 1))"
    local rss
    rss="$(rss_kb "$app_pid")"
    record "$key.start_ms" "$ms"
    record "$key.rss_idle" "$rss"
    printf '  %-18s window shown %s ms after launch; VmRSS %s kB %s s later\n' "$key" "$ms" \
        "$rss" "$((settle + 1))"
    stop_process "$app_pid"
}

# a, c: KIND against the board streaming at RATE frames/s; with "full" the program gets
# "LOG DATA" and all five channels ticked first.
streaming() {
    local key="$1" kind="$2" rate="$3" with_memory="$4" ticked="${5:-}"
    local dir
    dir="$(new_run)"
    start_simulator "$dir" --rate "$rate"
    start_app "$kind" "$dir" "$dir/ttyBOARD"
    wait_port_open "$app_pid" "$sim_tty"
    if [ "$ticked" = full ]; then
        tick_log_and_channels "$dir"
    fi
    sleep "$settle"
    local rss_start rss_end
    rss_start="$(rss_kb "$app_pid")"
    measure_window "$key" "$app_pid" "$duration"
    rss_end="$(rss_kb "$app_pid")"
    if [ "$with_memory" = memory ]; then
        record "$key.rss_start" "$rss_start"
        record "$key.rss_end" "$rss_end"
    fi
    printf '  %-18s VmRSS %s kB after start-up, %s kB at the end\n' "$key" "$rss_start" "$rss_end"
    if [ "$ticked" = full ]; then
        # One line for each tick that accepted a frame: at least half of them, whatever the rate.
        local ticks=$((duration * 10 / 3))
        ((rate < 3)) && ticks=$((duration * rate))
        check_logged "$key" "$dir" $((ticks / 2))
    fi
    stop_process "$app_pid"
    stop_process "$sim_pid"
}

# d: the program while the board is unplugged under it.
after_unplug() {
    local key="$1" dir _
    dir="$(new_run)"
    start_simulator "$dir" --rate 120 --unplug-after "$unplug_after"
    start_app program "$dir" "$dir/ttyBOARD"
    wait_port_open "$app_pid" "$sim_tty"
    # The port must have been open when the cable went, or this would measure the idle program:
    # the program holds it at the last look before the link goes, and lets it go after.
    local held=no
    for _ in $(seq 1200); do
        [ -L "$dir/ttyBOARD" ] || break
        if holds "$app_pid" "$sim_tty"; then held=yes; else held=no; fi
        sleep 0.05
    done
    [ ! -L "$dir/ttyBOARD" ] || fail "$key: the simulator did not unplug"
    [ "$held" = yes ] || fail "$key: the program did not hold the port at the unplug"
    for _ in $(seq 100); do
        holds "$app_pid" "$sim_tty" || break
        sleep 0.05
    done
    holds "$app_pid" "$sim_tty" && fail "$key: the program still holds the port 5 s after the unplug"
    measure_window "$key" "$app_pid" "$idle_duration"
    stop_process "$app_pid"
    stop_process "$sim_pid"
}

# d: KIND with no board at all (the program gets a port name that does not exist).
idle() {
    local key="$1" kind="$2" dir
    dir="$(new_run)"
    start_app "$kind" "$dir" "$dir/no-such-port"
    sleep "$((settle + 3))"
    measure_window "$key" "$app_pid" "$idle_duration"
    stop_process "$app_pid"
}

# m: the program with everything ticked and the polling floor, side by side for the whole run.
memory_run() {
    local pdir fdir program_pid program_sim floor_pid floor_sim
    pdir="$(new_run)"
    start_simulator "$pdir" --rate 120
    program_sim="$sim_pid"
    start_app program "$pdir" "$pdir/ttyBOARD"
    program_pid="$app_pid"
    wait_port_open "$program_pid" "$sim_tty"
    tick_log_and_channels "$pdir"
    fdir="$(new_run)"
    start_simulator "$fdir" --rate 120
    floor_sim="$sim_pid"
    start_app floor-poll "$fdir" "$fdir/ttyBOARD"
    floor_pid="$app_pid"
    wait_port_open "$floor_pid" "$sim_tty"
    sleep "$settle"
    local elapsed=0 p f p0 f0 series=""
    p0="$(rss_kb "$program_pid")"
    f0="$(rss_kb "$floor_pid")"
    series="0 s: $p0/$f0"
    while ((elapsed < memory_duration)); do
        sleep "$memory_sample"
        elapsed=$((elapsed + memory_sample))
        kill -0 "$program_pid" 2>/dev/null || fail "memory run: the program ended"
        p="$(rss_kb "$program_pid")"
        f="$(rss_kb "$floor_pid")"
        series+=", $elapsed s: $p/$f"
        record memory.program "$p"
    done
    record memory.program_start "$p0"
    record memory.program_end "$p"
    record memory.floor_start "$f0"
    record memory.floor_end "$f"
    printf '  VmRSS kB, program/floor: %s\n' "$series"
    check_logged memory "$pdir" $((memory_duration * 10 / 3 / 2))
    stop_process "$program_pid"
    stop_process "$floor_pid"
    stop_process "$program_sim"
    stop_process "$floor_sim"
}

# v: every variant once, starting with a different one each round.
side_by_side() {
    local round="$1" count="${#variants[@]}" i entry
    for ((i = 0; i < count; i++)); do
        entry="${variants[(i + round - 1) % count]}"
        streaming "variant-${entry%%=*}" "variant=${entry#*=}" 120 -
    done
}

# ---- under Wine -------------------------------------------------------------------------------

wine_env=()
wine_quiet() {
    "${wine_env[@]}" "$@" </dev/null >>"$work/wine.log" 2>&1
}

# The processes of the prefix other than PID: Wine's server and services.
wine_others() {
    local entry pid
    for entry in /proc/[0-9]*; do
        pid="${entry#/proc/}"
        [ "$pid" = "$1" ] && continue
        { tr '\0' '\n' <"$entry/environ"; } 2>/dev/null | grep -qxF "WINEPREFIX=$wine_prefix" &&
            echo "$pid"
    done
    return 0
}

others_ticks() {
    local pid sum=0 t
    for pid in $(wine_others "$1"); do
        t="$(cpu_ticks "$pid" 2>/dev/null)" || continue
        sum=$((sum + t))
    done
    echo "$sum"
}

# A prefix of its own with the fonts the Wine tests give theirs, COM5 mapped, and the zip
# unpacked; its server stays up until cleanup.
setup_wine() {
    wine_prefix="$work/wine-prefix"
    wine_env=(env WINEPREFIX="$wine_prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
        LC_ALL=C.UTF-8)
    mkdir -p "$wine_prefix"
    wine_quiet "$wineserver" -p
    wine_quiet "$wine" wineboot --init || fail "wineboot failed (see $work/wine.log)"
    cp /usr/share/fonts/truetype/liberation/Liberation{Sans,Serif}-{Regular,Bold}.ttf \
        /usr/share/wine/fonts/tahoma{,bd}.ttf "$wine_prefix/drive_c/windows/Fonts/"
    wine_quiet "$wine" "$wine_reg" add 'HKLM\Software\Wine\Ports' /v COM5 /t REG_SZ /d "$work/ttyWINE" /f ||
        fail "could not map COM5"
    # The mount manager reads the mapping when it starts.
    wine_quiet "$wineserver" -k || true
    wine_quiet "$wineserver" -w || true
    wine_quiet "$wineserver" -p
    wine_quiet "$wine" wineboot
    mkdir -p "$work/wine-app"
    (cd "$work/wine-app" && cmake -E tar xf "$windows_zip") || fail "could not unpack $windows_zip"
    local exe
    exe="$(find "$work/wine-app" -name vestalumen.exe | head -n 1)"
    [ -n "$exe" ] || fail "no vestalumen.exe in $windows_zip"
    wine_program="Z:${exe//\//\\}"
    # The floor and the other builds beside the package's program, where they find its DLLs.
    local folder entry
    folder="$(dirname "$exe")"
    if wants i; then
        cp "$windows_floor" "$folder/floor_window.exe"
        wine_floor="Z:${folder//\//\\}\\floor_window.exe"
        for entry in "${wine_variants[@]}"; do
            cp "${entry#*=}" "$folder/variant-${entry%%=*}.exe"
        done
        # The relay trace, when a count asks for it, follows only the two calls.
        wine_quiet "$wine" "$wine_reg" add 'HKCU\Software\Wine\Debug' /v RelayInclude /t REG_SZ \
            /d 'user32.GetForegroundWindow;user32.IsChild' /f || fail "could not set RelayInclude"
    fi
}

# The scheduler's run time of the prefix's processes other than PID, in nanoseconds.
others_ns() {
    local pid sum=0 t
    for pid in $(wine_others "$1"); do
        t="$(exec_ns "$pid")"
        [ -n "$t" ] && sum=$((sum + t))
    done
    echo "$sum"
}

# i: the program (or the floor, or a variant) under Wine, left alone and then made active. The
# click lands on the window's bare background below the channels' frame, in the program as in
# the floor (whose label is at its top left), and the pointer then leaves the window.
wine_alone_command() {
    local kind="$1" dir="$2"
    ln -sfn "$dir/ttyBOARD" "$work/ttyWINE"
    wine_quiet "$wine" "$wine_reg" add 'HKCU\Software\VestaLink\VestaLink' /v PORTA /t REG_SZ \
        /d COM5 /f || fail "could not store COM5 in the prefix"
    case "$kind" in
    floor)
        app_command=("${wine_env[@]}" "${@:3}" "$wine" "$wine_floor" --poll COM5 --show-count)
        window_caption=floor
        ;;
    program)
        app_command=("${wine_env[@]}" "${@:3}" "$wine" "$wine_program")
        window_caption="$caption"
        ;;
    *)
        app_command=("${wine_env[@]}" "${@:3}" "$wine" "${wine_program%\\*}\\variant-$kind.exe")
        window_caption="$caption"
        ;;
    esac
}

activate_window() {
    find_window "$window_caption"
    xdotool mousemove --window "$win" 750 $((client_top + 236)) click 1
    xdotool mousemove 1279 1023
}

wine_alone() {
    local key="$1" kind="$2" rate="$3" dir state o0 o1 run others
    dir="$(new_run)"
    start_simulator "$dir" --rate "$rate"
    wine_alone_command "$kind" "$dir"
    frame_bottom=2
    launch_app "$dir"
    wait_port_open "$app_pid" "$sim_tty"
    for state in inactive active; do
        if [ "$state" = active ]; then
            activate_window
        fi
        sleep "$settle"
        o0="$(others_ns "$app_pid")"
        measure_window "$key-$state" "$app_pid" "$duration"
        o1="$(others_ns "$app_pid")"
        others="$(awk -v a="$o0" -v b="$o1" 'BEGIN { printf "%.4f", (b - a) / 1e9 }')"
        run="$(awk -v k="$key-$state.run" '$1 == k { v = $2 } END { print v }' "$results")"
        record "$key-$state.others" "$others"
        record "$key-$state.total" "$(awk -v a="$run" -v b="$others" 'BEGIN { printf "%.4f", a + b }')"
        printf '  %-18s Wine server and services meanwhile: run time %s s\n' "$key-$state" "$others"
    done
    frame_bottom=0
    stop_process "$app_pid"
    stop_process "$sim_pid"
}

# The calls to GetForegroundWindow and IsChild a tick makes, inactive and then active, from
# Wine's relay trace over COUNT_SECONDS.
wine_count() {
    local key="$1" kind="$2" rate="$3" dir state l0 l1 f i ticks
    dir="$(new_run)"
    start_simulator "$dir" --rate "$rate"
    wine_alone_command "$kind" "$dir" WINEDEBUG=+relay
    frame_bottom=2
    launch_app "$dir"
    wait_port_open "$app_pid" "$sim_tty"
    for state in inactive active; do
        if [ "$state" = active ]; then
            activate_window
        fi
        sleep "$settle"
        l0="$(wc -l <"$dir/app.err")"
        sleep "$count_seconds"
        l1="$(wc -l <"$dir/app.err")"
        f="$(sed -n "$((l0 + 1)),${l1}p" "$dir/app.err" | grep -c 'Call user32.GetForegroundWindow' || true)"
        i="$(sed -n "$((l0 + 1)),${l1}p" "$dir/app.err" | grep -c 'Call user32.IsChild' || true)"
        ticks="$(awk -v s="$count_seconds" 'BEGIN { print s / 0.3 }')"
        record "$key-$state.foreground" "$(awk -v n="$f" -v t="$ticks" 'BEGIN { printf "%.1f", n / t }')"
        record "$key-$state.ischild" "$(awk -v n="$i" -v t="$ticks" 'BEGIN { printf "%.1f", n / t }')"
        printf '  %-18s GetForegroundWindow %d, IsChild %d calls in %s s\n' "count-$key-$state" \
            "$f" "$i" "$count_seconds"
    done
    frame_bottom=0
    stop_process "$app_pid"
    stop_process "$sim_pid"
}

# Every round measures each kind at both rates, the order of the kinds turning by one a round.
wine_alone_round() {
    local round="$1" kinds=(floor program) entry count i rate kind
    for entry in "${wine_variants[@]}"; do
        kinds+=("${entry%%=*}")
    done
    count="${#kinds[@]}"
    for rate in 3 120; do
        for ((i = 0; i < count; i++)); do
            kind="${kinds[(i + round - 1) % count]}"
            wine_alone "alone-$kind-$rate" "$kind" "$rate"
        done
    done
}

# w: the program under Wine with everything ticked, its server's and services' CPU beside it.
wine_streaming() {
    local key="$1" o0 o1
    local dir
    dir="$(new_run)"
    start_simulator "$dir" --rate 120
    start_app wine "$dir" "$dir/ttyBOARD"
    wait_port_open "$app_pid" "$sim_tty"
    frame_bottom=2
    tick_log_and_channels "$dir"
    frame_bottom=0
    sleep "$settle"
    o0="$(others_ticks "$app_pid")"
    measure_window "$key" "$app_pid" "$duration"
    o1="$(others_ticks "$app_pid")"
    record "$key.wine_others" "$(ticks_to_seconds $((o1 - o0)))"
    printf '  %-18s Wine server and services meanwhile: CPU %s s\n' "$key" \
        "$(ticks_to_seconds $((o1 - o0)))"
    check_logged "$key" "$dir" $((duration * 10 / 3 / 2))
    stop_process "$app_pid"
    stop_process "$sim_pid"
}

# ---- the run ----------------------------------------------------------------------------------

start_display
echo "Whole-process figures on $(nproc) cores, $(grep -m 1 'model name' /proc/cpuinfo |
    sed 's/.*: //'), Xvfb display $DISPLAY"
echo "Program $program, floors and simulator from $build; windows of $duration s streaming" \
    "and $idle_duration s idle; $rounds round(s), $startup_rounds start-up round(s)"

wants() {
    [[ " $parts " == *" $1 "* ]]
}

if wants w || wants i; then
    setup_wine
fi
wants w && echo "Start-up under Wine"
wants w && for round in $(seq "$startup_rounds"); do
    startup wine-start wine
done

wants s && echo "Start-up"
wants s && for round in $(seq "$startup_rounds"); do
    if ((round % 2 == 1)); then
        startup program-start program
        startup floor-start floor
    else
        startup floor-start floor
        startup program-start program
    fi
done

for round in $(seq "$rounds"); do
    echo "Round $round of $rounds"
    if ((round % 2 == 1)); then
        wants a && streaming program-120 program 120 memory
        wants a && streaming program-120-full program 120 memory full
        wants a && streaming floor-poll-120 floor-poll 120 memory
        wants a && streaming floor-label-120 floor-label 120 -
        wants c && streaming program-1 program 1 -
        wants c && streaming program-1-full program 1 - full
        wants c && streaming floor-poll-1 floor-poll 1 -
        wants d && after_unplug program-unplugged
        wants d && idle program-no-port program
        wants d && idle floor-idle floor
        wants v && side_by_side "$round"
        wants w && streaming program-120-full program 120 - full
        wants w && wine_streaming wine-120-full
        wants i && wine_alone_round "$round"
    else
        wants a && streaming floor-label-120 floor-label 120 -
        wants a && streaming floor-poll-120 floor-poll 120 memory
        wants a && streaming program-120-full program 120 memory full
        wants a && streaming program-120 program 120 memory
        wants c && streaming floor-poll-1 floor-poll 1 -
        wants c && streaming program-1-full program 1 - full
        wants c && streaming program-1 program 1 -
        wants d && idle floor-idle floor
        wants d && idle program-no-port program
        wants d && after_unplug program-unplugged
        wants v && side_by_side "$round"
        wants w && wine_streaming wine-120-full
        wants w && streaming program-120-full program 120 - full
        wants i && wine_alone_round "$round"
    fi
done

if wants i && ((count_seconds > 0)); then
    echo "Counting the calls that ask whether the window is active"
    for kind in floor program "${wine_variants[@]%%=*}"; do
        for rate in 3 120; do
            wine_count "alone-$kind-$rate" "$kind" "$rate"
        done
    done
fi

if ((memory_duration > 0)) && wants m; then
    echo "Memory over $memory_duration s"
    memory_run
fi

median() {
    awk -v k="$1" '$1 == k { print $2 }' "$results" | sort -g |
        awk '{ v[NR] = $1 } END { if (NR == 0) print "n/a"; else if (NR % 2) print v[(NR + 1) / 2];
              else printf "%.6g\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

ratio() {
    awk -v a="$1" -v b="$2" 'BEGIN { if (b + 0 == 0) print "n/a"; else printf "%.2fx", a / b }'
}

line() {
    local label="$1" key="$2" floor_key="$3" unit="$4" value floor_value
    value="$(median "$key")"
    floor_value="$(median "$floor_key")"
    printf '%-46s %8s %-2s floor %8s  ratio %s' "$label" "$value" "$unit" "$floor_value" \
        "$(ratio "$value" "$floor_value")"
    if [[ $key == *.cpu ]]; then
        key="${key%.cpu}.run"
        floor_key="${floor_key%.cpu}.run"
        value="$(median "$key")"
        floor_value="$(median "$floor_key")"
        printf ' | run time %s s, floor %s s, ratio %s' "$value" "$floor_value" \
            "$(ratio "$value" "$floor_value")"
    fi
    printf '\n'
}

# The values of KEY in the order they were measured.
values() {
    awk -v k="$1" '$1 == k { printf "%s%s", sep, $2; sep = " " } END { print "" }' "$results"
}

if wants v; then
    echo
    echo "Side by side, 120 frames/s, $duration s as started, $rounds round(s): run time (s) median," \
        "lowest to highest, each round's; the X server's run time meanwhile, median and each" \
        "round's; ratio of the program's medians to ${variants[0]%%=*}"
    reference="$(median "variant-${variants[0]%%=*}.run")"
    for entry in "${variants[@]}"; do
        key="variant-${entry%%=*}"
        sorted="$(values "$key.run" | tr ' ' '\n' | sort -g)"
        printf '  %-14s %8s s  (%s to %s; %s)  X %s s (%s)  %s\n' "${entry%%=*}" \
            "$(median "$key.run")" "$(head -n 1 <<<"$sorted")" "$(tail -n 1 <<<"$sorted")" \
            "$(values "$key.run")" "$(median "$key.xrun")" "$(values "$key.xrun")" \
            "$(ratio "$(median "$key.run")" "$reference")"
    done
fi
others=no
if wants w; then
    echo
    starts="$(values wine-start.start_ms | tr ' ' '\n' | sort -g)"
    echo "Under Wine: launch to window $(head -n 1 <<<"$starts") ms lowest, $(median wine-start.start_ms) ms" \
        "median over $startup_rounds launches ($(values wine-start.start_ms))"
    printf '(w) CPU over %s s, 120 frames/s, all ticked: under Wine %s s, Linux build %s s, ratio %s\n' \
        "$duration" "$(median wine-120-full.cpu)" "$(median program-120-full.cpu)" \
        "$(ratio "$(median wine-120-full.cpu)" "$(median program-120-full.cpu)")"
    printf '    run time: under Wine %s s, Linux build %s s; each round: Wine %s, Linux %s\n' \
        "$(median wine-120-full.run)" "$(median program-120-full.run)" \
        "$(values wine-120-full.run)" "$(values program-120-full.run)"
    printf '    X server meanwhile: under Wine %s s, Linux build %s s\n' \
        "$(median wine-120-full.xcpu)" "$(median program-120-full.xcpu)"
    echo "    Wine's server and services meanwhile, each round: $(values wine-120-full.wine_others) s"
fi
if wants i; then
    echo
    echo "A window left alone under Wine, $duration s, $rounds round(s): run time (s) of the process," \
        "of Wine's server and services, and both, medians; the ratio of both to the floor's"
    for rate in 3 120; do
        for state in inactive active; do
            floor_total="$(median "alone-floor-$rate-$state.total")"
            for kind in floor program "${wine_variants[@]%%=*}"; do
                key="alone-$kind-$rate-$state"
                printf '  %3s frames/s %-8s %-10s process %s, Wine %s, both %s (each round: %s)  %s' \
                    "$rate" "$state" "$kind" "$(median "$key.run")" "$(median "$key.others")" \
                    "$(median "$key.total")" "$(values "$key.total")" \
                    "$(ratio "$(median "$key.total")" "$floor_total")"
                if ((count_seconds > 0)); then
                    printf '; a tick: GetForegroundWindow %s, IsChild %s' \
                        "$(median "$key.foreground")" "$(median "$key.ischild")"
                fi
                printf '\n'
            done
        done
    done
fi
for part in s a c d m; do
    wants "$part" && others=yes
done
[ "$others" = yes ] || exit 0

echo
echo "Medians: CPU is utime + stime (whole ticks), run time the scheduler's nanosecond count;"
echo "the floor is the bare window, polling the port where one is read"
line "(s) launch to window shown" program-start.start_ms floor-start.start_ms ms
line "    VmRSS after start-up, no port" program-start.rss_idle floor-start.rss_idle kB
line "(a) CPU, 120 frames/s, $duration s" program-120.cpu floor-poll-120.cpu s
line "    the same, LOG DATA and five channels" program-120-full.cpu floor-poll-120.cpu s
line "    floor showing what it read (vs polling)" floor-label-120.cpu floor-poll-120.cpu s
line "    X server CPU meanwhile" program-120.xcpu floor-poll-120.xcpu s
line "    X server CPU, LOG DATA and five channels" program-120-full.xcpu floor-poll-120.xcpu s
line "(c) CPU, 1 frame/s, $duration s" program-1.cpu floor-poll-1.cpu s
line "    the same, LOG DATA and five channels" program-1-full.cpu floor-poll-1.cpu s
line "(d) CPU after an unplug, $idle_duration s (vs idle)" program-unplugged.cpu \
    program-no-port.cpu s
line "    CPU idle, no port, $idle_duration s (vs bare)" program-no-port.cpu floor-idle.cpu s
line "    VmRSS, port open, 120 frames/s" program-120.rss_start floor-poll-120.rss_start kB
line "    VmRSS at the end of (a)" program-120.rss_end floor-poll-120.rss_end kB
if ((memory_duration > 0)); then
    line "(m) VmRSS after start-up, everything ticked" memory.program_start memory.floor_start kB
    line "    VmRSS after $memory_duration s" memory.program_end memory.floor_end kB
    growth="$(awk '$1 == "memory.program_start" { s = $2 } $1 == "memory.program_end" { e = $2 }
                   END { printf "%+d kB (%+.2f %%)", e - s, (e - s) * 100 / s }' "$results")"
    highest="$(awk '$1 == "memory.program" && $2 > m { m = $2 } END { print m }' "$results")"
    echo "    program's growth over the run: $growth; highest sample $highest kB"
fi
