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
for f in "$kvr" "$report" "$build/soak-events" "$build/content/content.stamp"; do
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

# --- The events scripts -----------------------------------------------------------------------
"$build/soak-events" "$out" || exit 1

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
