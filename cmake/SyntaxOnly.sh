#!/bin/sh
# Compiler launcher of the header checks: what counts is that a header compiles
# on its own, so the compiler stops after parsing; the object it names, never
# linked, is left empty so the build sees it made.
out=
prev=
for arg in "$@"; do
    [ "$prev" = "-o" ] && out="$arg"
    prev="$arg"
done
"$@" -fsyntax-only || exit
[ -n "$out" ] && : >"$out"
