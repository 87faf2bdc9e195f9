#!/bin/sh
# Runs lupdate over the app's sources into a copy of a translation file, as the
# update_translations target would, and fails when lupdate warns about a source, or when the
# file has a message that is unfinished (a new or changed text) or vanished (a text the
# sources no longer have).
#   check_translations.sh CMAKE GENERATE_SCRIPT PROJECT LUPDATE TS_FILE [LUPDATE_OPTION...]
# GENERATE_SCRIPT is Qt's GenerateLUpdateProject.cmake, PROJECT the lupdate project the build
# generated for the translated target.
set -eu
cmake=$1 generate=$2 project=$3 lupdate=$4 ts=$5
shift 5

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$cmake" -DIN_FILE="$project" -DOUT_FILE="$work/project.json" -P "$generate"
cp "$ts" "$work/current.ts"
"$lupdate" -project "$work/project.json" -ts "$work/current.ts" "$@" >"$work/log" 2>&1
cat "$work/log"

status=0
# lupdate names a source file and line for each thing it could not place.
if grep -E '^[^ ].*:[0-9]+: ' "$work/log" >/dev/null; then
    echo "FAIL: lupdate warned about the sources (above)"
    status=1
fi
if ! grep -q '<message' "$work/current.ts"; then
    echo "FAIL: lupdate found no message at all"
    status=1
fi
# Print each bad message with its context.
bad=$(awk '
    /<name>/ { sub(/.*<name>/, ""); sub(/<\/name>.*/, ""); context = $0 }
    /<source>/ { source = $0; sub(/.*<source>/, "", source); sub(/<\/source>.*/, "", source) }
    /<translation type="(unfinished|vanished|obsolete)"/ {
        kind = $0; sub(/.*type="/, "", kind); sub(/".*/, "", kind)
        print kind ": " context ": " source
    }' "$work/current.ts")
if [ -n "$bad" ]; then
    echo "FAIL: $(basename "$ts") is not up to date with the sources:"
    echo "$bad"
    echo "Run 'make translations' and translate the unfinished messages."
    status=1
fi
[ "$status" -eq 0 ] && echo "$(basename "$ts"): every message current and finished"
exit "$status"
