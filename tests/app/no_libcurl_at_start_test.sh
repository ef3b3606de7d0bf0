#!/usr/bin/env bash
# The program starts without libcurl: it is no library the program is linked with, and the dynamic loader maps
# it neither directly nor through another library before main. net/ loads it at the first request, and linking
# it again would silently bring back its two dozen libraries' cost to every start-up.
# Usage: no_libcurl_at_start_test.sh LUNVEK
set -uo pipefail
lunvek=$1
failures=0
fail() { echo "no libcurl at start: FAIL: $*" >&2; failures=$((failures + 1)); }

needed=$(readelf -d "$lunvek" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
# The reading itself must have worked: the program is linked with the C library and the window toolkit.
grep -qx 'libc[.]so[.]6' <<< "$needed" || fail "readelf found no NEEDED libc.so.6 in $lunvek: '$needed'"
grep -qx 'libgtk-3[.]so[.]0' <<< "$needed" || fail "readelf found no NEEDED libgtk-3.so.0 in $lunvek"
linked=$(grep '^libcurl' <<< "$needed")
[ -z "$linked" ] || fail "the program is linked with $linked"

mapped=$(ldd "$lunvek") || fail "ldd cannot list what $lunvek loads: $mapped"
grep -q 'libgtk-3[.]so' <<< "$mapped" || fail "ldd lists no libgtk-3 for $lunvek"
curl_mapped=$(grep 'libcurl' <<< "$mapped")
[ -z "$curl_mapped" ] || fail "the loader maps libcurl before main: $curl_mapped"

[ "$failures" -eq 0 ] && echo "no libcurl at start: passed"
[ "$failures" -eq 0 ]
