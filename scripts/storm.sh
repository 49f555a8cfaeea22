#!/usr/bin/env bash
# Runs the fault storm (tests/e2e/storm.cpp) on the sanitizer build for
# STORM_SECONDS (60 by default): random keys and bytes, bursts of up to
# 1 MB, window sizes from 0x0 to 500x200, stops (SIGSTOP too) and continues,
# output stalls, through a pseudo-terminal. A crash, a sanitizer report, a hang, CPU spent while
# waiting, or a screen that is not the console model's page fails it; the
# seed it prints (STORM_SEED) repeats a storm.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/need-packages.sh
need_packages cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libvterm-dev tmux

echo "=== storm ==="
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize --target zelva03 e2e_storm
STORM_SECONDS="${STORM_SECONDS:-60}" build/sanitize/tests/e2e/e2e_storm
