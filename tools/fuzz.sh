#!/usr/bin/env bash
# Builds the fuzz targets of fuzz/ with clang (libFuzzer, address and undefined-behaviour
# sanitizers) in BUILD_DIR and runs each for SECONDS (default 30) on its corpus in
# fuzz/corpus/<target>/. A crash, a hang, a leak or a broken promise fails the run;
# the input that did it is kept in BUILD_DIR/artifacts/.
#   tools/fuzz.sh BUILD_DIR [SECONDS]
set -euo pipefail
if [ $# -lt 1 ] || [ $# -gt 2 ]; then
    echo "usage: $0 BUILD_DIR [SECONDS]" >&2
    exit 2
fi
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(mkdir -p "$1" && cd "$1" && pwd)
seconds=${2:-30}

if ! command -v clang++ >/dev/null; then
    echo "fuzz: clang++ is missing (tools/bootstrap.sh installs clang and libclang-rt-14-dev)" >&2
    exit 1
fi
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
CXX=clang++ cmake -S "$top/fuzz" -B "$build" "${launcher[@]}" >/dev/null
cmake --build "$build" -j"$(nproc)"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:allocator_may_return_null=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8
# The database targets write a file per input: in memory they are several times faster.
[ -d /dev/shm ] && [ -w /dev/shm ] && export TMPDIR=/dev/shm

failed=()
for corpus in "$top"/fuzz/corpus/*/; do
    name=$(basename "$corpus")
    target="$build/fuzz_$name"
    # New inputs go to the build folder; the kept corpus is only read.
    found="$build/found/$name"
    mkdir -p "$found" "$build/artifacts"
    options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
             -artifact_prefix="$build/artifacts/$name-")
    [ -f "$top/fuzz/$name.dict" ] && options+=(-dict="$top/fuzz/$name.dict")
    echo "fuzz: $name for ${seconds}s"
    if ! "$target" "${options[@]}" "$found" "$corpus" >"$build/$name.log" 2>&1; then
        tail -n 60 "$build/$name.log" >&2
        failed+=("$name")
    else
        grep -E '^stat::number_of_executed_units' "$build/$name.log" || true
    fi
done

if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzz: FAILED: ${failed[*]} (inputs in $build/artifacts/)" >&2
    exit 1
fi
echo "fuzz: all targets ran clean"
