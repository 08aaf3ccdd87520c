#!/usr/bin/env bash
# Installs the Windows package into a Wine prefix made for this run alone, as a user would, and
# checks it from outside: the files it puts down, the Start-menu entry, the uninstall entry; the
# installed program starts and shows its window, and closes again; the uninstaller takes away
# everything it put down and nothing of the user's.
#
#   check_windows_package.sh installer|zip PACKAGE WORK_DIR
#
# The tools come from the environment: WINE, WINESERVER, XVFB, XDOTOOL, PYTHON.
set -euo pipefail

mode=$1
package=$2
work=$3
caption="Vestalumen Ver 1.6"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
for tool in "$WINE" "$WINESERVER" "$XVFB" "$XDOTOOL" "$PYTHON"; do
    [ -x "$tool" ] || fail "$tool is missing (scripts/setup installs it)"
done
[ -f "$package" ] || fail "no package $package (cpack makes it)"

# What the package holds, below the folder it is installed or unpacked into.
expected_files=(
    Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll
    doc/README.md doc/docs/screenshot.png doc/docs/screenshot-wine.png
    imageformats/qico.dll
    libgcc_s_seh-1.dll libstdc++-6.dll libwinpthread-1.dll
    licences/GPL-3.txt licences/LGPL-3.txt licences/THIRD-PARTY.txt
    licences/gcc-runtime-copyright.txt licences/mingw-w64-copyright.txt
    platforms/qwindows.dll styles/qwindowsvistastyle.dll
    vestalumen.exe
)

rm -rf "$work"
mkdir -p "$work"
export WINEPREFIX=$work/prefix
# Wine links the user's Desktop, Documents and Downloads to the home folder, so what the test
# unpacks there would meet what other runs on this machine left; the home is the run's own.
export HOME=$work/home
mkdir -p "$HOME"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export LC_ALL=C.UTF-8
unset WINEPATH QT_PLUGIN_PATH QT_QPA_PLATFORM QT_QPA_FONTDIR WAYLAND_DISPLAY
log=$work/wine.log
: >"$log"

xvfb_pid=""
program_pid=""
cleanup() {
    if [ -n "$program_pid" ] && kill -0 "$program_pid" 2>/dev/null; then
        kill "$program_pid" 2>/dev/null || true
    fi
    # The server of this prefix alone, with everything it still runs.
    "$WINESERVER" -k >/dev/null 2>&1 || true
    "$WINESERVER" -w >/dev/null 2>&1 || true
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
}
trap cleanup EXIT

# Everything Wine starts keeps the descriptors it was given, its server and services outliving
# the program; so nothing of Wine gets this script's output, which ctest waits on.
logged() {
    "$@" </dev/null >>"$log" 2>&1
}

# A display of the test's own: Xvfb writes its number once it accepts clients.
exec 8< <("$XVFB" -displayfd 1 -screen 0 1280x800x24 -nolisten tcp 2>>"$work/xvfb.log" &
    echo "pid $!")
read -r _ xvfb_pid <&8 || fail "Xvfb did not start"
number=""
for _ in $(seq 1 100); do
    if read -r -t 0.1 number <&8; then
        break
    fi
done
[ -n "$number" ] || fail "Xvfb gave no display number ($(cat "$work/xvfb.log"))"
export DISPLAY=:$number

mkdir -p "$WINEPREFIX"
logged "$WINESERVER" -p
logged "$WINE" wineboot --init || fail "wineboot failed; Wine's output is in $log"

windows_path() { # a Unix path under the prefix's C: drive, from a Windows one
    local path=${1#C:\\}
    printf '%s/drive_c/%s\n' "$WINEPREFIX" "${path//\\//}"
}

files_below() {
    [ -d "$1" ] || fail "there is no folder $1"
    (cd "$1" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
}
expect_files() { # folder, the files expected there
    local folder=$1
    shift
    local want got
    want=$(printf '%s\n' "$@" | LC_ALL=C sort)
    got=$(files_below "$folder")
    [ "$want" = "$got" ] || fail "$folder holds other files than expected:
$(diff <(echo "$want") <(echo "$got") || true)"
}

# True while a program of this prefix runs whose command line holds TEXT: what Wine started
# for us through the shell is not our child.
prefix_runs() {
    local entry
    for entry in /proc/[0-9]*; do
        if { tr '\0' '\n' <"$entry/environ"; } 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" &&
            { tr '\0' ' ' <"$entry/cmdline"; } 2>/dev/null | grep -qiF "$1"; then
            return 0
        fi
    done
    return 1
}

# Waits for the program's window; then closes it as the close box does (there is no window
# manager to draw one: close_window.py sends what it would), and waits for it to go.
started=0
show_and_close() {
    local window=""
    for _ in $(seq 1 600); do
        window=$("$XDOTOOL" search --onlyvisible --name "^$caption\$" 2>/dev/null | head -n 1) ||
            true
        [ -n "$window" ] && break
        sleep 0.1
    done
    [ -n "$window" ] || fail "no window \"$caption\" within 60 s ($log)"
    echo "window after $((($(date +%s%N) - started) / 1000000)) ms"
    "$PYTHON" "$(dirname "$0")/close_window.py" "$window" || fail "could not close the window"
    for _ in $(seq 1 300); do
        "$XDOTOOL" search --name "^$caption\$" >/dev/null 2>&1 || return 0
        sleep 0.1
    done
    fail "the window is still there 30 s after its close"
}

# Runs the program in a folder and waits for it to end once its window is closed.
run_program() { # working folder (Unix), program (Windows path)
    started=$(date +%s%N)
    (cd "$1" && exec "$WINE" "$2" </dev/null >>"$log" 2>&1) &
    program_pid=$!
    show_and_close
    for _ in $(seq 1 300); do
        kill -0 "$program_pid" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$program_pid" 2>/dev/null; then
        fail "the program did not end within 30 s of its window's close"
    fi
    wait "$program_pid" || fail "the program ended with status $?"
    program_pid=""
}

if [ "$mode" = zip ]; then
    # Unpacked where a user without administrator rights may write: their own folder.
    # Wine names the user's folder after the Unix account.
    user=$(id -un)
    unpacked=$WINEPREFIX/drive_c/users/$user/Downloads
    mkdir -p "$unpacked"
    (cd "$unpacked" && cmake -E tar xf "$package") || fail "could not unpack $package"
    top=$(basename "$package" .zip)
    expect_files "$unpacked/$top" "${expected_files[@]}"
    # Started from Explorer, a program works in its own folder; that is where the log goes.
    run_program "$unpacked/$top" "C:\\users\\$user\\Downloads\\$top\\vestalumen.exe"
    [ -d "$unpacked/$top/Data" ] || fail "the program made no Data folder where it ran"
    echo "PASS: the zip unpacks and the program in it runs"
    exit 0
fi

instdir='C:\Apps\Vestalumen'
installed=$(windows_path "$instdir")
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Vestalumen'
# NSIS takes /D= last and unquoted, so the folder has no space in it.
logged "$WINE" "Z:${package//\//\\}" /S "/D=$instdir" || fail "the installer failed ($log)"

expect_files "$installed" "${expected_files[@]}" Uninstall.exe
menu=$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start\ Menu/Programs/Vestalumen
expect_files "$menu" Uninstall.lnk Vestalumen.lnk
# reg.exe by its full path: a bare name goes through Wine's start.exe, which launches it a second
# time through the shell, and that launch has been seen to fail under load.
reg() {
    "$WINE" 'C:\windows\system32\reg.exe' "$@" </dev/null
}
reg_value() { # key, value: the value's data, as reg query shows it
    reg query "$1" /v "$2" 2>>"$log" | tr -d '\r' | sed -n "s/^ *$2 *REG_[A-Z_]* *//p"
}
reg_key_exists() { # key: true if it is there, false if reg.exe says it is not; a reg.exe that
    # did not run says neither, and fails the test
    local output
    if output=$(reg query "$1" 2>&1); then
        return 0
    fi
    case $output in
        *"Unable to find"*) return 1 ;;
    esac
    fail "reg query $1 did not run: $output"
}
uninstaller=$(reg_value "$uninstall_key" UninstallString)
[ "$uninstaller" = "\"$instdir\\Uninstall.exe\"" ] ||
    fail "the uninstall entry names \"$uninstaller\", not $instdir\\Uninstall.exe"
[ "$(reg_value "$uninstall_key" DisplayName)" = "Vestalumen 1.6" ] ||
    fail "the uninstall entry's name is not Vestalumen 1.6"

# Started from its Start-menu entry, the program works in the users' folder under Documents,
# which the installer made: start-up makes Data there.
documents=$WINEPREFIX/drive_c/users/Public/Documents/Vestalumen\ logs
[ -d "$documents" ] || fail "the installer made no $documents"
[ ! -e "$documents/Data" ] || fail "$documents holds a Data folder before the program ran"
# start opens the entry as Explorer does and returns at once; the program it started is waited
# for by its command line.
started=$(date +%s%N)
(cd "$work" && logged "$WINE" 'C:\windows\system32\start.exe' \
    'C:\ProgramData\Microsoft\Windows\Start Menu\Programs\Vestalumen\Vestalumen.lnk') ||
    fail "the Start-menu entry did not open ($log)"
show_and_close
for _ in $(seq 1 300); do
    prefix_runs vestalumen.exe || break
    sleep 0.1
done
if prefix_runs vestalumen.exe; then
    fail "the program started from the Start menu did not end within 30 s of its window's close"
fi
[ -d "$documents/Data" ] || fail "the program started from the Start menu made no Data in $documents"
[ ! -e "$work/Data" ] || fail "the Start-menu entry started the program in the caller's folder"

# What the user made: a log, a saved chart and the stored port name. Data, which start-up made
# and nothing filled, is the program's own.
printf '12:00:00 1 20.00\r\n' >"$documents/Dati1-1-2026.txt"
printf 'BM' >"$documents/Grafico1-1-2026.bmp"
logged reg add 'HKCU\Software\VestaLink\VestaLink' /v PORTA /t REG_SZ /d COM5 /f ||
    fail "could not store a port name"

# As the system's list of programs does: the uninstaller copies itself into the temporary
# folder (~nsu*.tmp), starts the copy and ends at once; the copy's work is waited for, until
# no copy runs in this prefix and the folder, the menu entry and the uninstall key are gone, or
# 60 s have passed. What is still there then is what the uninstaller leaves behind.
logged "$WINE" "$instdir\\Uninstall.exe" /S || fail "the uninstaller failed ($log)"
for _ in $(seq 1 300); do
    if ! prefix_runs '~nsu' && [ ! -e "$installed" ] && [ ! -e "$menu" ] &&
        ! reg_key_exists "$uninstall_key"; then
        break
    fi
    sleep 0.2
done
[ ! -e "$installed" ] || fail "the uninstaller left behind in $installed: $(files_below "$installed")"
[ ! -e "$menu" ] || fail "the Start-menu folder $menu is still there"
if reg_key_exists "$uninstall_key"; then
    fail "the uninstall entry $uninstall_key is still there"
fi
if reg_key_exists 'HKLM\Software\Vestalumen'; then
    fail "the installer's own key HKLM\\Software\\Vestalumen is still there"
fi
[ -f "$documents/Dati1-1-2026.txt" ] || fail "the uninstaller removed the user's log"
[ -f "$documents/Grafico1-1-2026.bmp" ] || fail "the uninstaller removed the user's picture"
[ ! -e "$documents/Data" ] || fail "the uninstaller left the empty Data folder behind"
[ "$(reg_value 'HKCU\Software\VestaLink\VestaLink' PORTA)" = COM5 ] ||
    fail "the uninstaller removed the stored port name"
echo "PASS: installed, ran, uninstalled; the user's files and port name stay"
