#!/usr/bin/env bash
# Builds the Debian package from a build tree and checks it the way a user's
# machine would meet it: lintian passes it (no error, no warning that is not
# overridden in the package), its control fields and file list are the ones we
# mean to ship, and once dpkg has installed it into a scratch root (never this
# machine's), vesk-cli from that root finds its protocol keys and plays a track
# bit-perfect from a stand-in service; dpkg's purge then leaves nothing behind.
# Exits 77 (skipped) when a packaging tool is missing.
#
# usage: check-package.sh BUILD_DIR PROJECT_VERSION
set -euo pipefail

build_dir=$(cd "$1" && pwd)
version=$2
source_dir=$(cd "$(dirname "$0")/../.." && pwd)

for tool in cpack dpkg dpkg-deb dpkg-shlibdeps lintian metaflac md5sum; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed (scripts/bootstrap installs it)"
    exit 77
  fi
done

work=$(mktemp -d)
service_pid=
cleanup() {
  if [[ -n "$service_pid" ]]; then
    kill "$service_pid" 2>/dev/null || true
    wait "$service_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Built into the scratch folder, so that a `make package` of the same tree is
# neither overwritten nor raced.
arch=$(dpkg --print-architecture)
deb=$work/out/vesk_${version}_${arch}.deb
if ! cpack --config "$build_dir/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  [[ ! -f "$deb" ]]; then
  cat "$work/cpack.log" >&2
  echo "FAIL: cpack did not make $(basename "$deb")" >&2
  exit 1
fi

# lintian: everything it says is shown; errors and warnings fail.
lintian_status=0
lintian --info --display-info "$deb" >"$work/lintian.out" 2>"$work/lintian.err" || lintian_status=$?
cat "$work/lintian.out"
if grep -Eq '^[EW]: ' "$work/lintian.out"; then
  fail "lintian reports errors or warnings (above)"
elif [[ $lintian_status -ne 0 ]]; then
  cat "$work/lintian.err" >&2
  fail "lintian exited with status $lintian_status"
fi

field() { dpkg-deb --field "$deb" "$1"; }
check_field() {
  local got
  got=$(field "$1")
  [[ "$got" == "$2" ]] || fail "control field $1 is '$got', expected '$2'"
}
check_field Package vesk
check_field Version "$version"
check_field Architecture "$arch"
check_field Section sound
check_field Priority optional
[[ "$(field Maintainer)" =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "Maintainer is not 'Name <address>'"
# The libraries the programs link, found by dpkg-shlibdeps, not written by hand.
depends=$(field Depends)
for library in libqt6core6 libqt6webenginewidgets6 libflac12 libpulse0 libasound2 libc6; do
  grep -Eq "(^|, )$library( |,|$)" <<<"$depends" || fail "Depends lacks $library: $depends"
done

# Exactly these files, all root's, programs 0755 and the rest 0644.
id=io.github.vesk.Vesk
expected=$(printf '%s\n' usr/bin/vesk usr/bin/vesk-cli usr/share/vesk/protocol.conf \
  "usr/share/applications/$id.desktop" "usr/share/metainfo/$id.metainfo.xml" \
  "usr/share/icons/hicolor/scalable/apps/$id.svg" \
  usr/share/man/man1/vesk.1.gz usr/share/man/man1/vesk-cli.1.gz \
  usr/share/doc/vesk/copyright usr/share/doc/vesk/changelog.gz | sort)
dpkg-deb --contents "$deb" >"$work/contents"
packaged=$(awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $6 }' "$work/contents" | sort)
if [[ "$packaged" != "$expected" ]]; then
  fail "packaged files differ from the list we ship (- expected, + packaged):"
  diff <(echo "$expected") <(echo "$packaged") | grep '^[<>]' | sed 's/^</-/; s/^>/+/' >&2 || true
fi
while read -r mode owner _ _ _ path _; do
  case "$mode:$path" in
    d*) want=drwxr-xr-x ;;
    *:./usr/bin/*) want=-rwxr-xr-x ;;
    *) want=-rw-r--r-- ;;
  esac
  [[ "$mode" == "$want" ]] || fail "$path has mode $mode, expected $want"
  [[ "$owner" == root/root ]] || fail "$path belongs to $owner"
done <"$work/contents"

# The changelog's newest entry is this version.
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/vesk/changelog.gz | gzip -d |
  head -1 >"$work/changelog.head"
grep -q "^vesk ($version) " "$work/changelog.head" ||
  fail "changelog's newest entry is not $version: $(cat "$work/changelog.head")"

# A scratch root with an empty dpkg database. Dependencies are this machine's
# business, not the scratch root's; nothing outside the root is written.
root=$work/root
admin=$root/var/lib/dpkg
mkdir -p "$admin/info" "$admin/updates"
touch "$admin/status" "$admin/available"
scratch_dpkg() {
  # dpkg looks for ldconfig and friends on PATH, which a user's may lack.
  PATH="$PATH:/usr/sbin:/sbin" \
    dpkg --root="$root" --log="$work/dpkg.log" --force-not-root --force-depends "$@"
}
if ! scratch_dpkg --install "$deb" >"$work/dpkg.out" 2>&1; then
  cat "$work/dpkg.out" >&2
  fail "dpkg could not install the package into the scratch root"
fi
status=$(scratch_dpkg --status vesk 2>/dev/null | sed -n 's/^Status: //p')
[[ "$status" == "install ok installed" ]] || fail "dpkg says vesk is '$status' in the scratch root"

# The installed programs with nothing of the caller's environment (no display,
# no session bus, no VESK_* overrides, a scratch home).
run_installed() {
  env -i PATH=/usr/bin:/bin LANG=C.UTF-8 HOME="$work/home" XDG_CONFIG_HOME="$work/config" \
    XDG_CACHE_HOME="$work/cache" XDG_DATA_HOME="$work/data-home" \
    DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus" timeout 60 "$@"
}
cli=$root/usr/bin/vesk-cli
status=0
run_installed "$cli" --help >"$work/help.out" 2>&1 || status=$?
if [[ $status -ne 0 ]] || ! grep -q '^usage: vesk-cli play' "$work/help.out"; then
  fail "installed vesk-cli --help: exit status $status, $(head -1 "$work/help.out")"
fi

# The stand-in service with the seconds-long catalogue, on a free port: the
# line it prints once listening names the port.
service_data=$work/service
coproc service_out {
  exec "$build_dir/bin/vesk-service" --port 0 --data "$service_data" --catalogue small \
    --settings "$source_dir/config/protocol.conf" 2>"$work/service.err"
}
# shellcheck disable=SC2154 # set by coproc
service_pid=$service_out_PID
port=
while IFS= read -r -t 120 line <&"${service_out[0]}"; do
  if [[ "$line" =~ \(port\ ([0-9]+)\) ]]; then
    port=${BASH_REMATCH[1]}
    break
  fi
done
if [[ -z "$port" ]]; then
  cat "$work/service.err" >&2
  echo "FAIL: vesk-service did not start" >&2
  exit 1
fi
# Drained so that its output never fills the pipe (a coprocess's own
# descriptors are closed in background jobs, hence the copy).
exec {service_fd}<&"${service_out[0]}"
cat <&"$service_fd" >"$work/service.out" &
exec {service_fd}<&-

# The first 24/96 track of album 1003, played into a file: its samples must
# have the MD5 that the FLAC file's STREAMINFO records.
{
  echo 'play?position=0'
  sed -n 2p "$service_data/playlists/1003.txt"
} >"$work/one.txt"
status=0
run_installed "$cli" play "$work/one.txt" --service "http://127.0.0.1:$port/" \
  --sink "capture-unpaced:$work/out.pcm" --data "$work/vesk-data" --quiet \
  </dev/null >"$work/play.out" 2>"$work/play.err" || status=$?
if [[ $status -ne 0 ]]; then
  fail "installed vesk-cli play: exit status $status"
  cat "$work/play.out" "$work/play.err" >&2
else
  want=$(metaflac --show-md5sum "$service_data/files/albums/1003/01.flac")
  got=$(md5sum <"$work/out.pcm" | cut -d' ' -f1)
  [[ "$got" == "$want" ]] ||
    fail "the installed vesk-cli played samples with MD5 $got, the track's STREAMINFO says $want"
fi
if grep -q 'protocol keys' "$work/play.err"; then
  fail "installed vesk-cli did not find its protocol keys:"
  cat "$work/play.err" >&2
fi

# Purged, the package leaves nothing in the root but dpkg's own records.
scratch_dpkg --purge vesk >"$work/purge.out" 2>&1 || {
  cat "$work/purge.out" >&2
  fail "dpkg could not purge vesk from the scratch root"
}
left=$(cd "$root" && find . ! -type d ! -path './var/lib/dpkg/*' | sed 's|^\./||')
[[ -z "$left" ]] || fail "files left after purge: $left"

if [[ $failures -ne 0 ]]; then
  echo "$failures check(s) failed for $(basename "$deb")" >&2
  exit 1
fi
echo "$(basename "$deb"): lintian, control fields, files, scratch install, play and purge all pass"
