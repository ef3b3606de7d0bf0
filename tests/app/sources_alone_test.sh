#!/usr/bin/env bash
# `lunvek --sources` under the display: the Sources dialog and no search window, and the process ends with
# status 0 once the dialog is closed (Alt+C, its Close button). A private XDG_CONFIG_HOME: nothing is saved.
# Usage: sources_alone_test.sh LUNVEK
set -uo pipefail
lunvek=$1
work=$(mktemp -d /tmp/lunvek-sources-alone-XXXXXX)
pid=""
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "sources alone: FAIL: $*" >&2; exit 1; }
[ -n "${DISPLAY:-}" ] || fail "needs a display (run under scripts/with-display)"

XDG_CONFIG_HOME=$work/config NO_AT_BRIDGE=1 "$lunvek" --sources > "$work/out" 2>&1 &
pid=$!
dialog=""
for _ in $(seq 100); do
    dialog=$(xdotool search --all --onlyvisible --pid "$pid" --name '^Sources$' 2>/dev/null | head -1)
    [ -n "$dialog" ] && break
    kill -0 "$pid" 2>/dev/null || fail "ended before showing the dialog: $(cat "$work/out")"
    sleep 0.1
done
[ -n "$dialog" ] || fail "no Sources window within 10 s"
[ -z "$(xdotool search --all --onlyvisible --pid "$pid" --name '^Lunvek' 2>/dev/null)" ] || fail "the search window opened too"

xdotool windowfocus --sync "$dialog" && xdotool key --window "$dialog" alt+c
for _ in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "still running 10 s after the dialog was closed"
wait "$pid"
status=$?
pid=""
[ "$status" -eq 0 ] || fail "exit status $status: $(cat "$work/out")"
[ ! -e "$work/config/lunvek/sources.toml" ] || fail "closing the dialog wrote sources.toml"
echo "sources alone: passed"
