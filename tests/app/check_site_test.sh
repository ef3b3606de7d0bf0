#!/usr/bin/env bash
# lunvek --check-site against a real lunvek-site on a free loopback port, without a display: the shipped demo
# definition pointed at that port finds real catalogue names (status 0), a keyword the catalogue lacks is the
# site's "nothing found" (1), a definition that no longer matches the pages says so (1), also when its rows still
# match but every field came out empty, an unusable file is refused with its problem (2), and a port nobody
# listens on, an error status, an empty page or a page cut short is a failure of the site (3).
# Usage: check_site_test.sh LUNVEK LUNVEK_SITE SOURCE_DIR
set -uo pipefail
lunvek=$1 site=$2 source_dir=$3
work=$(mktemp -d /tmp/lunvek-check-site-XXXXXX)
site_pid= empty_pid= cut_pid=
cleanup() {
    [ -n "$site_pid" ] && kill "$site_pid" 2>/dev/null && wait "$site_pid" 2>/dev/null
    [ -n "$empty_pid" ] && kill "$empty_pid" 2>/dev/null && wait "$empty_pid" 2>/dev/null
    [ -n "$cut_pid" ] && kill "$cut_pid" 2>/dev/null && wait "$cut_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "check-site: FAIL: $*" >&2; failures=$((failures + 1)); }

# The port of the lunvek-site whose output is in FILE, once it listens: FILE
site_port() {
    for _ in $(seq 100); do grep -q listening "$1" && break; sleep 0.1; done
    sed -n 's|.*listening on http://127\.0\.0\.1:\([0-9]*\).*|\1|p' "$1"
}
"$site" --port 0 > "$work/site.out" 2>&1 &
site_pid=$!
port=$(site_port "$work/site.out")
[ -n "$port" ] || { echo "check-site: FAIL: lunvek-site did not start: $(cat "$work/site.out")" >&2; exit 1; }
# A loopback server that answers every request with status 200 and an empty body.
python3 -c '
import http.server
class Empty(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        self.send_response(200)
        self.send_header("Content-Length", "0")
        self.end_headers()
    def log_message(self, *args):
        pass
server = http.server.HTTPServer(("127.0.0.1", 0), Empty)
print(server.server_address[1], flush=True)
server.serve_forever()' > "$work/empty.out" 2>&1 &
empty_pid=$!
for _ in $(seq 100); do [ -s "$work/empty.out" ] && break; sleep 0.1; done
empty_port=$(head -n 1 "$work/empty.out")
[ -n "$empty_port" ] || { echo "check-site: FAIL: the empty server did not start: $(cat "$work/empty.out")" >&2; exit 1; }
# The same site breaking off every answer half-way.
"$site" --port 0 --close-early > "$work/cut.out" 2>&1 &
cut_pid=$!
cut_port=$(site_port "$work/cut.out")
[ -n "$cut_port" ] || { echo "check-site: FAIL: lunvek-site did not start: $(cat "$work/cut.out")" >&2; exit 1; }
# A loopback port nobody listens on: bound by the system's choice, then let go.
closed=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')

# demo.toml with base_url on PORT and each SED expression applied: FILE PORT [SED...]
definition() {
    local file=$1 at=$2
    shift 2
    local edits=(-e "s|^base_url = .*|base_url = \"http://127.0.0.1:$at\"|")
    for edit in "$@"; do edits+=(-e "$edit"); done
    sed "${edits[@]}" "$source_dir/search/sites/demo.toml" > "$work/$file"
}

# STATUS ARGS...: runs the check with no display, its output in $work/out and $work/err.
check() {
    local status=$1
    shift
    env -u DISPLAY -u WAYLAND_DISPLAY "$lunvek" --check-site "$@" > "$work/out" 2> "$work/err"
    local got=$?
    [ "$got" -eq "$status" ] ||
        fail "--check-site $*: exit status $got, not $status; stdout: $(cat "$work/out"); stderr: $(cat "$work/err")"
}
out_has() { grep -qF -- "$1" "$work/out" || fail "stdout lacks '$1': $(cat "$work/out")"; }
err_has() { grep -qF -- "$1" "$work/err" || fail "stderr lacks '$1': $(cat "$work/err")"; }

definition demo.toml "$port"
check 0 "$work/demo.toml" debian
out_has "address: http://127.0.0.1:$port/search?keyword=debian&p=1"
out_has "status: HTTP 200"
out_has "result 3:"
first=$(sed -n 's/^  name: //p' "$work/out" | head -n 1)
# grep reads to the end: with -q it would stop at the first match, and under pipefail cut's SIGPIPE fails the test.
cut -f 1 "$source_dir/site/catalogue.txt" | grep -xF -- "$first" > /dev/null ||
    fail "the first name '$first' is not a catalogue name"
case "$first" in *debian*) ;; *) fail "the first name '$first' does not hold the keyword" ;; esac
grep -q '^  magnet: magnet:?xt=urn:btih:[0-9a-f]\{40\}$' "$work/out" || fail "no magnet from the detail link"
grep -q '^pages: [2-9]' "$work/out" || fail "no page count from page_count: $(cat "$work/out")"
grep -q '^results on this page: [1-9]' "$work/out" || fail "no result count"
out_has "  seeders: (not in the definition)"
grep -q '^time: [0-9]* ms' "$work/out" || fail "no time taken"
[ -s "$work/err" ] && fail "stderr on success: $(cat "$work/err")"

check 1 "$work/demo.toml" zzqqxxnothing
out_has "no_results rule matched"

# The keyword is UTF-8 on the command line and goes out in the definition's encoding; "test" when none is given.
check 1 "$work/demo.toml" "没有这个词"
out_has "keyword=%E6%B2%A1%E6%9C%89%E8%BF%99%E4%B8%AA%E8%AF%8D&p=1"
env -u DISPLAY "$lunvek" --check-site "$work/demo.toml" > "$work/out" 2> "$work/err"
out_has "keyword=test&p=1"

# The site's pages changed under the definition: the names are now in <h6>.
definition moved.toml "$port" 's|^expression = .*</h5>.$|expression = '"'"'<h6>(.*?)</h6>'"'"'|'
grep -q '<h6>' "$work/moved.toml" || fail "the test could not move the name expression"
check 1 "$work/moved.toml" debian
out_has "the page matches neither no_results nor any result"

# The rows still match but their cells moved: every name and magnet comes out empty, and no blank row counts
# as a result.
definition blank.toml "$port" \
    's|^expression = .*</h5>.$|expression = '"'"'[\\s\\S]data-hash=.*?>.*?</h5>(<b>)?'"'"'|' \
    's|href="(\.\*?)">.$|href="(?:.*?)">(<b>)?'"'"'|'
grep -qF '</h5>(<b>)?' "$work/blank.toml" && grep -qF 'href="(?:.*?)">(<b>)?' "$work/blank.toml" ||
    fail "the test could not empty the name and magnet expressions: $(cat "$work/blank.toml")"
check 1 "$work/blank.toml" debian
out_has "results on this page: 0"
out_has "left out: 20 result(s) with neither a name nor a magnet"
out_has "the page matches neither no_results nor any result"

# An expression that backtracks without end stops at the engine's work limit, and the check says so.
definition runaway.toml "$port" 's|^expression = .*</h5>.$|expression = '"'"'(\\w\|\\w\\w)*(?=\\x00)'"'"'|'
grep -qF '(\w|\w\w)*' "$work/runaway.toml" || fail "the test could not write the runaway expression"
check 1 "$work/runaway.toml" debian
out_has "an expression stopped at the engine's work limit: no result was read"

definition typo.toml "$port" '/^name = /a colour = "blue"'
check 2 "$work/typo.toml" debian
err_has "typo.toml line 5: unknown key 'colour'"
[ -s "$work/out" ] && fail "stdout for a refused file: $(cat "$work/out")"
check 2 "$work/absent.toml" debian
err_has "absent.toml: no such file"

definition closed.toml "$closed"
check 3 "$work/closed.toml" debian
err_has "http://127.0.0.1:$closed/search?keyword=debian&p=1: no answer"
# A site that answers 200 with nothing at all failed as much as one that did not answer.
definition empty.toml "$empty_port"
check 3 "$work/empty.toml" debian
err_has "http://127.0.0.1:$empty_port/search?keyword=debian&p=1: the site sent an empty page"
definition wrong-path.toml "$port" 's|^search_path = "/search|search_path = "/nowhere|'
check 3 "$work/wrong-path.toml" debian
err_has ": HTTP 404"
# Half a page would read as a page of fewer results: it is a failure that says what happened.
definition cut.toml "$cut_port"
check 3 "$work/cut.toml" debian
err_has "http://127.0.0.1:$cut_port/search?keyword=debian&p=1: the page was cut short"

# The words after --check-site are its own, one file and at most one keyword.
check 2
err_has "--check-site takes a definition file and at most one keyword"
check 2 "$work/demo.toml" debian extra
env -u DISPLAY "$lunvek" --sources --check-site "$work/demo.toml" > /dev/null 2>&1
[ $? -eq 2 ] || fail "--sources --check-site was not refused"

[ "$failures" -eq 0 ] || exit 1
echo "check-site: passed"
