#!/usr/bin/env bash
# The soak: the real game, headless, for a given number of minutes, going round demo races,
# quick races, menu round trips and restarts, while its resident memory and update times are
# sampled every minute. Writes soak.csv and soak.png and exits non-zero when a rule breaks.
#   <build>/soak <minutes> [output folder]
# Built next to the game (_kvr) and its content set; bench/README.md describes it.
set -uo pipefail

usage() {
    echo "usage: $0 <minutes> [output folder]" >&2
    exit 1
}
[[ $# -ge 1 && $# -le 2 && $1 =~ ^[1-9][0-9]*$ ]] || usage
minutes=$1
build=$(cd "$(dirname "$0")" && pwd)
out=${2:-$PWD/soak-$(date -u +%Y%m%d-%H%M%S)}
kvr=$build/_kvr
report=$build/tools/soak-report
for f in "$kvr" "$report" "$build/content/content.stamp"; do
    [[ -e $f ]] || {
        echo "soak: $f is missing (build the game, its content and soak-report first)" >&2
        exit 1
    }
done
mkdir -p "$out" || exit 1
out=$(cd "$out" && pwd)

# The game runs in a copy of the content set (it writes its logs there), with its own lock
# folder and settings file, so that a soak never meets a running game or a player's settings.
game=$out/game
rm -rf "$game" "$out/runtime"
mkdir -p "$game" "$out/runtime" && chmod 700 "$out/runtime"
cp -r "$build/content/." "$game/" || exit 1
rm -f "$out"/{settings.ini,trace.txt,frames.txt,stderr.txt,soak.csv,soak.png}

# --- The events script ------------------------------------------------------------------------
# Button places of the content set at 640 x 480 (the restart keeps that resolution): the menus
# stack their buttons in a column from y 164, 40 apart (the play menu's Quick race above its
# Back, the last); the options' Back is the first cell of its two columns.
frame=0
script=""
line() { script+="$frame $*"$'\n'; }
wait_panel() { line "wait panel $1"; }
click() {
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
    click 320 164 # Play
    wait_panel 8
    click 320 324 # Back
    wait_panel 7
    click 320 244 # Options
    wait_panel 15
    click 241 164 # Back
}
quick_race() {
    wait_panel 7
    click 320 164 # Play
    wait_panel 8
    click 320 284 # Quick race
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
    click 320 284 # Leave
    wait_panel 8
    click 320 324 # Back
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
printf '# The soak'"'"'s first start.\n%s' "$script" >"$out/start.events"
frame=0
script=""
wait_panel 15
click 241 164 # Back
cycles
printf '# The soak after each restart: from the options panel.\n%s' "$script" >"$out/restart.events"

# --- The run ----------------------------------------------------------------------------------
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy SKARVEL_FRAME_MS=33
export XDG_RUNTIME_DIR=$out/runtime SKARVEL_SETTINGS=$out/settings.ini
export SKARVEL_RACE_TRACK="city ring.trk"
export SKARVEL_EVENTS=$out/start.events SKARVEL_EVENTS_RESTART=$out/restart.events
export SKARVEL_TRACE_MANAGERS=$out/trace.txt SKARVEL_FRAME_TIMES=$out/frames.txt
# The sanitizers' settings of the test command, where the caller set none (a Release build
# ignores them).
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=@SKARVEL_SOURCE_DIR@/scripts/lsan.supp}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

(cd "$game" && exec "$kvr" /NOINTROVIDEO) 2>"$out/stderr.txt" &
pid=$!
trap 'kill -TERM $pid 2>/dev/null; wait $pid; exit 130' INT TERM

echo "minute,rss_kib,frame_median_ms,races,world_switches" >"$out/soak.csv"
rss_now() { awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status" 2>/dev/null; }
start=$SECONDS
frames_seen=0
ended_early=""
for ((minute = 1; minute <= minutes; ++minute)); do
    # The resident size every two seconds; a minute keeps its highest, so that the sample does
    # not depend on where in a race or a menu the minute happened to end.
    peak=0
    while ((SECONDS - start < minute * 60)); do
        rss=$(rss_now)
        # No size: the game has ended (a zombie until waited for), or it is in the middle of
        # running itself again.
        if [[ -z $rss ]] && [[ ! -e /proc/$pid/status || $(awk '/^State:/ { print $2 }' "/proc/$pid/status" 2>/dev/null) == Z ]]; then
            ended_early=1
            break
        fi
        [[ -n $rss ]] && ((rss > peak)) && peak=$rss
        sleep 2
    done
    [[ -n $ended_early ]] && break
    # The game's lines of update times written since the last sample (one per ten seconds and
    # one at each restart: "<median ms> <updates>"): the minute's median is theirs, weighted by
    # their updates.
    frame_ms=""
    if [[ -f $out/frames.txt ]]; then
        total=$(wc -l <"$out/frames.txt")
        if ((total > frames_seen)); then
            frame_ms=$(tail -n +$((frames_seen + 1)) "$out/frames.txt" | head -n $((total - frames_seen)) | sort -g |
                awk '{ ms[NR] = $1; n[NR] = $2; all += $2 }
                     END { for (i = 1; i <= NR; ++i) { seen += n[i]; if (2 * seen >= all) { print ms[i]; exit } } }')
            frames_seen=$total
        fi
    fi
    races=$(grep -c '^world 1$' "$out/trace.txt" 2>/dev/null)
    switches=$(grep -c '^world ' "$out/trace.txt" 2>/dev/null)
    echo "$minute,$peak,$frame_ms,${races:-0},${switches:-0}" >>"$out/soak.csv"
    echo "soak: minute $minute: ${peak} KiB, frame median ${frame_ms:-?} ms, $races races, $switches world switches"
done

# SIGTERM closes the game as the desktop's close request does; one that does not end within
# a minute is hung, and killed. A game in the middle of a restart has no window yet to take the
# request (it dies of the signal, as any program starting up would), so wait until the restarted
# game has reached its first world.
for ((i = 0; i < 30; ++i)); do
    last=$(grep -n '^restart with' "$out/trace.txt" 2>/dev/null | tail -1 | cut -d: -f1)
    [[ -z $last ]] && break
    tail -n +"$last" "$out/trace.txt" | grep -q '^world ' && break
    sleep 1
done
kill -TERM $pid 2>/dev/null
for ((i = 0; i < 60; ++i)); do
    kill -0 $pid 2>/dev/null || break
    sleep 1
done
hung=""
if kill -0 $pid 2>/dev/null; then
    hung=1
    kill -KILL $pid
fi
wait $pid
status=$?
trap - INT TERM

failed=0
"$report" "$out/soak.csv" "$out/soak.png" || failed=1
if [[ -n $hung ]]; then
    echo "FAIL: the game did not end within a minute of being asked to close"
    failed=1
elif [[ -n $ended_early ]]; then
    echo "FAIL: the game ended before the soak did (status $status, minute $minute); $out/stderr.txt says why"
    failed=1
elif ((status != 0)); then
    echo "FAIL: the game ended with status $status; $out/stderr.txt says why"
    failed=1
fi
if grep -qE 'ERROR: (Address|Leak|Memory|Thread)Sanitizer|runtime error:|SUMMARY: [A-Za-z]+Sanitizer' "$out/stderr.txt"; then
    echo "FAIL: the sanitizers reported faults; see $out/stderr.txt"
    failed=1
fi
echo "soak: $out/soak.csv, $out/soak.png"
exit $failed
