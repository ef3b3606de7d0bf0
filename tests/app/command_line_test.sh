#!/usr/bin/env bash
# The program's command line without a display: help on stdout with status 0, anything unknown refused on
# stderr with status 2, and --sources reaching for the display (which is not there) rather than refused.
# Usage: command_line_test.sh LUNVEK
set -uo pipefail
lunvek=$1
work=$(mktemp -d /tmp/lunvek-command-line-XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "command line: FAIL: $*" >&2; failures=$((failures + 1)); }

# ARGS... | expected status | expected stdout | expected stderr ("*" for any)
check() {
    local status=$1 out=$2 err=$3
    shift 3
    env -u DISPLAY -u WAYLAND_DISPLAY "$lunvek" "$@" > "$work/out" 2> "$work/err"
    local got=$?
    [ "$got" -eq "$status" ] || fail "lunvek $*: exit status $got, not $status"
    [ "$out" = "*" ] || [ "$(cat "$work/out")" = "$out" ] || fail "lunvek $*: stdout was '$(cat "$work/out")'"
    [ "$err" = "*" ] || [ "$(cat "$work/err")" = "$err" ] || fail "lunvek $*: stderr was '$(cat "$work/err")'"
}

help=$(printf '%s\n' \
    "Usage: lunvek [--sources | --check-site FILE [KEYWORD] | --help]" \
    "Find BitTorrent resources by keyword. Without an option, opens the search window." \
    "" \
    "  --sources                    edit the search sources (sources.toml) in the Sources dialog, without the" \
    "                               search window" \
    "  --check-site FILE [KEYWORD]  check a site definition: read FILE, search its site for KEYWORD (default" \
    "                               \"test\") and show what the first page gave; exit status 0 results, 1 none," \
    "                               2 an unusable file, 3 no answer or an HTTP error" \
    "  --help                       show this help and exit")
check 0 "$help" "" --help
check 0 "$help" "" --sources --help
check 2 "" "lunvek: unknown option '--x'
Try 'lunvek --help'." --x
check 2 "" "lunvek: unknown option '-h'
Try 'lunvek --help'." -h
check 2 "" "lunvek: unknown argument 'alpha'
Try 'lunvek --help'." alpha
# The first word it does not know ends it, even before a --help.
check 2 "" "lunvek: unknown option '--sources=1'
Try 'lunvek --help'." --sources=1 --help
check 1 "" "lunvek: cannot open the display (is DISPLAY set?)" --sources

# Help is written whole or the status says it was not.
if [ -w /dev/full ]; then
    env -u DISPLAY "$lunvek" --help > /dev/full 2> /dev/null && fail "lunvek --help > /dev/full: exit status 0"
fi
[ "$failures" -eq 0 ] || exit 1
echo "command line: passed"
