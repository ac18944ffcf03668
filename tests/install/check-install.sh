#!/usr/bin/env bash
# Installs a build the way a package does (DESTDIR staging, prefix /usr) and
# checks the installed tree: exactly the files we mean to ship; a desktop entry
# and an AppStream metainfo file that pass their validators and agree on the
# application's id, icon and version; programs that start from the tree and
# find their protocol keys in it. Exits 77 (skipped) when a validator is missing.
#
# usage: check-install.sh BUILD_DIR PROJECT_VERSION
set -euo pipefail

build_dir=$1
version=$2
source_dir=$(cd "$(dirname "$0")/../.." && pwd)

for tool in desktop-file-validate appstreamcli python3; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed (scripts/bootstrap installs it)"
    exit 77
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ulimit -c 0  # the missing-keys run below may crash; no core files

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

root=$work/root
if ! DESTDIR=$root cmake --install "$build_dir" --prefix /usr >"$work/install.log" 2>&1; then
  cat "$work/install.log" >&2
  echo "FAIL: cmake --install $build_dir failed" >&2
  exit 1
fi
prefix=$root/usr

# The id is whatever the one desktop entry is named; everything else must match it.
shopt -s nullglob
entries=("$prefix"/share/applications/*.desktop)
if [[ ${#entries[@]} -ne 1 ]]; then
  echo "FAIL: expected one desktop entry in share/applications, found ${#entries[@]}" >&2
  exit 1
fi
id=$(basename "${entries[0]}" .desktop)
entry=${entries[0]}
metainfo=$prefix/share/metainfo/$id.metainfo.xml
icon=$prefix/share/icons/hicolor/scalable/apps/$id.svg

# Exactly these files, nothing outside the prefix, nothing more (no test or
# service program, no protocol keys in bin/).
expected=$(printf '%s\n' usr/bin/vesk usr/bin/vesk-cli usr/share/vesk/protocol.conf \
  "usr/share/applications/$id.desktop" "usr/share/metainfo/$id.metainfo.xml" \
  "usr/share/icons/hicolor/scalable/apps/$id.svg" \
  usr/share/man/man1/vesk.1.gz usr/share/man/man1/vesk-cli.1.gz \
  usr/share/doc/vesk/copyright usr/share/doc/vesk/changelog.gz | sort)
installed=$(cd "$root" && find . ! -type d | sed 's|^\./||' | sort)
if [[ "$installed" != "$expected" ]]; then
  fail "installed files differ from the list we ship (- expected, + installed):"
  diff <(echo "$expected") <(echo "$installed") | grep '^[<>]' | sed 's/^</-/; s/^>/+/' >&2 || true
fi

# The validators, on the installed copies. Errors and warnings fail; hints and
# pedantic notes are shown.
if ! desktop_report=$(desktop-file-validate "$entry" 2>&1); then
  fail "desktop-file-validate rejected $id.desktop"
fi
if grep -Eq '(error|warning):' <<<"$desktop_report"; then
  fail "desktop-file-validate: errors or warnings"
fi
[[ -z "$desktop_report" ]] || echo "$desktop_report"
if ! appstream_report=$(appstreamcli validate --no-net --pedantic "$metainfo" 2>&1); then
  fail "appstreamcli validate rejected $id.metainfo.xml"
fi
if grep -Eq '^[EW]:' <<<"$appstream_report"; then
  fail "appstreamcli validate: errors or warnings"
fi
echo "$appstream_report"

# What the validators do not check: the entry starts our program in our
# window's class, under the id's icon, in a player's categories.
entry_value() { sed -n "s/^$1=//p" "$entry"; }
check_entry() {
  local key=$1 want=$2 got
  got=$(entry_value "$key")
  [[ "$got" == "$want" ]] || fail "$id.desktop: $key is '$got', expected '$want'"
}
check_entry Exec vesk
check_entry Icon "$id"
check_entry StartupWMClass vesk
check_entry Categories 'AudioVideo;Audio;Player;'
[[ -n "$(entry_value 'Name\[zh_CN\]')" ]] || fail "$id.desktop: no Name[zh_CN]"
[[ -z "$(entry_value MimeType)" ]] || fail "$id.desktop: declares MimeType"
cmp -s "$icon" "$source_dir/resources/images/app.svg" ||
  fail "the installed icon is not resources/images/app.svg"

# The metainfo names the same id and launchable, and its newest release is
# this build's version.
python3 - "$metainfo" "$id" "$version" <<'EOF' || fail "$id.metainfo.xml does not match the build"
import sys
import xml.etree.ElementTree as ET
path, app_id, version = sys.argv[1:]
component = ET.parse(path).getroot()
problems = []
def expect(what, got, want):
    if got != want:
        problems.append(f"{what} is {got!r}, expected {want!r}")
expect("component type", component.get("type"), "desktop-application")
expect("id", component.findtext("id"), app_id)
expect("launchable", component.findtext("launchable[@type='desktop-id']"), app_id + ".desktop")
releases = component.findall("releases/release")
newest = releases[0] if releases else None
expect("newest release", newest.get("version") if newest is not None else None, version)
if not component.findall("screenshots/screenshot/image"):
    problems.append("no screenshot image")
for problem in problems:
    print(f"FAIL: {path}: {problem}", file=sys.stderr)
sys.exit(1 if problems else 0)
EOF

# The programs start from the tree with nothing of the caller's environment
# (no display, no session bus, no VESK_* overrides, a scratch home).
run_installed() {
  env -i PATH=/usr/bin:/bin LANG=C.UTF-8 HOME="$work/home" XDG_CONFIG_HOME="$work/config" \
    XDG_CACHE_HOME="$work/cache" XDG_DATA_HOME="$work/data-home" \
    DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus" timeout 60 "$@"
}
cli_list() {
  # Port 9 is closed: nothing leaves the machine.
  run_installed "$prefix/bin/vesk-cli" cache list --data "$work/vesk-data" \
    --service http://127.0.0.1:9/ >"$work/cli.out" 2>"$work/cli.err"
}
status=0
cli_list || status=$?
if [[ $status -ne 0 ]] || ! grep -q '^cached (0):' "$work/cli.out"; then
  fail "installed vesk-cli cache list: exit status $status"
  cat "$work/cli.out" "$work/cli.err" >&2
fi
if grep -q 'protocol keys' "$work/cli.err"; then
  fail "installed vesk-cli did not find share/vesk/protocol.conf:"
  cat "$work/cli.err" >&2
fi
# Without the installed keys the same run must complain, or the check above
# proves nothing.
keys=$prefix/share/vesk/protocol.conf
if [[ -f "$keys" ]]; then
  mv "$keys" "$work/protocol.conf.away"
  status=0
  cli_list || status=$?
  grep -q 'protocol keys' "$work/cli.err" ||
    fail "vesk-cli without share/vesk/protocol.conf did not say so"
  # Saying so is all it may do: no crash (a signal shows as a status above 128).
  [[ $status -lt 128 ]] || fail "vesk-cli without protocol keys died (exit status $status)"
  mv "$work/protocol.conf.away" "$keys"
fi

status=0
run_installed "$prefix/bin/vesk" >/dev/null 2>"$work/app.err" || status=$?
if [[ $status -ne 2 ]] || ! grep -q 'no display' "$work/app.err"; then
  fail "installed vesk without a display: exit status $status, expected 2 and its message"
  cat "$work/app.err" >&2
fi

if [[ $failures -ne 0 ]]; then
  echo "$failures check(s) failed for the installed tree of $id" >&2
  exit 1
fi
echo "installed tree of $id $version: files, validators, desktop entry, metainfo and programs all pass"
