#!/usr/bin/env bash
# Measures morvane-cli against floors that do the same I/O with standard
# tools, in paired runs (tool, then floor), and prints medians and ranges.
#
#   bench/run.sh [--large] [--pairs K] [--languages L] [--work DIR] [--cli PATH] [N ...]
#
#   N            template counts to measure (default: 1000 10000)
#   --large      adds N = 50000
#   --pairs K    pairs of runs per measure (default 5, at least 3)
#   --languages  site languages (default 2); static files are N / 2
#   --work DIR   where the sites, the build and the results go
#                (default /tmp/morvane-bench; never inside the source tree)
#   --cli PATH   measures this morvane-cli instead of building one (Release)
#
# Two measures per N:
#   full     morvane-cli --quiet from an empty target, against a tar
#            extraction of the same output tree into an empty directory;
#   rebuild  morvane-cli --quiet on an up-to-date target, against rsync -a
#            of the source tree onto an up-to-date copy.
# Wall time, CPU time (user + system) and peak memory come from
# /usr/bin/time (package `time`); the caches are written back (sync) before
# every timed run. Nothing here asserts a time.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
work=/tmp/morvane-bench
pairs=5
languages=2
cli=
sizes=()
large=0
while [ $# -gt 0 ]; do
  case "$1" in
    --large) large=1 ;;
    --pairs) pairs=$2; shift ;;
    --languages) languages=$2; shift ;;
    --work) work=$2; shift ;;
    --cli) cli=$2; shift ;;
    -h|--help) sed -n '2,22p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "run.sh: unknown option $1" >&2; exit 2 ;;
    *) sizes+=("$1") ;;
  esac
  shift
done
[ ${#sizes[@]} -gt 0 ] || sizes=(1000 10000)
[ "$large" -eq 1 ] && sizes+=(50000)
[ "$pairs" -ge 3 ] || { echo "run.sh: at least 3 pairs" >&2; exit 2; }
script=run.sh
tools=(python3 tar rsync /usr/bin/time)
# shellcheck source=bench/common.sh
. "$repo/bench/common.sh"

results=$work/results.tsv
: >"$results"

# timed LABEL N COMMAND...: runs the command once after sync and appends
# "label n wall_s cpu_s rss_kb" to the results.
timed() {
  local label=$1 n=$2
  shift 2
  sync
  local start end
  start=$(date +%s%N)
  /usr/bin/time -f '%U %S %M' -o "$work/time.out" "$@" >/dev/null
  end=$(date +%s%N)
  read -r user system rss <"$work/time.out"
  printf '%s\t%s\t%s\t%s\t%s\n' "$label" "$n" \
    "$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", (b - a) / 1e9 }')" \
    "$(awk -v u="$user" -v s="$system" 'BEGIN { printf "%.2f", u + s }')" "$rss" >>"$results"
}

for n in "${sizes[@]}"; do
  dir=$work/n$n-l$languages
  stamp="templates=$n languages=$languages seed=1 generator=$(cksum <"$repo/bench/generate_site.py")"
  if [ ! -f "$dir/stamp" ] || [ "$(cat "$dir/stamp")" != "$stamp" ]; then
    rm -rf "$dir"
    mkdir -p "$dir"
    python3 "$repo/bench/generate_site.py" "$dir/gen" --templates "$n" --languages "$languages" >&2
    echo "$stamp" >"$dir/stamp"
  fi
  site=$dir/gen/site
  target=$dir/gen/www
  echo "N = $n: preparing" >&2
  # One run writes the map files and gives the output that the floor extracts.
  rm -rf "$target" && mkdir "$target"
  "$cli" --quiet "$site/site.mvf"
  tar -cf "$dir/output.tar" -C "$target" .
  rm -rf "$dir/copy" && rsync -a "$site/" "$dir/copy/"

  for ((pair = 1; pair <= pairs; pair++)); do
    echo "N = $n: full build, pair $pair of $pairs" >&2
    rm -rf "$target" && mkdir "$target"
    timed full-tool "$n" "$cli" --quiet "$site/site.mvf"
    rm -rf "$dir/floor" && mkdir "$dir/floor"
    timed full-floor "$n" tar -xf "$dir/output.tar" -C "$dir/floor"
  done
  rm -rf "$dir/floor"
  rsync -a "$site/" "$dir/copy/"
  for ((pair = 1; pair <= pairs; pair++)); do
    echo "N = $n: rebuild, pair $pair of $pairs" >&2
    timed rebuild-tool "$n" "$cli" --quiet "$site/site.mvf"
    # The run rewrote the two map files; bring the copy up to date again.
    rsync -a "$site/" "$dir/copy/"
    timed rebuild-floor "$n" rsync -a "$site/" "$dir/copy/"
  done
done

echo "Machine: $(nproc) cores, $(awk '/MemTotal/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo)," \
  "$(uname -sr), load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "Program: $cli; $pairs pairs per measure; $languages languages; static files N / 2"
python3 - "$results" <<'EOF'
import statistics, sys
from collections import defaultdict

runs = defaultdict(list)
for line in open(sys.argv[1]):
    label, n, wall, cpu, rss = line.split("\t")
    runs[(label, int(n))].append((float(wall), float(cpu), int(rss)))

def span(values, fmt):
    return f"{fmt.format(statistics.median(values))} ({fmt.format(min(values))}-{fmt.format(max(values))})"

print()
print("| N | measure | tool wall s | floor wall s | tool / floor | tool CPU s | peak RSS MB | wall ms / template | CPU ms / template |")
print("|---|---|---|---|---|---|---|---|---|")
for n in sorted({n for _, n in runs}):
    for measure in ("full", "rebuild"):
        tool = runs[(measure + "-tool", n)]
        floor = runs[(measure + "-floor", n)]
        ratios = [t[0] / f[0] for t, f in zip(tool, floor)]
        walls = [t[0] for t in tool]
        cpus = [t[1] for t in tool]
        print(f"| {n} | {measure} | {span(walls, '{:.3f}')} | {span([f[0] for f in floor], '{:.3f}')} "
              f"| {span(ratios, '{:.2f}')} | {span(cpus, '{:.2f}')} "
              f"| {max(t[2] for t in tool) / 1024:.1f} "
              f"| {statistics.median(walls) * 1000 / n:.3f} | {statistics.median(cpus) * 1000 / n:.3f} |")
EOF
