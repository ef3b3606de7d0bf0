# Drives the program's window through the X server as a person would: finds it, types a keyword and clicks the
# search button, copies the first result's link and reads it back from the clipboard, closes the window with
# Esc. Sourced by the end-to-end test, the package test and the benchmark, so all of them click the same places.
# Needs DISPLAY, xdotool and xclip; python3 for first_result_link.

# The controls, in pixels from the top left of the window's client area.
keyword_box=(400 49)
search_button=(736 49)
first_row=(170 160)
window_body=(400 300)
title_height=34

find_window() {  # seconds: sets window to the program's window once it is mapped; fails when none is by then
    window=$(timeout "$1" xdotool search --sync --onlyvisible --name '^Lunvek V2.0$' | head -1) && [ -n "$window" ]
}

measure_window() {  # sets X, Y, WIDTH and HEIGHT of $window, and the frame's margin, which it takes from WIDTH
    eval "$(xdotool getwindowgeometry --shell "$window")"
    margin=$(((WIDTH - 920) / 2))
}

xdotool_at() {  # x y command...: moves the pointer to a client-area point (last measure_window), then the commands
    xdotool mousemove $((X + margin + $1)) $((Y + margin + title_height + $2)) "${@:3}"
}

search_for() {  # keyword: the first click empties the keyword box; then the keyword is typed and the button clicked
    measure_window
    xdotool_at "${keyword_box[@]}" sleep 0.1 click 1 sleep 0.2
    xdotool type --delay 30 "$1"
    xdotool_at "${search_button[@]}" sleep 0.1 click 1
}

read_selection() {  # clipboard|primary: its text, empty when nobody holds it
    timeout 5 xclip -o -selection "$1" 2>/dev/null || true
}

copy_first_row() {  # expected tries: selects and right-clicks the first row until the clipboard holds expected
    # (the list fills while this runs); sets copied to what the clipboard held last
    copied=""
    for _ in $(seq "$2"); do
        xdotool_at "${first_row[@]}" sleep 0.05 click 1 sleep 0.1 click 3 sleep 0.2
        copied=$(read_selection clipboard)
        [ "$copied" = "$1" ] && return 0
        sleep 0.25
    done
    return 1
}

press_escape() {  # with the pointer over the window, which has the keyboard then
    measure_window
    xdotool_at "${window_body[@]}" sleep 0.1 key Escape
}

first_result_link() {  # base keyword: the site's first result for keyword (every byte percent-encoded in the
    # request), rewritten the way the list shows it; empty when the page has none
    local query
    query=$(python3 -c 'import sys; print("".join("%%%02X" % b for b in sys.argv[1].encode()))' "$2")
    python3 -c 'import sys, urllib.request; print(urllib.request.urlopen(sys.argv[1]).read().decode())' \
        "$1/search?keyword=$query&p=1" | { grep -o "$1/hash/[0-9a-f]*" || true; } | head -1 |
        sed "s|$1/hash/|magnet:?xt=urn:btih:|"
}
