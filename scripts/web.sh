#!/usr/bin/env bash
# Builds the web page (the "web" preset: emscripten from Debian, installed
# when missing, or the one EMSCRIPTEN_TOOLCHAIN names) and serves it on http://127.0.0.1:8000/ (PORT to change it).
# build/web/zelva03.html (and zelva03-en.html, the English edition) are the
# same pages as one file each, to open from disk.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/need-packages.sh
need_packages cmake ninja-build g++ python3 zopfli
[ -n "${EMSCRIPTEN_TOOLCHAIN:-}" ] || need_packages emscripten
cmake --preset web >/dev/null
cmake --build --preset web
port=${PORT:-8000}
echo "One file each, to open from disk: build/web/zelva03.html, build/web/zelva03-en.html (English)"
echo "Serving build/web/site on http://127.0.0.1:$port/ (Ctrl-C stops)"
exec python3 -m http.server --bind 127.0.0.1 --directory build/web/site "$port"
