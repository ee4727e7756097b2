#!/usr/bin/env bash
# Runs one command inside a small virtual machine whose Linux kernel has a real USB stack: the
# dummy host controller and its device side in one kernel, with GadgetFS mounted at /dev/gadget,
# so that a gadget program presents a USB device that the kernel enumerates and libusb opens.
# Prints the command's output and exits with its status.
#
# Usage: guest.sh [--timeout SECONDS] COMMAND [ARG]...
#
# The guest runs Debian's own kernel under qemu's software emulation, booted from an initramfs of
# busybox, the kernel's USB, virtio and 9p modules and scripts/guest/init; the host's / is its root,
# read-only over 9p, so the host's programs and libraries run there unchanged, in the folder the
# command was started from; the guest keeps what it has read of it, so a file that the host
# changes while the machine runs may be seen as it was. /tmp and /run are the guest's own;
# $GUEST_SHARE is a writable folder the host keeps (it is printed when the command fails). udevd
# from Debian's udev package runs, so libusb hears of devices that come and go; $GUEST_UDEVADM is
# its udevadm. No network.
#
# The kernel, busybox-static and udev (the version of the installed systemd, whose library udevd
# uses) are downloaded from Debian's archive and extracted, not installed, into build-guest/
# (ARC4_GUEST_DIR names another folder), once. qemu-system-x86 is installed by scripts/setup.sh.
# Exit status: the command's; 124 when it ran out of time; 125 when the machine could not run it
# (the reason is printed).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=${ARC4_GUEST_DIR:-$root/build-guest}
limit=300
if [ "${1:-}" = --timeout ]; then
    limit=$2
    shift 2
fi
if [ $# -eq 0 ]; then
    echo "usage: guest.sh [--timeout SECONDS] COMMAND [ARG]..." >&2
    exit 2
fi

fail() {
    echo "guest.sh: $*" >&2
    exit 125
}

# The packages, once: the kernel that linux-image-amd64 names now, busybox-static, and the udev
# whose udevadm links the installed systemd's shared library.
fetch() {
    command -v qemu-system-x86_64 >/dev/null || fail "qemu-system-x86_64 is missing (scripts/setup.sh installs qemu-system-x86)"
    command -v apt-get >/dev/null || fail "no apt-get: the guest's packages come from Debian's archive"
    if [ -f "$work/ready" ] && compgen -G "$work/kernel/boot/vmlinuz-*" >/dev/null; then
        return
    fi
    rm -rf "$work"
    mkdir -p "$work/debs"
    local kernel systemd
    kernel=$(apt-cache depends linux-image-amd64 2>/dev/null | awk '/Depends: linux-image-/ { print $2; exit }')
    if [ -z "$kernel" ]; then
        apt-get update -qq || true
        kernel=$(apt-cache depends linux-image-amd64 2>/dev/null | awk '/Depends: linux-image-/ { print $2; exit }')
    fi
    [ -n "$kernel" ] || fail "apt-cache knows no linux-image-amd64: is Debian's archive in the apt sources?"
    systemd=$(dpkg-query -W -f='${Version}' systemd 2>/dev/null) || fail "systemd is not installed: udevd needs its library"
    # Lists older than the archive name versions it no longer has: they are brought up to date once.
    download() {
        (cd "$work/debs" && apt-get download -qq -o APT::Sandbox::User=root "$kernel" busybox-static "udev=$systemd")
    }
    download || { apt-get update -qq && download; } ||
        fail "could not download $kernel, busybox-static and udev=$systemd from Debian's archive"
    for package in kernel:"$kernel" busybox:busybox-static udev:udev; do
        dpkg-deb -x "$work"/debs/"${package#*:}"_*.deb "$work/${package%%:*}" ||
            fail "could not extract ${package#*:}"
    done
    # udevadm is udevd when it is called so.
    ln -sf udevadm "$work/udev/bin/systemd-udevd"
    rm -rf "$work/debs"
    initramfs
    touch "$work/ready"
}

# busybox, the modules the guest loads (and those they need), their modules.dep, and the init.
initramfs() {
    local version tree=$work/initramfs.d
    version=$(ls "$work/kernel/lib/modules")
    local modules=$work/kernel/lib/modules/$version/kernel
    rm -rf "$tree"
    mkdir -p "$tree"/{bin,proc,sys,dev,lib/modules/"$version"/kernel}
    cp "$work/busybox/bin/busybox" "$tree/bin/"
    for applet in sh mount mkdir cat cut modprobe chroot poweroff sync; do
        ln -s busybox "$tree/bin/$applet"
    done
    for folder in drivers/usb/common drivers/usb/core drivers/usb/gadget drivers/virtio net/9p fs/9p fs/netfs fs/fscache; do
        if [ -d "$modules/$folder" ]; then
            mkdir -p "$tree/lib/modules/$version/kernel/$folder"
            cp -r "$modules/$folder/." "$tree/lib/modules/$version/kernel/$folder/"
        fi
    done
    "$work/busybox/bin/busybox" depmod -b "$tree" "$version"
    install -m 755 "$root/scripts/guest/init" "$tree/init"
    (cd "$tree" && find . | "$work/busybox/bin/busybox" cpio -o -H newc 2>/dev/null | gzip -1) > "$work/initramfs.gz"
    rm -rf "$tree"
}

fetch
# The init may have changed since the initramfs was built.
if [ "$root/scripts/guest/init" -nt "$work/initramfs.gz" ]; then
    initramfs
fi

share=$(mktemp -d "$work/run.XXXXXX")
qemu_pid=
cleanup() {
    if [ -n "$qemu_pid" ]; then
        kill "$qemu_pid" 2>/dev/null || true
        wait "$qemu_pid" 2>/dev/null || true
    fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The command runs where it was started, with the share's path in $GUEST_SHARE.
{
    printf 'cd %q || exit 125\n' "$PWD"
    printf 'export GUEST_SHARE=%q GUEST_UDEVADM=%q\n' "$share" "$work/udev/bin/udevadm"
    printf 'exec'
    printf ' %q' "$@"
    printf '\n'
} > "$share/command.sh"
keep="$root $PWD"
cat > "$share/guest.env" <<EOF
SHARE='$share'
KEEP='$keep'
LIMIT='$limit'
UDEVD='$work/udev/bin/systemd-udevd'
EOF

version=$(ls "$work/kernel/lib/modules")
# Software emulation: Debian's kernel does not boot under the paravirtual KVM of these machines.
# The machine gets the time limit and a minute more for booting and powering off.
timeout -k 5 $((limit + 60)) qemu-system-x86_64 -accel tcg -m 1024 -smp 2 -nographic -no-reboot -net none \
    -kernel "$work/kernel/boot/vmlinuz-$version" -initrd "$work/initramfs.gz" \
    -append "console=ttyS0 quiet loglevel=3 panic=-1" \
    -virtfs local,path=/,mount_tag=hostroot,security_model=none,readonly=on,multidevs=remap \
    -virtfs "local,path=$share,mount_tag=share,security_model=none,multidevs=remap" \
    > "$share/console" 2>&1 < /dev/null &
qemu_pid=$!
wait "$qemu_pid" || true
qemu_pid=

if [ ! -f "$share/status" ]; then
    echo "guest.sh: the machine ended before the command did; its console:" >&2
    tail -n 30 "$share/console" >&2
    fail "no status from the guest (files in $share)"
fi
cat "$share/output"
status=$(cat "$share/status")
if [ "$status" -eq 0 ]; then
    rm -rf "$share"
else
    echo "guest.sh: the command exited $status; its files are in $share" >&2
fi
exit "$status"
