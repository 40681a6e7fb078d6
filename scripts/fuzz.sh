#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer + UBSan) into their own
# folder and runs each for a while; fails on any crash, leak, sanitizer report
# or time-out. Installs what is missing (Debian), as scripts/setup.sh does.
#   scripts/fuzz.sh [seconds] [target...]   seconds per target (default 60); all targets by default
#   TESSEL_FUZZ_DIR   build folder (default build-fuzz)
#   TESSEL_FUZZ_RUNS  stop a target after this many executions (default: only the time limit)
# New inputs go to <build folder>/corpus/<target>; the seeds in fuzz/corpus/<target>
# are read, never written. A finding is saved in <build folder>/artifacts/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift || true
dir=${TESSEL_FUZZ_DIR:-build-fuzz}

packages=(cmake ninja-build clang libclang-rt-dev qt6-base-dev libpugixml-dev libspdlog-dev)
. scripts/install-missing.sh
install_missing "${packages[@]}"

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" \
    -DTESSEL_CORE_ONLY=ON -DTESSEL_BUILD_TESTS=OFF -DTESSEL_BUILD_BENCH=OFF -DTESSEL_FUZZ=ON >/dev/null
cmake --build "$dir" --target fuzz_targets

targets=("$@")
if ((${#targets[@]} == 0)); then
    targets=(camdef_fuzz register_file_fuzz converter_fuzz terminal_fuzz link_response_fuzz port_profile_fuzz)
fi

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:${ASAN_OPTIONS:-}
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}
failed=()
for t in "${targets[@]}"; do
    corpus="$dir/corpus/$t"
    artifacts="$dir/artifacts/$t"
    mkdir -p "$corpus" "$artifacts"
    seeds=("fuzz/corpus/$t")
    # The built-in definition documents seed the document loader as they are.
    [ "$t" = camdef_fuzz ] && seeds+=(resources/camdef)
    runs=()
    [ -n "${TESSEL_FUZZ_RUNS:-}" ] && runs=(-runs="$TESSEL_FUZZ_RUNS")
    # A settings file is a few hundred bytes; the other inputs may be documents and tables.
    max_len=65536
    [ "$t" = port_profile_fuzz ] && max_len=8192
    echo "== $t: ${seconds}s"
    # -timeout: one run longer than this is a hang; -rss_limit_mb: memory that keeps growing.
    if ! "$dir/bin/$t" -max_total_time="$seconds" "${runs[@]}" -timeout=30 -rss_limit_mb=2560 -max_len="$max_len" \
            -print_final_stats=1 -artifact_prefix="$artifacts/" "$corpus" "${seeds[@]}" \
            >"$dir/$t.log" 2>&1; then
        failed+=("$t")
        tail -n 60 "$dir/$t.log"
    fi
    grep -E "^(#[0-9]+ +DONE|stat::number_of_executed_units|stat::peak_rss_mb)" "$dir/$t.log" || true
done

if ((${#failed[@]})); then
    echo "Fuzzing found something in: ${failed[*]} (inputs in $dir/artifacts/)" >&2
    exit 1
fi
echo "Fuzzing: no finding in ${#targets[@]} targets."
