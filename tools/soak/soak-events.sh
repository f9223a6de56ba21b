#!/usr/bin/env bash
# The soak's events scripts: writes start.events (the game's first start) and restart.events (each
# restart after it) into the given folder.
#   <build>/soak-events <folder>
# Every click is preceded by a comment naming the control it means, "# control <index> <name>",
# of the panel last waited for: the ui tests (ContentLooks.TheSoakClicksTheControlsItNames) check
# each against the content set's menus, so that a menu whose buttons move fails a test rather
# than stopping the soak in its first minute.
set -uo pipefail

[[ $# -eq 1 && -d $1 ]] || {
    echo "usage: $0 <folder>" >&2
    exit 1
}
out=$1

# Button places of the content set at 640 x 480 (the restart keeps that resolution): the menus
# stack their buttons in a column from y 164, 40 apart (the play menu's Quick race above its
# Back, the last); the options' Back is the first cell of its two columns.
frame=0
script=""
line() { script+="$frame $*"$'\n'; }
wait_panel() { line "wait panel $1"; }
# click <x> <y> <control index> <name>
click() {
    script+="# control $3 $4"$'\n'
    line "press $1 $2 left"
    frame=$((frame + 1))
    line "release $1 $2 left"
    # The pressed look of a button must end before it takes the next click.
    frame=$((frame + 29))
}
key() {
    line "key $1 down"
    frame=$((frame + 1))
    line "key $1 up"
    frame=$((frame + 9))
}
menu_round_trips() {
    wait_panel 7
    click 320 164 0 Play
    wait_panel 8
    click 320 324 3 Back
    wait_panel 7
    click 320 244 2 Options
    wait_panel 15
    click 241 164 0 Back
}
quick_race() {
    wait_panel 7
    click 320 164 0 Play
    wait_panel 8
    click 320 284 4 "Quick race"
    wait_panel 3
    # The throttle from just before the lights go green until the lap of honour (the human
    # driver's lane assist steers); Space ends that, the winner's video plays, then the
    # race-end panel's Leave goes back to the play menu.
    frame=$((frame + 170))
    line "key Up down"
    frame=$((frame + 870))
    wait_panel 14
    frame=$((frame + 100))
    line "key Up up"
    frame=$((frame + 10))
    key Space
    wait_panel 5
    frame=$((frame + 20))
    click 320 244 2 Leave
    wait_panel 8
    click 320 324 3 Back
}
demo_race() {
    # The main menu left alone for 30 s starts a race of computer cars; a key ends it.
    wait_panel 7
    frame=$((frame + 900))
    wait_panel 3
    frame=$((frame + 1200))
    key Space
}
cycles() {
    local i
    for ((i = 0; i < 5; ++i)); do
        demo_race
        menu_round_trips
        quick_race
    done
    wait_panel 7
    frame=$((frame + 30))
    # As after a change of resolution: the program runs itself again (the same process) and
    # comes back on the options panel.
    line "restart"
}
cycles
printf '# The soak'"'"'s first start.\n%s' "$script" >"$out/start.events" || exit 1
frame=0
script=""
wait_panel 15
click 241 164 0 Back
cycles
printf '# The soak after each restart: from the options panel.\n%s' "$script" >"$out/restart.events" || exit 1
