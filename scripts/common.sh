# Sourced by the other scripts. Progress goes to standard error; standard output is the caller's.
# LUMETRA_PRESET chooses the build: default, asan or tsan.

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
preset=${LUMETRA_PRESET:-default}
build=$root/build
[ "$preset" = default ] || build=$root/build-$preset

# install_packages [LIST]: the packages of LIST (scripts/packages.txt by default) that are missing.
install_packages() {
    local wanted missing sudo=
    wanted=$(grep -vE '^(#|$)' "${1:-$root/scripts/packages.txt}" | sort -u)
    missing=$(comm -23 - <(dpkg-query -W -f '${db:Status-Status} ${Package}\n' |
        sed -n 's/^installed //p' | sort -u) <<<"$wanted")
    [ -n "$missing" ] || return 0
    if [ "$(id -u)" != 0 ]; then
        command -v sudo >/dev/null ||
            fail "Missing packages; as root, run: apt-get install" $missing
        sudo=sudo
    fi
    echo "Installing" $missing >&2
    # A user whom sudo refuses, or a failed download, would end with apt's or sudo's own lines.
    { $sudo apt-get update -qq && $sudo env DEBIAN_FRONTEND=noninteractive \
        apt-get install -y -qq --no-install-recommends $missing; } >&2 ||
        fail "Unable to install the missing packages; as root, run: apt-get install" $missing
}

# fail LINE: the one line that says what to do, and the end.
fail() {
    echo "$*" >&2
    exit 1
}

# A build folder that cannot be written would give a stack of the compiler's errors instead.
check_build_folder() {
    local folder=$build
    while [ ! -e "$folder" ]; do folder=$(dirname "$folder"); done
    [ -d "$folder" ] && [ -w "$folder" ] && [ -x "$folder" ] ||
        fail "Unable to write to $folder, which holds the build folder: make it writable," \
            "or work in a copy of the tree that you can write to."
}

# build_targets [TARGET...]
build_targets() {
    install_packages
    check_build_folder
    [ -f "$build/build.ninja" ] || cmake -S "$root" --preset "$preset" >&2
    cmake --build "$build" --target "${@:-all}" >&2
}
