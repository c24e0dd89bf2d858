# Sourced by the set-up scripts. need_packages installs the Debian packages it
# is given that are missing, when run as root; otherwise it names them and
# the command that installs them, and fails.
need_packages() {
    missing=""
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed" || missing="$missing $package"
    done
    [ -n "$missing" ] || return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "$(basename "$0"): this needs$missing; install with: sudo apt-get install$missing" >&2
        exit 1
    fi
    echo "$(basename "$0"): installing$missing" >&2
    apt-get update -qq
    # shellcheck disable=SC2086 # one word per package
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing >/dev/null
}

# What building the program needs.
build_packages="g++ cmake ninja-build libncurses-dev"
