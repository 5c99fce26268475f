#!/usr/bin/env bash
# Tries the README's test command on a fresh, minimal Debian system, as a new user there would:
# a chroot of the release made with debootstrap from the Debian mirror this machine's own apt
# sources name, the committed tree cloned into it, and scripts/test.sh run there as root (it
# installs what it needs itself). Takes many minutes and a few GiB; not a stage of scripts/test.sh.
# Run as root on a Debian machine with debootstrap and git.
# Usage: scripts/test-on-debian.sh [RELEASE [FOLDER]]   (default: trixie, /var/tmp/searchbox-RELEASE)
# The folder is kept afterwards (a second run reuses the system and clones afresh); its log is
# FOLDER.log.
set -euo pipefail

release=${1:-trixie}
root=$(realpath -m "${2:-/var/tmp/searchbox-$release}")
tree=$(cd "$(dirname "$0")/.." && pwd)

[[ $(id -u) -eq 0 ]] || { echo "run as root (debootstrap and chroot need it)" >&2; exit 1; }
command -v debootstrap >/dev/null || { echo "needs debootstrap (apt-get install debootstrap)" >&2; exit 1; }

# The main archive among this machine's apt sources: the first URI serving the machine's own
# release (not its security or updates suites), in the one-line or the deb822 format.
host_release=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
mirror_of_sources() {
    local file
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [[ -r "$file" ]] || continue
        # "deb [options] URI SUITE COMPONENT...", the options left out.
        awk -v suite="$host_release" '
            $1 == "deb" { line = $0; sub(/\[[^]]*\]/, "", line); split(line, f, " ")
                          if (f[3] == suite) { print f[2]; exit } }' "$file"
    done
    for file in /etc/apt/sources.list.d/*.sources; do
        [[ -r "$file" ]] || continue
        # Stanzas are separated by blank lines; a stanza's URIs serve its Suites.
        awk -v suite="$host_release" '
            function done_stanza() {
                if (types ~ /(^| )deb( |$)/ && (" " suites " ") ~ (" " suite " ") && uris != "") {
                    split(uris, u, " "); print u[1]; exit
                }
                types = ""; suites = ""; uris = ""
            }
            /^[ \t]*$/ { done_stanza(); next }
            /^Types:/  { sub(/^Types:[ \t]*/, ""); types = $0 }
            /^Suites:/ { sub(/^Suites:[ \t]*/, ""); suites = $0 }
            /^URIs:/   { sub(/^URIs:[ \t]*/, ""); uris = $0 }
            END { done_stanza() }' "$file"
    done
}
mirror=$(mirror_of_sources | head -n 1)
[[ -n "$mirror" ]] || { echo "no Debian mirror for '$host_release' in this machine's apt sources" >&2; exit 1; }

log=$root.log
exec > >(tee "$log") 2>&1
started=$(date +%s)
elapsed() { echo "$(( $(date +%s) - started )) s"; }
echo "== Debian $release from $mirror into $root ($(date -u))"

mounted=()
unmount_all() {
    local i
    # Processes the tests left inside the chroot end first, each by its id, so that the mounts
    # can go; then the mounts in the reverse order of their making.
    for pid in $(ls /proc | grep -E '^[0-9]+$'); do
        [[ "$(readlink "/proc/$pid/root" 2>/dev/null)" == "$root" ]] && kill -KILL "$pid" 2>/dev/null
    done
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
        umount -R "${mounted[i]}" 2>/dev/null || umount -lR "${mounted[i]}" 2>/dev/null || true
    done
}
trap unmount_all EXIT

if [[ ! -x "$root/usr/bin/apt-get" ]]; then
    # minbase is the smallest system apt works in; git and certificates are what a new user
    # brings to clone the tree.
    debootstrap --variant=minbase --include=git,ca-certificates "$release" "$root" "$mirror"
    echo "== system made after $(elapsed)"
fi

cp /etc/resolv.conf "$root/etc/resolv.conf"
for dir in proc sys dev; do
    mount --rbind "/$dir" "$root/$dir"
    mount --make-rslave "$root/$dir"
    mounted+=("$root/$dir")
done
mount -t tmpfs tmpfs "$root/tmp"
mounted+=("$root/tmp")

# The committed tree, as a fresh clone of the commit checked out here.
commit=$(git -C "$tree" rev-parse HEAD)
rm -rf "$root/root/searchbox"
git clone -q --no-local "$tree" "$root/root/searchbox"
git -C "$root/root/searchbox" checkout -q --detach "$commit"
echo "== cloned $(git -C "$tree" log -1 --format='%h %s' "$commit")"

status=0
chroot "$root" /usr/bin/env -i HOME=/root TERM="${TERM:-xterm}" \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    bash -c 'cd /root/searchbox && time scripts/test.sh' || status=$?
echo "== scripts/test.sh on Debian $release: exit status $status after $(elapsed) in all"
exit "$status"
