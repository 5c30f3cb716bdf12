#!/usr/bin/env bash
# tools/run on a profile another run uses: the second run refuses before it
# starts a server or changes the profile; once the first has ended, however it
# ended, a new run starts. The stand-in server ends with its run, as the real
# one does; the stand-in program stays until it is ended, ends at once, or
# ends and leaves a process of its own behind (as a browser it opened would).
set -euo pipefail
root=$1
work=$(mktemp -d)
profile=$work/profile
settings="$profile/config/Oskerra-Raduzereri Project/Oskerra-Raduzereri.conf"
started=$work/started
# The name the staying stand-ins run under, so that the close ends only them.
stand_in=$work/stand-in
end_stand_in() {
    local pid
    pid=$(cat "$1" 2>/dev/null) || return 0
    [[ $(tr '\0' ' ' 2>/dev/null <"/proc/$pid/cmdline") != "$stand_in "* ]] || kill -9 "$pid"
}
cleanup() {
    end_stand_in "$started/staying"
    end_stand_in "$started/left"
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/bin" "$started"
cat >"$work/bin/kvloopbackserver" <<'SERVER'
#!/usr/bin/env bash
echo "$$" >>"$KV_STARTED/servers"
printf '%s\ntoken-%s\n' "$$" "$$"
exec setpriv --pdeathsig TERM sleep 300
SERVER
cat >"$work/program" <<'PROGRAM'
#!/usr/bin/env bash
echo "$$" >>"$KV_STARTED/programs"
case "$KV_PROGRAM_MODE" in
    stays) echo "$$" >"$KV_STARTED/staying"; exec -a "$KV_STAND_IN" sleep 300 ;;
    leaves-a-process) (exec -a "$KV_STAND_IN" sleep 300 </dev/null >/dev/null 2>&1) & echo "$!" >"$KV_STARTED/left" ;;
esac
PROGRAM
chmod +x "$work/bin/kvloopbackserver" "$work/program"

failures=0
pass() { echo "PASS: $1"; }
fail() { echo "FAIL: $1"; failures=$((failures + 1)); }
lines() { cat "$1" 2>/dev/null | wc -l; }

# tools/run on the profile with the stand-ins; the program as the mode says.
run() {
    env KV_BUILD_DIR="$work" KV_RUN_SKIP_BUILD=1 KV_RUN_PROFILE="$profile" KV_RUN_PROGRAM="$work/program" \
        KV_STARTED="$started" KV_STAND_IN="$stand_in" KV_PROGRAM_MODE="$1" "$root/tools/run"
}

# A run whose program stays: its tools/run's id in first_run, its server's in first_server.
first_run=
first_server=
start_staying_run() {
    local _
    rm -f "$started/staying"
    run stays >"$work/first.out" 2>&1 &
    first_run=$!
    for _ in $(seq 1 600); do
        [[ ! -s "$started/staying" ]] || break
        sleep 0.1
    done
    [[ -s "$started/staying" ]] || { fail "the first run's program did not start: $(cat "$work/first.out")"; exit 1; }
    first_server=$(sed -n 1p "$profile/server.out")
}

# A second run while the profile is in use refuses and changes nothing.
second_run_refuses() {
    local case=$1 servers programs status=0
    servers=$(lines "$started/servers")
    programs=$(lines "$started/programs")
    cp "$profile/server.out" "$work/server.out.before"
    cp "$settings" "$work/settings.before"
    run ends >"$work/second.out" 2>"$work/second.err" || status=$?
    if [[ $status -ne 0 ]] && grep -q "is in use" "$work/second.err"; then
        pass "$case: the second run refuses: $(head -n 1 "$work/second.err")"
    else
        fail "$case: the second run ended with $status: $(cat "$work/second.out" "$work/second.err")"
    fi
    [[ $(lines "$started/servers") -eq $servers ]] && pass "$case: no second server" \
        || fail "$case: the second run started a server"
    [[ $(lines "$started/programs") -eq $programs ]] && pass "$case: no second program" \
        || fail "$case: the second run started its program"
    cmp -s "$profile/server.out" "$work/server.out.before" && pass "$case: server.out kept" \
        || fail "$case: server.out changed"
    cmp -s "$settings" "$work/settings.before" && pass "$case: the profile's settings kept" \
        || fail "$case: the profile's settings changed: $(diff "$work/settings.before" "$settings")"
}

# A run on the free profile starts its server and program.
new_run_starts() {
    local case=$1 servers status=0
    servers=$(lines "$started/servers")
    run ends >"$work/new.out" 2>&1 || status=$?
    if [[ $status -eq 0 && $(lines "$started/servers") -eq $((servers + 1)) ]]; then
        pass "$case: a new run starts"
    else
        fail "$case: the new run ended with $status: $(cat "$work/new.out")"
    fi
}

start_staying_run
second_run_refuses "program and server running"
kill -0 "$first_server" 2>/dev/null && pass "the first run's server still runs" \
    || fail "the first run's server was ended"
kill "$(cat "$started/staying")"
wait "$first_run" || true
new_run_starts "after the first run ended"

# A killed run leaves its program running, which still uses the profile.
start_staying_run
kill -9 "$first_run"
wait "$first_run" 2>/dev/null || true
second_run_refuses "program of a killed run running"
kill -9 "$(cat "$started/staying")"
# The profile is free once the last process of the killed run has ended.
flock --wait 60 "$profile/run.lock" true || fail "the profile stayed in use after the killed run's program ended"
new_run_starts "after the killed run's program ended"

# What the program leaves behind does not keep the profile in use.
run leaves-a-process >"$work/leaving.out" 2>&1 || fail "the run ended with an error: $(cat "$work/leaving.out")"
kill -0 "$(cat "$started/left")" 2>/dev/null || fail "the program's process did not stay"
new_run_starts "beside a process the program left"
[[ $failures -eq 0 ]]
