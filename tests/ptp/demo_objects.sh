#!/usr/bin/env bash
# demo_objects.sh <camsim-server> <camsdk_demo>: the demo's standard operations against the
# responder on 127.0.0.1 (any free port): `objects` lists the camera's five objects;
# `--tether DIR --count 3` leaves three complete files whose SHA-256, as the demo prints
# it, is sha256sum's; `--download DIR` fetches every object (the three pictures too) at
# the sizes the listing gives; a second `--download` into the same directory replaces
# nothing and fails. Stops the responder by its PID.
set -euo pipefail
server=$1 demo=$2
source "$(dirname "$0")/../ptpip/start_server.sh"
work=$(mktemp -d) pid=
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
fail() { echo "demo_objects: $*"; exit 1; }
start_server "$work/server.log" "$server" || exit 1
device=ptpip://127.0.0.1:$port

listing=$("$demo" --device "$device" objects) || { echo "$listing"; fail "objects failed"; }
grep -q '^demo: 1 storage, 5 objects$' <<<"$listing" || { echo "$listing"; fail "not the five objects"; }

mkdir "$work/tether" "$work/all"
tether=$("$demo" --device "$device" --tether "$work/tether" --count 3) || { echo "$tether"; fail "--tether failed"; }
echo "$tether" | tail -n 1
[[ $(ls "$work/tether" | wc -l) == 3 ]] || { ls -la "$work/tether"; fail "not three files"; }
paths=($(awk '/^  0x[0-9A-F]+  / {print $2}' <<<"$tether"))
sums=($(awk '$1 == "sha256" {print $2}' <<<"$tether"))
[[ ${#paths[@]} == 3 && ${#sums[@]} == 3 ]] || { echo "$tether"; fail "three paths and sums expected"; }
for i in 0 1 2; do
  [[ $(sha256sum "${paths[$i]}" | cut -d' ' -f1) == "${sums[$i]}" ]] || fail "${paths[$i]}: SHA-256 differs"
done

listing=$("$demo" --device "$device" objects)
download=$("$demo" --device "$device" --download "$work/all") || { echo "$download"; fail "--download failed"; }
echo "$download" | tail -n 1
grep -q '^demo: 8 of 8 objects downloaded$' <<<"$download" || { echo "$download"; fail "not every object"; }
# Each file as large as the listing says (the object without a name as object-4).
while read -r handle size name; do
  [[ $name == "(no" ]] && name=object-$((handle))
  [[ $(stat -c %s "$work/all/$name") == "$size" ]] || fail "$name: not $size bytes"
done < <(awk '/^  0x[0-9A-F]+  0x/ {print $1, $4, $5}' <<<"$listing")
[[ $(ls -A "$work/all" | wc -l) == 8 ]] || { ls -la "$work/all"; fail "other files left behind"; }

before=$(sha256sum "$work/all"/* | sha256sum)
if "$demo" --device "$device" --download "$work/all" 1 >"$work/again.log"; then
  fail "a second download replaced a file"
fi
[[ $(sha256sum "$work/all"/* | sha256sum) == "$before" && $(ls -A "$work/all" | wc -l) == 8 ]] ||
  fail "a second download changed the directory"
echo "demo_objects: objects, --tether and --download as documented"
