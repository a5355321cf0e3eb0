#!/usr/bin/env bash
# Builds every executable the package ships twice, from two copies of this source in two
# folders of different paths, copied and built at different times, and compares their
# bytes: as built, and stripped as the package strips them (the bytes the identity on a
# ticket hashes). The first build takes the test build's compiler launcher (ccache), the
# second none at all, so it really compiles, as an inspector's build would: a cache hit
# cannot hide an object that comes out different.
#   check_reproducible.sh SOURCE_DIR BUILD_DIR
# BUILD_DIR is a configured build folder: its build type, hardening and launcher are used,
# and the two builds are made under BUILD_DIR/reproducible (removed when they agree).
set -euo pipefail
source=$(cd "$1" && pwd)
parent=$(cd "$2" && pwd)
work=$parent/reproducible
rm -rf "$work"
mkdir -p "$work"
started=$SECONDS

cached() { sed -n "s/^$1:[A-Z]*=//p" "$parent/CMakeCache.txt"; }
build_type=$(cached CMAKE_BUILD_TYPE)
hardening=$(cached WEIGHBRIDGE_HARDENING)
launcher=$(cached CMAKE_CXX_COMPILER_LAUNCHER)
strip=$(cached CMAKE_STRIP)
[ -n "$strip" ] || strip=strip
jobs=$(nproc)

# The same commit has the same epoch; only the wall clock differs between the builds.
SOURCE_DATE_EPOCH=$(git -C "$source" log -1 --format=%ct 2>/dev/null || echo 1704067200)
export SOURCE_DATE_EPOCH

# The working tree as it is (changes not yet committed too), without build folders; the
# copied files get the time of the copy.
copy_source() {
    mkdir -p "$1"
    if git -C "$source" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        local inside=${parent#"$source"/}
        (cd "$source" && git ls-files -z --cached --others --exclude-standard) |
            { if [ "$inside" != "$parent" ]; then grep -zv "^$inside/" || true; else cat; fi; } |
            (cd "$source" && tar --null -T - --ignore-failed-read -cf - 2>/dev/null) | tar -xmf - -C "$1"
    else
        tar -C "$source" --exclude='./build*' -cf - . | tar -xmf - -C "$1"
    fi
}

configure() { # source build [launcher]
    local options=(-DCMAKE_BUILD_TYPE="$build_type")
    [ -z "$hardening" ] || options+=(-DWEIGHBRIDGE_HARDENING="$hardening")
    [ -z "${3:-}" ] || options+=(-DCMAKE_CXX_COMPILER_LAUNCHER="$3")
    cmake -S "$1" -B "$2" "${options[@]}" >"$2.configure.log" 2>&1 ||
        { cat "$2.configure.log"; exit 1; }
}

# One: laid out as the team builds (source/build), with the launcher.
one_source=$work/one/weighbridge
one=$one_source/build
copy_source "$one_source"
mkdir -p "$one"
configure "$one_source" "$one" "$launcher"

# What the package installs as executables, and so what gets an identity.
mapfile -t shipped < <(grep -rhoP 'TYPE EXECUTABLE FILES "\K[^"]+' --include=cmake_install.cmake "$one" |
                       xargs -r -n1 basename | sort -u)
[ ${#shipped[@]} -gt 0 ] || { echo "no installed executable found in $one"; exit 1; }
echo "executables: ${shipped[*]}"
cmake --build "$one" -j"$jobs" --target "${shipped[@]}" >"$one.build.log" 2>&1 || { tail -40 "$one.build.log"; exit 1; }
echo "first build (launcher: ${launcher:-none}): $((SECONDS - started)) s"

# Two: later, elsewhere, named otherwise, the build beside the source, no launcher.
second=$SECONDS
two_source=$work/two/elsewhere/source-of-the-release
two=$work/two/out
copy_source "$two_source"
mkdir -p "$two"
CCACHE_DISABLE=1 configure "$two_source" "$two" ""
CCACHE_DISABLE=1 cmake --build "$two" -j"$jobs" --target "${shipped[@]}" >"$two.build.log" 2>&1 || { tail -40 "$two.build.log"; exit 1; }
echo "second build (no launcher): $((SECONDS - second)) s"

# Which parts of two ELF files differ: the sections, then the first differing strings.
explain() {
    local a=$1 b=$2 name
    mkdir -p "$work/sections"
    for name in $(readelf -SW "$a" | sed -n 's/^ *\[ *[0-9]*\] \([^ ]*\) .*/\1/p'); do
        # Sections without contents (.bss) dump nothing on either side.
        objcopy --dump-section "$name=$work/sections/one" "$a" "$work/sections/a.out" 2>/dev/null || true
        objcopy --dump-section "$name=$work/sections/two" "$b" "$work/sections/b.out" 2>/dev/null || true
        if [ -e "$work/sections/one" ] || [ -e "$work/sections/two" ]; then
            cmp -s "$work/sections/one" "$work/sections/two" || echo "    section $name differs"
        fi
        rm -f "$work/sections/"*
    done
    { diff <(strings -a "$a") <(strings -a "$b") || true; } | head -20 | sed 's/^/    /'
    if command -v diffoscope >/dev/null; then
        { diffoscope --text - "$a" "$b" || true; } | head -60 | sed 's/^/    /'
    fi
}

# Where a build put an executable the package installs.
built() { grep -rhoP 'TYPE EXECUTABLE FILES "\K[^"]+' --include=cmake_install.cmake "$1" | grep "/$2\$" | head -1; }

failed=0
mkdir -p "$work/stripped/one" "$work/stripped/two"
for program in "${shipped[@]}"; do
    a=$(built "$one" "$program")
    b=$(built "$two" "$program")
    if ! cmp -s "$a" "$b"; then
        echo "$program differs as built:"
        explain "$a" "$b"
        failed=1
    fi
    # As the package installs it (CPACK_STRIP_FILES): strip with no option, in place.
    cp "$a" "$work/stripped/one/$program"
    cp "$b" "$work/stripped/two/$program"
    "$strip" "$work/stripped/one/$program" "$work/stripped/two/$program"
    one_hash=$(sha256sum <"$work/stripped/one/$program" | cut -c1-12)
    two_hash=$(sha256sum <"$work/stripped/two/$program" | cut -c1-12)
    echo "$program as packaged: $one_hash / $two_hash"
    [ "$one_hash" = "$two_hash" ] || failed=1
done

if [ $failed -ne 0 ]; then
    echo "objects that differ:"
    (cd "$one" && find . -name '*.o' | sort) | while read -r object; do
        cmp -s "$one/$object" "$two/$object" || echo "    $object"
    done | head -30
    echo "not reproducible; both builds kept in $work"
    exit 1
fi
rm -rf "$work"
echo "reproducible in $((SECONDS - started)) s"
