#!/usr/bin/env bash
# A build for another site installs a menu entry that starts the program itself, by full path under the
# install prefix, and no launcher: there is no demo site to start. Only the "menu" component is installed.
# Usage: menu_entry_test.sh CMAKE SOURCE_DIR
set -euo pipefail
cmake=$1 source_dir=$2
work=$(mktemp -d /tmp/lunvek-menu-XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "menu entry: FAIL: $*" >&2; exit 1; }

"$cmake" -S "$source_dir" -B "$work/build" -G Ninja -Wno-dev -DLUNVEK_BENCHMARKS=OFF \
    -DLUNVEK_SEARCH_BASE=http://search.example:8080 -DLUNVEK_UPDATE_BASE=http://update.example \
    -DLUNVEK_HOME_URL=http://maker.example/ -DLUNVEK_SUBSCRIBE_URL=http://maker.example/subscribe.html \
    > "$work/configure.log" 2>&1 || fail "configure: $(cat "$work/configure.log")"
"$cmake" --install "$work/build" --component menu --prefix "$work/prefix" > "$work/install.log" 2>&1 ||
    fail "install: $(cat "$work/install.log")"
desktop=$work/prefix/share/applications/lunvek.desktop
desktop-file-validate "$desktop" || fail "desktop-file-validate rejects the menu entry"
exec_line=$(sed -n '/^\[Desktop Entry\]/,/^\[/ s/^Exec=//p' "$desktop")
[ "$exec_line" = "$work/prefix/bin/lunvek" ] || fail "the menu entry runs '$exec_line', not the program"
grep -qx 'Actions=Sources;' "$desktop" || fail "the menu entry names no Sources action"
action_exec=$(sed -n '/^\[Desktop Action Sources\]/,/^\[/ s/^Exec=//p' "$desktop")
[ "$action_exec" = "$work/prefix/bin/lunvek --sources" ] ||
    fail "the Sources action runs '$action_exec', not the program's Sources dialog"
leftover=$(find "$work/prefix" -type f ! -path "$desktop")
[ -z "$leftover" ] || fail "a build for another site installed more than the menu entry: $leftover"
echo "menu entry: passed (Exec=$exec_line; Sources action Exec=$action_exec)"
