#!/usr/bin/env bash
# Builds the reader (release) and starts it in this terminal.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/need-packages.sh
need_packages cmake ninja-build g++
cmake --preset release >/dev/null
cmake --build --preset release
exec build/release/reader/zelva03
