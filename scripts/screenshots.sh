#!/usr/bin/env bash
# Screenshots of the reader in a real terminal: xterm (DejaVu Sans Mono 14,
# 80x25, UTF-8, 256 colours) on a virtual X display, typed into with
# xdotool, captured with ImageMagick's import. Writes the title, page 7 and
# the closing picture left on the screen after the end to
# docs/screenshots/title.png, page.png and closing.png.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/need-packages.sh
need_packages cmake ninja-build g++ xvfb xterm xdotool imagemagick fonts-dejavu-core x11-utils
cmake --preset release >/dev/null
cmake --build --preset release
program="$PWD/build/release/reader/zelva03"
out=docs/screenshots
mkdir -p "$out"

work="$(mktemp -d)"
xvfb=""
xterm=""
cleanup() {
    [ -n "$xterm" ] && kill "$xterm" 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# A display number nobody uses.
display=""
for n in $(seq 90 189); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
        display=":$n"
        break
    fi
done
[ -n "$display" ] || { echo "no free X display number" >&2; exit 1; }
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
export DISPLAY="$display"
for _ in $(seq 100); do
    xdpyinfo >/dev/null 2>&1 && break
    sleep 0.1
done
xdpyinfo >/dev/null 2>&1 || { cat "$work/xvfb.log" >&2; echo "Xvfb did not start" >&2; exit 1; }

# The shell keeps the window open after the reader ends, so the closing
# picture it leaves on the normal screen can be taken too.
LC_ALL=C.UTF-8 xterm -fa 'DejaVu Sans Mono' -fs 14 -geometry 80x25 -u8 -tn xterm-256color \
    -fg '#AAAAAA' -bg black -T zelva03-screenshot -e sh -c "'$program'; exec sleep 600" &
xterm=$!
window="$(timeout 20 xdotool search --sync --name '^zelva03-screenshot$' | head -n 1)"
xdotool windowfocus --sync "$window"

snapshot() { import -window "$window" ppm:- 2>/dev/null | md5sum; }
# Waits until the window differs from `$1` (a snapshot) and then stays the
# same for a moment; prints the snapshot it settled on.
settle() {
    local before="$1" last="" now same=0
    for _ in $(seq 150); do
        sleep 0.1
        now="$(snapshot)"
        if [ "$now" != "$before" ] && [ "$now" = "$last" ]; then
            same=$((same + 1))
            [ "$same" -ge 4 ] && { echo "$now"; return 0; }
        else
            same=0
        fi
        last="$now"
    done
    echo "the screen did not settle" >&2
    return 1
}
shoot() { import -window "$window" -strip "$out/$1.png"; }

screen="$(settle none)"
shoot title
xdotool key --delay 150 x Return Return Return Return Return Return  # any key, then to page 7
screen="$(settle "$screen")"
shoot page
xdotool key grave  # leave: the closing picture, then the program ends
settle "$screen" >/dev/null
shoot closing
echo "wrote $out/title.png $out/page.png $out/closing.png"
