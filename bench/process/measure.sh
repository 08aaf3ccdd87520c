#!/usr/bin/env bash
# Whole-process figures for the program, each against a floor measured in the same run.
#
# The board simulator streams into a pseudo-terminal; the program (or the floor window) runs on
# a display of its own, in a fresh working directory with a settings store of its own, so a
# user's stored port name and files are never touched. CPU time comes from /proc/PID/stat
# (utime + stime, every thread of the process), memory from VmRSS in /proc/PID/status.
#
#   a  the program, board at 120 frames/s, CPU over DURATION s
#   b  the floor window polling the same port every 300 ms, same rate and window
#   c  the program and the polling floor with the board at 1 frame/s
#   d  the program over IDLE_DURATION s after the board is unplugged, against the program with
#      a port name that does not exist and the bare floor window (no port at all)
#   e  resident memory after start-up and at the end of the 120 frames/s window
#
# The configurations are measured ROUNDS times, the order alternating between rounds, and the
# medians are printed with their ratio to the floor.
#
# Environment (defaults in brackets):
#   BUILD_DIR      build folder with app/vestalumen, tools/vesta-board-sim, bench/floor_window
#                  [build/ci]; a Release or RelWithDebInfo build gives the figures that count
#   DURATION       seconds of each streaming window [60]
#   IDLE_DURATION  seconds measured after an unplug and while idle [30]
#   ROUNDS         times each configuration is measured [3]
#   SETTLE         seconds between the port being open and the start of a window [2]
#   UNPLUG_AFTER   frames the simulator sends before it unplugs [600: 5 s at 120 frames/s, so
#                  the program has opened the port (about 2 s after start) and read frames first]
#   PLATFORM       xvfb (a real X window on a private Xvfb display) or offscreen [xvfb]
# A quick check: DURATION=10 IDLE_DURATION=5 ROUNDS=1 bench/process/measure.sh
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$(realpath -m "${BUILD_DIR:-$repo/build/ci}")"
duration="${DURATION:-60}"
idle_duration="${IDLE_DURATION:-30}"
rounds="${ROUNDS:-3}"
settle="${SETTLE:-2}"
unplug_after="${UNPLUG_AFTER:-600}"
platform="${PLATFORM:-xvfb}"

program="$build/app/vestalumen"
simulator="$build/tools/vesta-board-sim"
floor="$build/bench/floor_window"
for binary in "$program" "$simulator" "$floor"; do
    if [ ! -x "$binary" ]; then
        echo "measure.sh: $binary is missing; build the targets vestalumen vesta-board-sim" \
            "floor_window in $build first" >&2
        exit 1
    fi
done

clk_tck="$(getconf CLK_TCK)"
work="$(mktemp -d "${TMPDIR:-/tmp}/vesta-measure.XXXXXX")"
results="$work/results"
: >"$results"

# Every process this script starts, so cleanup ends exactly those and nothing else.
started=()
xvfb_pid=""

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
    if [ "$platform" = offscreen ]; then
        export QT_QPA_PLATFORM=offscreen
        unset DISPLAY
        return
    fi
    [ "$platform" = xvfb ] || fail "PLATFORM must be xvfb or offscreen"
    command -v Xvfb >/dev/null || fail "Xvfb is not installed"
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

# Starts KIND (program, floor-poll or floor) in the run folder with PORT; sets app_pid.
start_app() {
    local kind="$1" dir="$2" port="$3"
    local quoted="${port//\\/\\\\}"
    quoted="${quoted//\"/\\\"}"
    printf '[VestaLink]\nPORTA="%s"\n' "$quoted" >"$dir/config/VestaLink/VestaLink.conf"
    local -a command
    case "$kind" in
    program) command=("$program") ;;
    floor-poll) command=("$floor" --poll "$port") ;;
    floor) command=("$floor") ;;
    *) fail "unknown kind $kind" ;;
    esac
    (
        cd "$dir/cwd"
        export XDG_CONFIG_HOME="$dir/config" XDG_RUNTIME_DIR="$dir/runtime"
        exec "${command[@]}"
    ) >"$dir/app.out" 2>"$dir/app.err" &
    app_pid=$!
    started+=("$app_pid")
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

# Sleeps for a window and records the process's CPU (and the X server's) over it.
measure_window() {
    local key="$1" pid="$2" seconds="$3"
    local cpu0 cpu1 ns0 ns1 x0=0 x1=0 rchar0 rchar1 syscr0 syscr1
    cpu0="$(cpu_ticks "$pid")"
    ns0="$(exec_ns "$pid")"
    rchar0="$(io_field "$pid" rchar)"
    syscr0="$(io_field "$pid" syscr)"
    if [ -n "$xvfb_pid" ]; then
        x0="$(cpu_ticks "$xvfb_pid")"
    fi
    sleep "$seconds"
    kill -0 "$pid" 2>/dev/null || fail "$key: the process ended during its window"
    cpu1="$(cpu_ticks "$pid")"
    ns1="$(exec_ns "$pid")"
    rchar1="$(io_field "$pid" rchar)"
    syscr1="$(io_field "$pid" syscr)"
    if [ -n "$xvfb_pid" ]; then
        x1="$(cpu_ticks "$xvfb_pid")"
    fi
    local cpu run xcpu
    cpu="$(ticks_to_seconds $((cpu1 - cpu0)))"
    run="$(awk -v a="$ns0" -v b="$ns1" 'BEGIN { printf "%.4f", (b - a) / 1e9 }')"
    xcpu="$(ticks_to_seconds $((x1 - x0)))"
    record "$key.cpu" "$cpu"
    record "$key.run" "$run"
    record "$key.xcpu" "$xcpu"
    printf '  %-18s CPU %5s s (run time %s s) over %s s, X server %s s; read %d bytes in %d calls\n' \
        "$key" "$cpu" "$run" "$seconds" "$xcpu" $((rchar1 - rchar0)) $((syscr1 - syscr0))
}

# ---- configurations ---------------------------------------------------------------------------

# a, b, c: KIND against the board streaming at RATE frames/s.
streaming() {
    local key="$1" kind="$2" rate="$3" with_memory="$4"
    local dir
    dir="$(new_run)"
    start_simulator "$dir" --rate "$rate"
    start_app "$kind" "$dir" "$dir/ttyBOARD"
    wait_port_open "$app_pid" "$sim_tty"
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
    for _ in $(seq 1200); do
        [ -L "$dir/ttyBOARD" ] || break
        sleep 0.05
    done
    [ ! -L "$dir/ttyBOARD" ] || fail "$key: the simulator did not unplug"
    # The port must have been open when the cable went, or this would measure the idle program.
    holds "$app_pid" "$sim_tty" || fail "$key: the program did not hold the port at the unplug"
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

# ---- the run ----------------------------------------------------------------------------------

start_display
echo "Whole-process figures on $(nproc) cores, $(grep -m 1 'model name' /proc/cpuinfo |
    sed 's/.*: //'), platform $platform${DISPLAY:+ (display $DISPLAY)}"
echo "Binaries from $build; windows of $duration s streaming and $idle_duration s idle;" \
    "$rounds round(s)"

for round in $(seq "$rounds"); do
    echo "Round $round of $rounds"
    if ((round % 2 == 1)); then
        streaming program-120 program 120 memory
        streaming floor-poll-120 floor-poll 120 memory
        streaming program-1 program 1 -
        streaming floor-poll-1 floor-poll 1 -
        after_unplug program-unplugged
        idle program-no-port program
        idle floor-idle floor
    else
        streaming floor-poll-120 floor-poll 120 memory
        streaming program-120 program 120 memory
        streaming floor-poll-1 floor-poll 1 -
        streaming program-1 program 1 -
        idle floor-idle floor
        idle program-no-port program
        after_unplug program-unplugged
    fi
done

median() {
    awk -v k="$1" '$1 == k { print $2 }' "$results" | sort -g |
        awk '{ v[NR] = $1 } END { if (NR == 0) print "n/a"; else if (NR % 2) print v[(NR + 1) / 2];
              else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

ratio() {
    awk -v a="$1" -v b="$2" 'BEGIN { if (b + 0 == 0) print "n/a"; else printf "%.2fx", a / b }'
}

line() {
    local label="$1" key="$2" floor_key="$3" unit="$4" value floor_value
    value="$(median "$key")"
    floor_value="$(median "$floor_key")"
    printf '%-44s %8s %-2s floor %8s  ratio %s' "$label" "$value" "$unit" "$floor_value" \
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

echo
echo "Medians of $rounds round(s): CPU is utime + stime (whole ticks), run time the scheduler's"
echo "nanosecond count; the floor is the bare window, polling the port where one is read"
line "(a) CPU, 120 frames/s, $duration s" program-120.cpu floor-poll-120.cpu s
line "    X server CPU meanwhile" program-120.xcpu floor-poll-120.xcpu s
line "(c) CPU, 1 frame/s, $duration s" program-1.cpu floor-poll-1.cpu s
line "(d) CPU after an unplug, $idle_duration s (vs idle)" program-unplugged.cpu \
    program-no-port.cpu s
line "    CPU idle, no port, $idle_duration s (vs bare)" program-no-port.cpu floor-idle.cpu s
line "(e) VmRSS after start-up" program-120.rss_start floor-poll-120.rss_start kB
line "    VmRSS at the end of (a)" program-120.rss_end floor-poll-120.rss_end kB
