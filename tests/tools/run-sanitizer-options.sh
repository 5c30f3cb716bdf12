#!/usr/bin/env bash
# tools/run over a stand-in build folder: a sanitizer build gets its leak
# report off unless the caller set detect_leaks; another build keeps
# ASAN_OPTIONS as it was. The stand-in server and program only report.
set -euo pipefail
root=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin"
cat >"$work/bin/kvloopbackserver" <<'SERVER'
#!/usr/bin/env bash
printf '1\ntoken\n'
exec sleep 300
SERVER
cat >"$work/program" <<'PROGRAM'
#!/usr/bin/env bash
printf '%s\n' "${ASAN_OPTIONS-unset}" >"$KV_OPTIONS_SEEN"
PROGRAM
chmod +x "$work/bin/kvloopbackserver" "$work/program"

failures=0
# Build kind, ASAN_OPTIONS given ("unset" for none), ASAN_OPTIONS the program sees.
check() {
    local sanitize=$1 given=$2 expected=$3
    printf 'KV_SANITIZE:BOOL=%s\n' "$sanitize" >"$work/CMakeCache.txt"
    local seen="$work/seen"
    rm -f "$seen"
    if [[ "$given" == unset ]]; then
        env -u ASAN_OPTIONS KV_OPTIONS_SEEN="$seen" KV_BUILD_DIR="$work" KV_RUN_SKIP_BUILD=1 \
            KV_RUN_PROGRAM="$work/program" "$root/tools/run" >/dev/null
    else
        env ASAN_OPTIONS="$given" KV_OPTIONS_SEEN="$seen" KV_BUILD_DIR="$work" KV_RUN_SKIP_BUILD=1 \
            KV_RUN_PROGRAM="$work/program" "$root/tools/run" >/dev/null
    fi
    local got
    got=$(cat "$seen" 2>/dev/null || echo "(program not run)")
    if [[ "$got" == "$expected" ]]; then
        echo "PASS: KV_SANITIZE=$sanitize ASAN_OPTIONS=$given -> $got"
    else
        echo "FAIL: KV_SANITIZE=$sanitize ASAN_OPTIONS=$given -> $got, expected $expected"
        failures=$((failures + 1))
    fi
}

check ON unset detect_leaks=0
check ON abort_on_error=1 abort_on_error=1:detect_leaks=0
check ON detect_leaks=1 detect_leaks=1
check ON abort_on_error=1:detect_leaks=1 abort_on_error=1:detect_leaks=1
check OFF unset unset
check OFF abort_on_error=1 abort_on_error=1
[[ $failures -eq 0 ]]
