#!/bin/sh
# Runs a command in an X server of its own: `in_xvfb.sh WIDTHxHEIGHTxDEPTH command [args...]`.
# Xvfb takes the first free display number itself (-displayfd), so tests that start at the same
# moment never pick the same one (xvfb-run -a looks for a free number first and starts the server
# after, which two starts at once can both pick).
set -u
screen=$1
shift
dir=$(mktemp -d)
mkfifo "$dir/number"
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$dir/number" 2>"$dir/server.log" &
server=$!
number=
read -r number <"$dir/number"
if [ -z "$number" ]; then
    echo "Xvfb did not start:" >&2
    cat "$dir/server.log" >&2
    rm -rf "$dir"
    exit 1
fi
DISPLAY=":$number" "$@"
status=$?
kill "$server" 2>/dev/null
wait "$server" 2>/dev/null
rm -rf "$dir"
exit "$status"
