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

# Whether a package, as "NAME" or "NAME:ARCH", is installed.
installed() {
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "ok installed"
}

# Makes a foreign Debian architecture ready for a cross build and for
# running its programs under qemu-user, when run as root: the architecture
# added to dpkg, its cross compiler, qemu-user with binfmt (the tests start
# the program itself), its runtime and test libraries at the machine's own
# versions (a Multi-Arch: same package must match the machine's copy), and
# ncurses' development files unpacked into build/cross/sysroot-ARCH: they
# need the C library's development files, which cannot be installed where the
# machine's own (or its kernel headers) are a security update newer than the
# foreign ones the package lists hold.
prepare_foreign() {
    arch=$1
    own=$(dpkg --print-architecture)
    if [ "$(id -u)" -ne 0 ]; then
        echo "$(basename "$0"): setting up $arch needs root" >&2
        exit 1
    fi
    export DEBIAN_FRONTEND=noninteractive
    if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
        dpkg --add-architecture "$arch"
        apt-get update -qq
    fi
    need_packages "crossbuild-essential-$arch" qemu-user qemu-user-binfmt binfmt-support
    wanted=""
    for package in libc6 libgcc-s1 libstdc++6 libtinfo6 libncurses6 libncursesw6 libvterm0 libvterm-dev libgtest-dev; do
        installed "$package:$arch" && continue
        version=$(dpkg-query -W -f='${Version}' "$package:$own" 2>/dev/null || true)
        wanted="$wanted $package:$arch${version:+=$version}"
    done
    if [ -n "$wanted" ]; then
        echo "$(basename "$0"): installing$wanted" >&2
        # shellcheck disable=SC2086 # one word per package
        apt-get install -y -qq --no-install-recommends $wanted >/dev/null
    fi
    sysroot=$PWD/build/cross/sysroot-$arch
    if [ ! -e "$sysroot/usr/include/term.h" ]; then
        debs=$PWD/build/cross/debs-$arch
        mkdir -p "$sysroot" "$debs"
        version=$(dpkg-query -W -f='${Version}' "libncurses-dev:$own")
        (cd "$debs" && apt-get download -qq "libncurses-dev:$arch=$version" >/dev/null)
        dpkg -x "$debs"/libncurses-dev_*_"$arch".deb "$sysroot"
    fi
    [ -e /proc/sys/fs/binfmt_misc/status ] || mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
    update-binfmts --enable >/dev/null 2>&1 || true
}
