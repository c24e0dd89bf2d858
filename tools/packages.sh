# Sourced by the set-up scripts: installing what they need.

# apt-get and dpkg wait this long for another's lock (an unattended upgrade,
# a second script) rather than fail at once.
apt_wait="-o DPkg::Lock::Timeout=300"

# Installs the Debian packages it is given that are missing, when run as
# root; otherwise names them and the command that installs them, and fails.
need_packages() {
    missing=""
    for package in "$@"; do
        installed "$package" || missing="$missing $package"
    done
    [ -n "$missing" ] || return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "$(basename "$0"): this needs$missing; install with: sudo apt-get install$missing" >&2
        exit 1
    fi
    echo "$(basename "$0"): installing$missing" >&2
    # shellcheck disable=SC2086 # one word per option
    apt-get update -qq $apt_wait
    # shellcheck disable=SC2086 # one word per option and package
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $apt_wait $missing >/dev/null
}

# Installs what debian/control's Build-Depends name, for the build profile
# given (nocheck: the program alone) or for the build with its tests, where
# any is missing: the one list of what building and testing need.
need_build_deps() {
    need_packages dpkg-dev
    profile=${1:+--build-profiles=$1}
    dpkg-checkbuilddeps ${1:+-P$1} >/dev/null 2>&1 && return 0
    if [ "$(id -u)" -ne 0 ]; then
        dpkg-checkbuilddeps ${1:+-P$1} >&2 || true
        echo "$(basename "$0"): install them with: sudo apt-get build-dep $profile ./" >&2
        exit 1
    fi
    echo "$(basename "$0"): installing the build dependencies of debian/control" >&2
    # shellcheck disable=SC2086 # one word per option
    apt-get update -qq $apt_wait
    # shellcheck disable=SC2086 # one word per option
    DEBIAN_FRONTEND=noninteractive apt-get build-dep -y -qq --no-install-recommends $apt_wait $profile ./ >/dev/null
}

# Whether a package, as "NAME" or "NAME:ARCH", is installed.
installed() {
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "ok installed"
}

# Exit status for "this machine's archive cannot give what a cross build
# needs": the caller may go on without that architecture.
cannot_cross=77

# Makes a foreign Debian architecture ready for a cross build and for
# running its programs under qemu-user, when run as root: the architecture
# added to dpkg, its cross compiler, qemu-user with binfmt (the tests start
# the program itself), its runtime and test libraries at the machine's own
# versions (a Multi-Arch: same package must match the machine's copy), and
# ncurses' development files with the terminfo library they link to
# unpacked into build/cross/sysroot-ARCH: they need the C library's
# development files, which cannot be installed where the machine's own (or
# its kernel headers) are a security update newer than the foreign ones the
# package lists hold. Where the archive has no such architecture, or not the
# machine's C library for it, it says so and ends with $cannot_cross before
# changing anything.
prepare_foreign() {
    arch=$1
    own=$(dpkg --print-architecture)
    if [ "$(id -u)" -ne 0 ]; then
        echo "$(basename "$0"): setting up $arch needs root" >&2
        exit 1
    fi
    export DEBIAN_FRONTEND=noninteractive
    if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
        check_archive_has "$arch"  # it fetched the package lists of the architectures dpkg now has
        dpkg --add-architecture "$arch"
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
        apt-get install -y -qq --no-install-recommends $apt_wait $wanted >/dev/null
    fi
    sysroot=$PWD/build/cross/sysroot-$arch
    if [ ! -e "$sysroot/usr/include/term.h" ]; then
        debs=$(download_folder)
        mkdir -p "$sysroot"
        version=$(dpkg-query -W -f='${Version}' "libncurses-dev:$own")
        (cd "$debs" && apt-get download -qq "libncurses-dev:$arch=$version" "libtinfo6:$arch=$version" >/dev/null)
        for deb in "$debs"/*.deb; do dpkg -x "$deb" "$sysroot"; done
        rm -rf "$debs"
    fi
    register_emulator "$arch"
}

# A folder apt downloads into as its own unprivileged user (_apt), so that
# it keeps its sandbox; the caller removes it.
download_folder() {
    folder=$(mktemp -d)
    chmod 755 "$folder"
    if id _apt >/dev/null 2>&1; then chown _apt "$folder"; fi
    echo "$folder"
}

# Fails with $cannot_cross, saying why, unless the package lists name the
# architecture and the archive gives the machine's C library for it; looks
# through apt's own option, so that dpkg is left as it was.
check_archive_has() {
    arch=$1
    # The architectures dpkg has, and this one: apt's list of them replaces
    # dpkg's, whose package lists an update would otherwise drop.
    with_arch=""
    for known in $(dpkg --print-architecture) $(dpkg --print-foreign-architectures) "$arch"; do
        with_arch="$with_arch -o APT::Architectures::=$known"
    done
    # shellcheck disable=SC2086 # one word per option
    apt-get update -qq $with_arch $apt_wait
    if ! grep -qs "^Architectures:.* $arch\( \|$\)" /var/lib/apt/lists/*Release; then
        echo "$(basename "$0"): this machine's archive has no $arch; nothing was changed" >&2
        exit "$cannot_cross"
    fi
    version=$(dpkg-query -W -f='${Version}' "libc6:$(dpkg --print-architecture)")
    probe=$(download_folder)
    # shellcheck disable=SC2086 # one word per option
    if ! (cd "$probe" && apt-get download -qq $with_arch "libc6:$arch=$version" >/dev/null 2>&1); then
        rm -rf "$probe"
        echo "$(basename "$0"): this machine's archive cannot give libc6:$arch $version, the machine's own C library; nothing was changed" >&2
        exit "$cannot_cross"
    fi
    rm -rf "$probe"
}

# The qemu-user emulator of a Debian architecture, by its binfmt name.
emulator_of() {
    case $1 in
        armhf | armel) echo arm ;;
        arm64) echo aarch64 ;;
        ppc64el) echo ppc64le ;;
        *) echo "$1" ;;
    esac
}

# Makes the kernel start the architecture's programs under qemu-user, where
# it does not already. Debian 12 and 13 register the emulators through
# binfmt-support; where that leaves this one unregistered, or registered with
# an interpreter this root lacks (a container or chroot sharing another
# system's kernel), it alone is registered from its binfmt.d file, opened at
# once (flag F) so that it works from any root. The kernel's registrations
# are the host's: no other emulator is touched.
register_emulator() {
    arch=$1
    runs_foreign "$arch" && return 0
    [ -e /proc/sys/fs/binfmt_misc/status ] || mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
    update-binfmts --enable "qemu-$(emulator_of "$arch")" >/dev/null 2>&1 || true
    runs_foreign "$arch" && return 0
    conf=/usr/lib/binfmt.d/qemu-$(emulator_of "$arch").conf
    if [ -e "$conf" ]; then
        line=$(grep -v '^#' "$conf" | head -n 1)
        name=$(echo "$line" | cut -d: -f2)
        interpreter=$(echo "$line" | cut -d: -f7)
        flags=$(echo "$line" | cut -d: -f8)
        entry=/proc/sys/fs/binfmt_misc/$name
        if [ -e "$entry" ]; then
            replaced_entry=$(registration_of "$entry")
            echo -1 >"$entry"
        fi
        case $flags in *F*) ;; *) line=$line"F" ;; esac
        [ -e "$interpreter" ] && echo "$line" >/proc/sys/fs/binfmt_misc/register
    fi
    runs_foreign "$arch" || {
        echo "$(basename "$0"): the kernel does not run $arch programs under qemu-user" >&2
        exit 1
    }
}

# The line that registers an entry of the kernel's as it stands.
registration_of() {
    entry_bytes() { sed -n "s/^$1 //p" "$2" | sed 's/../\\x&/g'; }
    printf ':%s:M:%s:%s:%s:%s:%s\n' "$(basename "$1")" "$(sed -n 's/^offset //p' "$1")" "$(entry_bytes magic "$1")" \
        "$(entry_bytes mask "$1")" "$(sed -n 's/^interpreter //p' "$1")" "$(sed -n 's/^flags: //p' "$1")"
}

# Puts back the entry register_emulator replaced, if it did: the kernel's
# registrations are the host's, and a root's emulator must not outlive the
# run that needed it.
restore_emulator() {
    [ -n "${replaced_entry:-}" ] || return 0
    name=$(echo "$replaced_entry" | cut -d: -f2)
    [ -e "/proc/sys/fs/binfmt_misc/$name" ] && echo -1 >"/proc/sys/fs/binfmt_misc/$name"
    echo "$replaced_entry" >/proc/sys/fs/binfmt_misc/register ||
        echo "$(basename "$0"): could not register $name again as it was: $replaced_entry" >&2
    replaced_entry=
}

# Whether a program built by the architecture's cross compiler runs here.
runs_foreign() {
    probe=$(mktemp -d)
    printf 'int main(void) { return 0; }\n' >"$probe/probe.c"
    "$(dpkg-architecture -a "$1" -qDEB_HOST_GNU_TYPE 2>/dev/null)-gcc" -o "$probe/probe" "$probe/probe.c" &&
        "$probe/probe" 2>/dev/null
    outcome=$?
    rm -rf "$probe"
    return $outcome
}
