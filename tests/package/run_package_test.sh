#!/usr/bin/env bash
# The Debian package as a person gets it: CPack builds it from this build, lintian accepts it, dpkg-deb
# unpacks it into a temporary folder, the desktop entry and metainfo validate there, and the menu entry's
# command (prefix moved into that folder) opens a window that searches the demo site its launcher started.
# Esc ends the window and the site. The run is traced: no file may be written outside the temporary folder
# and nothing read from the source or build tree. A second run finds a site already listening and leaves it.
# Usage: run_package_test.sh CPACK CPACK_CONFIG SOURCE_DIR BUILD_DIR ARTIFACTS PORT
set -euo pipefail
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$0" "$@"
fi
cpack=$1 cpack_config=$2 source_dir=$3 build_dir=$4 artifacts=$5 port=$6
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=tests/support/drive_window.sh
source "$here/../support/drive_window.sh"
mkdir -p "$artifacts"
work=$(mktemp -d /tmp/lunvek-package-XXXXXX)
launcher_pid="" own_site_pid=""
finish() {
    for pid in $launcher_pid $own_site_pid $(pgrep -f "^$work/" || true); do
        kill "$pid" 2>/dev/null || true
    done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap finish EXIT
fail() {  # keeps the logs and the trace of the failed run beside the screenshots
    echo "package: FAIL: $*" >&2
    rm -rf "$artifacts/package-failure" && mkdir -p "$artifacts/package-failure"
    cp "$work"/*.log "$work"/*.out "$work"/trace "$artifacts/package-failure/" 2>/dev/null || true
    exit 1
}
listening() { (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; }
site_pids() { pgrep -f -x "$root/usr/bin/lunvek-site --port $port" || true; }
wait_gone() {  # pid: the process ends within 20 s
    for _ in $(seq 200); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done
    return 1
}

# Build, check and unpack.
"$cpack" --config "$cpack_config" -B "$work/out" > "$work/cpack.log" 2>&1 || fail "cpack: $(cat "$work/cpack.log")"
debs=("$work"/out/lunvek_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single lunvek .deb: ${debs[*]}"
lintian --fail-on error,warning "${debs[0]}" > "$work/lintian.log" 2>&1 || fail "lintian: $(cat "$work/lintian.log")"
root=$work/root
dpkg-deb -x "${debs[0]}" "$root"
desktop=$root/usr/share/applications/lunvek.desktop
desktop-file-validate "$desktop" || fail "desktop-file-validate rejects the menu entry"
metainfo=("$root"/usr/share/metainfo/*.metainfo.xml)
appstreamcli validate --no-net "${metainfo[@]}" > "$work/appstream.log" 2>&1 ||
    fail "appstreamcli: $(cat "$work/appstream.log")"
appstreamcli validate-tree --no-net "$root" > "$work/appstream-tree.log" 2>&1 ||
    fail "appstreamcli validate-tree: $(cat "$work/appstream-tree.log")"

# The menu entry's command, its field codes dropped and its /usr moved into the unpacked tree.
exec_line=$(sed -n '/^\[Desktop Entry\]/,/^\[/ s/^Exec=//p' "$desktop" | sed 's/ *%[a-zA-Z]//g')
case $exec_line in
    /usr/*) command=$root$exec_line ;;
    *) fail "the menu entry's command is not a full path under /usr: '$exec_line'" ;;
esac
[ -x "$command" ] || fail "the menu entry's command $command is not in the package"
listening && fail "something already listens on 127.0.0.1:$port; the test needs the port free"

# A private home: every place the program may write to by right lies in the temporary folder.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
export XDG_CACHE_HOME=$work/home/.cache XDG_STATE_HOME=$work/home/.local/state XDG_RUNTIME_DIR=$work/runtime
export TMPDIR=$work/tmp NO_AT_BRIDGE=1
mkdir -p "$HOME" "$TMPDIR" "$work/cwd" && mkdir -m 700 "$XDG_RUNTIME_DIR"
cd "$work/cwd"

base="http://127.0.0.1:$port"

# Every call that creates, changes or removes a path, and what check_trace.py needs to resolve relative ones.
traced=clone,clone3,fork,vfork,chdir,fchdir,open,openat,openat2,creat,mkdir,mkdirat,rename,renameat,renameat2
traced+=,link,linkat,symlink,symlinkat,unlink,unlinkat,rmdir,truncate,mknod,mknodat
strace -f -y -qq --seccomp-bpf -e signal=none -e trace="$traced" -o "$work/trace" \
    "$command" > "$work/launcher.out" 2>&1 &
launcher_pid=$!
find_window 30 || fail "no window; launcher said: $(cat "$work/launcher.out")"
listening || fail "no site listens on $base while the window is open"
site_pid=$(site_pids)
[ -n "$site_pid" ] && [ "$(wc -w <<< "$site_pid")" -eq 1 ] ||
    fail "expected one lunvek-site of the unpacked tree, found '$site_pid'"
pgrep -f -x "$root/usr/bin/lunvek" > /dev/null || fail "the window is not the unpacked program's"
expected=$(first_result_link "$base" debian)
[ -n "$expected" ] || fail "the site gave no result for debian"
sleep 1.5  # the popular searches arrive
import -window root "$artifacts/package-start.png"

# The same clicks as the end-to-end test.
search_for debian
copy_first_row "$expected" 60 || fail "after the search the clipboard holds '$copied', expected '$expected'"
sleep 1  # the final status text
import -window root "$artifacts/package-after-search.png"

press_escape
wait_gone "$launcher_pid" || fail "the launcher still runs 20 s after Esc"
status=0
wait "$launcher_pid" || status=$?
launcher_pid=""
[ "$status" -eq 0 ] || fail "the menu entry's command ended with status $status: $(cat "$work/launcher.out")"
wait_gone "$site_pid" || fail "lunvek-site still runs after the window closed"
listening && fail "the port still answers after the window closed"
python3 "$here/check_trace.py" "$work/trace" "$work/cwd" "$work" --forbid "$source_dir" "$build_dir" \
    --require "$root/usr/share/lunvek/catalogue.txt" || fail "the traced run broke a rule (above)"

# A site already listening is used as it is, and outlives the window.
"$root/usr/bin/lunvek-site" --port "$port" > "$work/own-site.out" 2>&1 &
own_site_pid=$!
for _ in $(seq 100); do listening && break; sleep 0.1; done
listening || fail "our own lunvek-site did not start: $(cat "$work/own-site.out")"
"$command" > "$work/launcher2.out" 2>&1 &
launcher_pid=$!
find_window 30 || fail "no window beside a running site; launcher said: $(cat "$work/launcher2.out")"
[ "$(site_pids)" = "$own_site_pid" ] || fail "the launcher started a second site: $(site_pids | xargs)"
press_escape
wait_gone "$launcher_pid" || fail "the launcher still runs 20 s after Esc (site already running)"
wait "$launcher_pid" || fail "the menu entry's command failed beside a running site: $(cat "$work/launcher2.out")"
launcher_pid=""
kill -0 "$own_site_pid" 2>/dev/null || fail "closing the window stopped a site the launcher had not started"
listening || fail "the running site stopped answering"

# The shipped site definitions are installed, and the installed checker reads the demo one against this site.
for definition in demo alt alt-gbk; do
    [ -f "$root/usr/share/lunvek/sites/$definition.toml" ] || fail "no $definition.toml in /usr/share/lunvek/sites"
done
sed "s|http://127.0.0.1:18936|$base|" "$root/usr/share/lunvek/sites/demo.toml" > "$work/demo.toml"
"$root/usr/bin/lunvek" --check-site "$work/demo.toml" debian > "$work/check-site.out" 2>&1 ||
    fail "lunvek --check-site on the installed demo.toml: $(cat "$work/check-site.out")"
echo "package: passed (${debs[0]##*/}, link $expected); screenshots in $artifacts"
