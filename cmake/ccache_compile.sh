#!/usr/bin/env bash
# The compiler launcher when ccache is used: `ccache_compile.sh <ccache> <compiler> <args...>`.
#
# Runs the compile through ccache. After a compile that writes a precompiled header (-o X.gch),
# also writes X.gch.sum, which ccache (pch_external_checksum) hashes in place of the header when
# later compiles use it. GCC's precompiled headers differ from build to build even for the same
# input, so a compile keyed on the header's own bytes could only hit a cache entry stored with
# that very file: a fresh clone, given some other build's copy from the cache, would miss on
# every file that uses it. The sum is taken from what the header is made of instead (the compile
# command with the checkout's folder left out, and the name and content of every file it read),
# which is the same in every checkout of the same sources.
set -uo pipefail
export LC_ALL=C  # one sort order everywhere

"$@" || exit $?

out=""
depfile=""
prev=""
for arg in "$@"; do
  case "$prev" in
    -o) out=$arg ;;
    -MF) depfile=$arg ;;
  esac
  prev=$arg
done
case "$out" in
  *.gch) ;;
  *) exit 0 ;;
esac

base="${CCACHE_BASEDIR:-}"
# Names under the checkout, made relative to it (literal text, not a pattern).
relative() {
  local line
  while IFS= read -r line; do
    if [ -n "$base" ]; then
      line=${line//"$base/"/}
      line=${line//"$base"/.}
    fi
    printf '%s\n' "$line"
  done
}

sum="$out.sum"
inputs() {
  # The compiler itself (its path, size and time, as ccache's default compiler check) and the
  # command without the launcher.
  stat -L -c '%n %s %Y' "$2"
  printf '%s\n' "${@:2}" | relative
  if [ -n "$depfile" ] && [ -f "$depfile" ]; then
    # Make-style dependencies: "target: file file \" lines; every file the compile read.
    sed -e 's/^[^:]*: *//' -e 's/\\$//' "$depfile" | tr ' ' '\n' | sed '/^$/d' | sort -u |
      xargs -r -d '\n' sha256sum -- | relative
  else
    # No dependency list: the header's own bytes, which is always safe, only not shared.
    sha256sum <"$out"
  fi
}
# A file that could not be hashed (a name with a blank in it, say) would leave its content out of
# the sum, and a later change to it could reuse a stale header: fall back to the header's bytes.
if ! inputs "$@" >"$sum.in" 2>/dev/null; then
  sha256sum <"$out" >"$sum.in"
fi
sha256sum <"$sum.in" >"$sum.tmp" && mv -f "$sum.tmp" "$sum"
rm -f "$sum.in"
