#!/usr/bin/env bash
# Builds the benchmarks (the "bench" preset, release) and prints every figure:
# bytes per screen transition for each terminal profile against a full
# repaint and ncurses, CPU per screen, allocations and peak memory, and
# zelva03 itself in a pseudo-terminal (start-up, idle CPU, memory, heap use
# under valgrind); then the web page in headless Chromium (its size part by
# part, the time to the title beside a page of only its picture, page turns,
# tasks while a page waits, allocations). `bench.sh web`
# gives the web page's figures alone. Installs the Debian packages it needs
# when missing (ncurses-term: the terminal types ncurses draws the other
# profiles for).
# Figures only: nothing here passes or fails.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/need-packages.sh
need_packages cmake ninja-build g++ emscripten zopfli chromium nodejs
command -v npm >/dev/null || need_packages npm

web() {
    echo
    echo "=== The web page in headless Chromium ==="
    cmake --preset web >/dev/null
    cmake --build --preset web --target zelva03_page zelva03_en_page zelva03_counting_page
    need_npm_packages
    node bench/web.mjs build/web/zelva03.html build/web/bench/zelva03-counting.html build/web/zelva03-en.html
    # Beside it, what a browser DOS emulator weighs. The registry's metadata
    # carries no size, so npm packs it in a dry run: the tarball is fetched
    # and measured, never unpacked into the tree or run.
    local package scratch
    scratch=$(mktemp -d)
    for package in emulators js-dos; do
        (cd "$scratch" && npm pack "$package" --dry-run --json 2>/dev/null) |
            node -e 'let s="";process.stdin.on("data",d=>s+=d).on("end",()=>{try{const p=JSON.parse(s)[0];
                console.log(`npm package ${p.id}: ${p.size} bytes packed, ${p.unpackedSize} unpacked, ${p.entryCount} files`)}
                catch{console.log("npm package '"$package"': could not be measured")}})'
    done
    rm -rf "$scratch"
}
if [ "${1:-}" = web ]; then
    web
    exit 0
fi
need_packages libbenchmark-dev libncurses-dev ncurses-base ncurses-term valgrind

build=build/bench
cmake --preset bench >/dev/null
cmake --build --preset bench --target zelva_benchmarks zelva03
bin=$build/bench

echo
echo "=== Bytes per transition, each terminal profile ==="
"$bin/zelva_bench_bytes" --each "$build/transitions.txt"

echo
echo "=== CPU per screen (Google Benchmark, 5 repetitions) ==="
"$bin/zelva_bench_cpu" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

echo
echo "=== Allocations and memory ==="
"$bin/zelva_bench_alloc"

echo
echo "=== zelva03 in a pseudo-terminal ==="
reader=$build/reader/zelva03
"$bin/zelva_bench_pty" startup 20 -- "$reader"
# A terminal that answers nothing: the title after the short wait for answers.
"$bin/zelva_bench_pty" startup 20 --answer none -- "$reader"
# The first frames for each kind of terminal's answers.
for answer in xterm screen linux; do
    "$bin/zelva_bench_pty" short --answer "$answer" -- "$reader" | sed -n 1p
done
"$bin/zelva_bench_pty" reading --idle 5 --frames "$build/pty-frames.txt" -- "$reader"
# Our byte figures come from a model of the terminal platform: check them
# against what zelva03 really wrote, frame by frame.
if awk 'NR > 1 { print $(NF - 3) }' "$build/transitions.txt" | cmp -s - "$build/pty-frames.txt"; then
    echo "  each of its frames has the size given for that transition under 'Bytes per transition'"
else
    echo "  NOTE: its frames differ from the 'Bytes per transition' figures:" \
        "compare $build/pty-frames.txt with $build/transitions.txt"
fi

echo
echo "Heap use of zelva03 under valgrind (memcheck, the whole process):"
heap() {  # the heap summary of zelva03 run in mode $1 of zelva_bench_pty
    local log=$build/valgrind-$1.log
    if "$bin/zelva_bench_pty" "$1" --timeout 120 -- valgrind --log-file="$log" "$reader" >/dev/null; then
        grep -o 'total heap usage: .*' "$log" || echo "no heap summary in $log"
    else
        echo "the run under valgrind failed; see $log"
    fi
}
allocs() { sed -nE 's/total heap usage: ([0-9,]+) allocs.*/\1/p' <<<"$1" | tr -d ,; }
short=$(heap short)
full=$(heap reading)
echo "  title, page 1, leave:   $short"
echo "  the full reading:       $full"
if [ -n "$(allocs "$short")" ] && [ -n "$(allocs "$full")" ]; then
    echo "  added by the reading's other 162 page turns: $(($(allocs "$full") - $(allocs "$short"))) allocations"
fi

web
