#!/usr/bin/env bash
# Makes the README's pictures from the real program under Xvfb with a window manager, one section per
# picture. Usage: scripts/make-pictures.sh [NAME...] (all pictures without a name). Needs a build
# (./run.sh or ./test.sh) and the tools of `scripts/deps.sh --gui-tools` plus openbox.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${BUILD_DIR:-build}
out="$root/docs/pictures"
app=$(realpath "$build/app/vektrainer")
firmware=$(realpath "$build/firmware")
mkdir -p "$out"

for tool in Xvfb openbox xdotool import; do
    command -v "$tool" > /dev/null || { echo "make-pictures: $tool is missing (scripts/deps.sh --gui-tools; apt-get install openbox)" >&2; exit 1; }
done

scratch=$(mktemp -d)
display=:$((90 + RANDOM % 100))
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2> /dev/null || true; done
    wait 2> /dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT

Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp > "$scratch/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY=$display
for _ in $(seq 50); do xdotool getmouselocation > /dev/null 2>&1 && break; sleep 0.1; done
openbox > "$scratch/openbox.log" 2>&1 &
pids+=($!)
sleep 1

export XDG_RUNTIME_DIR="$scratch/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=xcb

# Starts the program with fresh settings (given as lines of its settings file) in the firmware folder;
# sets $window to its main window.
start_program() {
    local config="$scratch/config-$1"
    mkdir -p "$config/Varnolt-Software"
    printf '%s\n' "${@:2}" > "$config/Varnolt-Software/VekTrainer.conf"
    (cd "$firmware" && XDG_CONFIG_HOME="$config" exec "$app" demo.hex) > "$scratch/$1.log" 2>&1 &
    program=$!
    pids+=($program)
    window=""
    for _ in $(seq 100); do
        window=$(xdotool search --sync --onlyvisible --pid "$program" --name VekTrainer 2> /dev/null | head -1) && [[ -n "$window" ]] && break
        sleep 0.1
    done
    [[ -n "$window" ]] || { echo "make-pictures: the program shows no window" >&2; cat "$scratch/$1.log" >&2; exit 1; }
    xdotool windowactivate --sync "$window"
    sleep 0.5
}

stop_program() {
    kill "$program" 2> /dev/null || true
    wait "$program" 2> /dev/null || true
}

# Control > Power from the keyboard: Alt+H opens the menu before Control, Right moves on to Control with
# its first item, Power, selected.
power_on() {
    xdotool key --window "$window" alt+h
    sleep 0.3
    xdotool key --window "$window" Right
    sleep 0.3
    xdotool key --window "$window" Return
    sleep 1
}

shoot() {
    import -window "$window" "$out/$1.png"
    echo "make-pictures: $out/$1.png"
}

# ---- default-window: the window as a new user first sees it, at its first start, after Control > Power ----
picture_default_window() {
    start_program default-window
    power_on
    shoot default-window
    stop_program
}

# ---- builtin-terminal: the window with the terminal inside it, showing the serial monitor's help ----
picture_builtin_terminal() {
    start_program builtin-terminal "[extras]" "builtInTerminal=true"
    power_on
    # Click into the terminal (above the panel), open the serial monitor and ask for help.
    eval "$(xdotool getwindowgeometry --shell "$window")"
    xdotool mousemove --window "$window" $((WIDTH / 2)) $((HEIGHT / 4)) click 1
    sleep 0.3
    xdotool key --window "$window" Return
    sleep 0.5
    xdotool type --window "$window" --delay 30 "?"
    xdotool key --window "$window" Return
    sleep 0.5
    xdotool type --window "$window" --delay 30 "D 1000 20"
    xdotool key --window "$window" Return
    sleep 1
    shoot builtin-terminal
    stop_program
}

# ---- debugger: the window with the debugger dock, stopped in the keypad monitor after a few steps ----
picture_debugger() {
    start_program debugger "[debugger]" "visible=true"
    # Room for the panel and the dock beside it.
    xdotool windowsize --sync "$window" 1260 860
    xdotool windowmove --sync "$window" 0 0
    sleep 0.5
    power_on
    # Click the panel at the bottom of the view (it takes the keyboard), stop the processor and step
    # through the monitor's loop.
    eval "$(xdotool getwindowgeometry --shell "$window")"
    xdotool mousemove --window "$window" 200 $((HEIGHT - 120)) click 1
    sleep 0.3
    xdotool key --window "$window" F5
    sleep 0.5
    for _ in 1 2 3 4 5; do
        xdotool key --window "$window" F11
        sleep 0.2
    done
    sleep 0.5
    shoot debugger
    stop_program
}

# ---- debugger-source: a student's source loaded with Debug > Programm laden, stopped in it, its line marked
# in the dock's Quelltext tab ----
picture_debugger_source() {
    cat > "$scratch/lauflicht.asm" << 'EOF_SOURCE'
; Ein Lauflicht auf den LEDs (Port 0Ch)
LEDS:   equ 0Ch

        org 1000h
start:  ld sp,9C00h
        ld a,1
loop:   out (LEDS),a
        call pause
        rlca
        jr loop

; wartet ein wenig: BC mal herunterzählen
pause:  ld bc,4000h
warte:  dec bc
        ld d,a
        ld a,b
        or c
        ld a,d
        jr nz,warte
        ret
EOF_SOURCE
    start_program debugger-source "[debugger]" "visible=true" "[program]" "folder=$scratch"
    xdotool windowsize --sync "$window" 1260 860
    xdotool windowmove --sync "$window" 0 0
    sleep 0.5
    # Strg+L, the file's path typed into the dialog.
    eval "$(xdotool getwindowgeometry --shell "$window")"
    xdotool mousemove --window "$window" 200 $((HEIGHT - 120)) click 1
    sleep 0.3
    xdotool key --window "$window" ctrl+l
    local dialog=""
    for _ in $(seq 50); do
        dialog=$(xdotool search --onlyvisible --pid "$program" --name "Programm laden" 2> /dev/null | head -1) && [[ -n "$dialog" ]] && break
        sleep 0.1
    done
    [[ -n "$dialog" ]] || { echo "make-pictures: no file dialog" >&2; exit 1; }
    xdotool windowactivate --sync "$dialog"
    sleep 0.5
    xdotool type --delay 20 "lauflicht.asm"
    xdotool key Return
    sleep 2
    xdotool windowactivate --sync "$window"
    xdotool mousemove --window "$window" 200 $((HEIGHT - 120)) click 1
    sleep 0.3
    xdotool key --window "$window" F5
    sleep 0.5
    for _ in 1 2 3; do
        xdotool key --window "$window" F11
        sleep 0.3
    done
    sleep 0.5
    shoot debugger-source
    stop_program
}

all=(default_window builtin_terminal debugger debugger_source)
wanted=("$@")
[[ ${#wanted[@]} -gt 0 ]] || wanted=("${all[@]}")
for name in "${wanted[@]}"; do
    "picture_${name//-/_}"
done
