#!/usr/bin/env bash
# Builds the readers (release) and starts one in this terminal: zelva03, or
# with "en" its English edition, zelva03-en.
set -euo pipefail
cd "$(dirname "$0")/.."
case "${1:-}" in
    "") program=zelva03 ;;
    en) program=zelva03-en ;;
    *) echo "usage: scripts/read.sh [en]" >&2; exit 2 ;;
esac
. scripts/need-packages.sh
need_packages cmake ninja-build g++
cmake --preset release >/dev/null
cmake --build --preset release
exec "build/release/reader/$program"
