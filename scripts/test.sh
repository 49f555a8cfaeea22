#!/usr/bin/env bash
# Checks the formatting, then builds and runs every test: GCC debug, GCC with
# ASan and UBSan, and Clang; the web page (the "web" preset) in headless
# Chromium against the debug build's reference frames, and its reading in
# Firefox and WebKit too; then the fuzzers for
# a while each (scripts/fuzz.sh) and the fault storm through a
# pseudo-terminal (scripts/storm.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/need-packages.sh
need_packages cmake ninja-build g++ clang clang-format pkg-config libgtest-dev libgmock-dev libvterm-dev tmux screen dtach \
    emscripten zopfli chromium nodejs firefox-esr webkit2gtk-driver python3-selenium xvfb poppler-utils
command -v npm >/dev/null || need_packages npm
echo "=== format ==="
git ls-files -z '*.cpp' '*.hpp' | xargs -0 clang-format --dry-run -Werror
for preset in debug sanitize clang; do
    echo "=== $preset ==="
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset"
    ctest --preset "$preset" --timeout 300 -j "$(nproc)"
done
echo "=== web ==="
cmake --preset web >/dev/null
cmake --build --preset web --target all blink_test_page
# puppeteer-core, pinned by the lockfile; it drives Debian's chromium.
need_npm_packages
(cd tests/web && node --test ./*.test.mjs)
scripts/fuzz.sh
scripts/storm.sh
