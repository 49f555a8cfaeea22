#!/usr/bin/env bash
# Builds the libFuzzer targets (the fuzz preset, Clang) and runs each one:
# first on every input saved under tests/fuzz/regressions/<target>/, then
# for FUZZ_SECONDS (45 by default) on a copy of its seed corpus
# (tests/fuzz/corpus/<name>/ for <name>_fuzz), so the seeds stay as they are.
# A crash, a failed check, a leak or a hang fails the run, and the input
# that caused it is saved under tests/fuzz/regressions/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/need-packages.sh
need_packages cmake ninja-build clang libclang-rt-14-dev pkg-config libgtest-dev libgmock-dev libvterm-dev tmux screen dtach

seconds="${FUZZ_SECONDS:-45}"
targets=(console_fuzz key_decoder_fuzz)

echo "=== fuzz ==="
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failed=0
passed=0
for target in "${targets[@]}"; do
    binary="build/fuzz/tests/fuzz/$target"
    regressions="tests/fuzz/regressions/$target"

    saved=()
    [ -d "$regressions" ] && mapfile -t saved < <(find "$regressions" -type f ! -name '*.md' | sort)
    if [ ${#saved[@]} -gt 0 ]; then
        echo "--- $target: replaying ${#saved[@]} saved regression input(s)"
        if ! "$binary" -timeout=10 "${saved[@]}" >"$work/$target.replay.log" 2>&1; then
            cat "$work/$target.replay.log"
            echo "FAIL $target: a saved regression input fails again (see above)" >&2
            failed=$((failed + 1))
            continue
        fi
    fi

    corpus="$work/$target.corpus"
    artifacts="$work/$target.artifacts"
    mkdir -p "$corpus" "$artifacts"
    cp "tests/fuzz/corpus/${target%_fuzz}/"* "$corpus/"
    echo "--- $target: fuzzing for ${seconds}s"
    if "$binary" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
        -artifact_prefix="$artifacts/" "$corpus" >"$work/$target.log" 2>&1; then
        grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb|stat::new_units_added)' \
            "$work/$target.log" || true
        grep -E '#[0-9]+.*(DONE|pulse|NEW)' "$work/$target.log" | tail -1 || true
        passed=$((passed + 1))
    else
        tail -n 60 "$work/$target.log"
        mkdir -p "$regressions"
        for artifact in "$artifacts"/*; do
            [ -e "$artifact" ] || continue
            cp "$artifact" "$regressions/"
            echo "saved $regressions/$(basename "$artifact")" >&2
        done
        echo "FAIL $target: the input above is saved under $regressions/; it becomes a regression" \
            "case, replayed first by every run of this script: fix the fault, keep the input." >&2
        failed=$((failed + 1))
    fi
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
