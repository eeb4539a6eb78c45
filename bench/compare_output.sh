#!/usr/bin/env bash
# Builds the benchmark site with two morvane-cli programs, each from an
# empty target and then once more on its up-to-date target, and compares
# every output byte: pages, copies, the information file, the two map files,
# the log and which files the rebuild rewrote. Exits 0 when all agree.
#
#   bench/compare_output.sh OLD_CLI NEW_CLI [N] [--work DIR]
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
work=/tmp/morvane-compare
args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --work) work=$2; shift ;;
    *) args+=("$1") ;;
  esac
  shift
done
[ ${#args[@]} -ge 2 ] || { sed -n '2,7p' "$0" | sed 's/^# \{0,1\}//'; exit 2; }
old=$(realpath "${args[0]}")
new=$(realpath "${args[1]}")
n=${args[2]:-1000}
export SOURCE_DATE_EPOCH=1700000000 TZ=UTC LC_ALL=C

rm -rf "$work" && mkdir -p "$work"
# Both programs run on the same paths, since the log lines hold them.
for which in old new; do
  cli=$old
  [ "$which" = new ] && cli=$new
  rm -rf "$work/gen"
  python3 "$repo/bench/generate_site.py" "$work/gen" --templates "$n" >/dev/null
  mkdir "$work/$which"
  "$cli" "$work/gen/site/site.mvf" >"$work/$which/full.log"
  cp "$work/gen/www/journal.txt" "$work/$which/full.journal"
  (cd "$work/gen/www" && find . -type f -printf '%P %T@\n' | sort) >"$work/times.before"
  # The map files are rewritten by every run: let their new times fall in
  # another two-second step, so both programs copy them again.
  sleep 2
  # Edits before the rebuild: a line more at the end of some pages, and new
  # titles, which change the site maps and so the middle of the pages that
  # include them.
  python3 - "$work/gen/site" <<'EOF'
import os, sys
for root, _, files in os.walk(sys.argv[1]):
    for name in files:
        path = os.path.join(root, name)
        if name == "art0003000.htm":
            with open(path, "ab") as f:
                f.write(b"<p>modifi\xe9</p>\r\n")
        elif name == "art0005000.htm":
            with open(path, "rb") as f:
                text = f.read()
            with open(path, "wb") as f:
                f.write(text.replace(b"=Page 5 (", b"=Page cinq ("))
EOF
  "$cli" "$work/gen/site/site.mvf" >"$work/$which/rebuild.log"
  # The files that the rebuild rewrote: the same for both programs.
  (cd "$work/gen/www" && find . -type f -printf '%P %T@\n' | sort) |
    comm -13 "$work/times.before" - | cut -d' ' -f1 >"$work/$which/rewritten"
  mv "$work/gen/www" "$work/$which/www"
  cp "$work/gen/site/map1.inc" "$work/gen/site/map2.inc" "$work/$which/"
done
if diff -r "$work/old" "$work/new" >"$work/diff.txt"; then
  echo "same bytes: $(find "$work/new" -type f | wc -l) files"
else
  echo "DIFFERENT: see $work/diff.txt" >&2
  head -20 "$work/diff.txt" >&2
  exit 1
fi
