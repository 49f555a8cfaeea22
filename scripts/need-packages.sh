# Installs the Debian packages named as arguments that are missing.
# Sourced by the other scripts; runs apt-get update once, only if needed.
need_packages() {
    local missing=() package
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}" >&2
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# Installs the browser tests' npm packages, pinned by tests/web's lockfile,
# when they are missing or older than it.
need_npm_packages() {
    (
        cd tests/web
        [ node_modules/.package-lock.json -nt package-lock.json ] || npm ci --no-audit --no-fund
    )
}
