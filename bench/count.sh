#!/usr/bin/env bash
# Counts what a build of the benchmark site costs in figures that the load of
# the machine does not blur: system calls (strace -c -f) and user
# instructions (valgrind's callgrind), for a full build and for a rebuild of
# an up-to-date site, each divided by the number of templates.
#
#   bench/count.sh [--work DIR] [--cli PATH] [--languages L] [--top K] [N]
#
#   N            templates of the site (default 1000; static files N / 2)
#   --work DIR   where the site, the build and the profiles go
#                (default /tmp/morvane-bench; never inside the source tree)
#   --cli PATH   counts this morvane-cli instead of building one (Release)
#   --languages  site languages (default 2)
#   --top K      lines of each profile to print (default 12)
#
# The template processor's share is the instructions spent inside
# ProcessTemplate (templates and their includes, reading and writing the
# lines), per template and pass: every template is read twice, once for the
# site map and once for the pages. The profiles are kept in the work folder
# (count/callgrind.*.out) for callgrind_annotate. Nothing here is timed.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
work=/tmp/morvane-bench
languages=2
top=12
cli=
n=1000
while [ $# -gt 0 ]; do
  case "$1" in
    --work) work=$2; shift ;;
    --cli) cli=$2; shift ;;
    --languages) languages=$2; shift ;;
    --top) top=$2; shift ;;
    -h|--help) sed -n '2,20p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "count.sh: unknown option $1" >&2; exit 2 ;;
    *) n=$1 ;;
  esac
  shift
done
script=count.sh
tools=(python3 strace valgrind callgrind_annotate)
# shellcheck source=bench/common.sh
. "$repo/bench/common.sh"

# The same site, and the same stamp, as run.sh: one generation serves both.
dir=$work/n$n-l$languages
stamp="templates=$n languages=$languages seed=1 generator=$(cksum <"$repo/bench/generate_site.py")"
if [ ! -f "$dir/stamp" ] || [ "$(cat "$dir/stamp")" != "$stamp" ]; then
  rm -rf "$dir"
  mkdir -p "$dir"
  python3 "$repo/bench/generate_site.py" "$dir/gen" --templates "$n" --languages "$languages" >&2
  echo "$stamp" >"$dir/stamp"
fi
site=$dir/gen/site/site.mvf
target=$dir/gen/www
out=$work/count
mkdir -p "$out"

# A first run writes the map files, which every later run reads.
rm -rf "$target" && mkdir "$target"
"$cli" --quiet "$site"

# syscalls LABEL: the system calls of one run, by kind, into $out/strace.LABEL.
syscalls() {
  strace -c -f -o "$out/strace.$1" "$cli" --quiet "$site" >/dev/null
}
# instructions LABEL [OPTION]: one run under callgrind into $out/callgrind.LABEL.out.
instructions() {
  local label=$1
  shift
  valgrind --tool=callgrind --callgrind-out-file="$out/callgrind.$label.out" "$@" \
    "$cli" --quiet "$site" >/dev/null 2>"$out/callgrind.$label.log"
}

echo "N = $n: full build and rebuild under strace" >&2
rm -rf "$target" && mkdir "$target"
syscalls full
syscalls rebuild
echo "N = $n: full build and rebuild under callgrind" >&2
rm -rf "$target" && mkdir "$target"
instructions full
instructions rebuild
# Only what ProcessTemplate does, for the profile of the template processor.
instructions template --toggle-collect='morvane::ProcessTemplate*'

echo "Program: $cli; N = $n templates, $languages languages, $((n / 2)) static files"
python3 - "$out" "$n" "$top" <<'EOF'
import re, subprocess, sys

out, n, top = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])

def syscalls(label):
    """Total calls and calls by kind from strace -c."""
    kinds = {}
    total = 0
    for line in open(f"{out}/strace.{label}"):
        fields = line.split()
        if len(fields) < 5 or not re.match(r"^[0-9.]+$", fields[0]):
            continue
        if fields[-1] == "total":
            total = int(fields[3])
        else:
            kinds[fields[-1]] = int(fields[3])
    return total, kinds

def annotate(label, *options):
    return subprocess.run(["callgrind_annotate", *options, f"{out}/callgrind.{label}.out"],
                          capture_output=True, text=True, check=True).stdout

def number(text):
    return int(text.replace(",", ""))

def instructions(label):
    """Instructions of the whole run, and inclusive in ProcessTemplate."""
    text = annotate(label, "--inclusive=yes")
    total = number(re.search(r"^\s*([0-9,]+) .*PROGRAM TOTALS", text, re.M).group(1))
    match = re.search(r"^\s*([0-9,]+) .*morvane::ProcessTemplate\(", text, re.M)
    return total, number(match.group(1)) if match else 0

def profile(label):
    """The functions that spend the most instructions themselves."""
    rows = []
    for line in annotate(label).splitlines():
        match = re.match(r"^\s*([0-9,]+) \(\s*([0-9.]+)%\)\s+(\S.*)$", line)
        if not match or "PROGRAM TOTALS" in line:
            continue
        name = match.group(3)
        name = re.sub(r"^.*?:(?=[A-Za-z_(])", "", name, count=1)  # the file
        name = re.sub(r" \[.*\]$", "", name)                    # the object
        name = name.replace("(anonymous namespace)", "{anonymous}")
        name = re.sub(r"\((?:[^()]|\([^()]*\))*\)", "()", name)  # the parameters
        rows.append((number(match.group(1)), match.group(2), name))
    return rows[:top]

print()
print("| | full build | rebuild |")
print("|---|---|---|")
full_calls, full_kinds = syscalls("full")
rebuild_calls, rebuild_kinds = syscalls("rebuild")
print(f"| system calls | {full_calls:,} | {rebuild_calls:,} |")
print(f"| system calls per template | {full_calls / n:.1f} | {rebuild_calls / n:.1f} |")
full_ir, full_template = instructions("full")
rebuild_ir, rebuild_template = instructions("rebuild")
print(f"| user instructions per template | {full_ir / n:,.0f} | {rebuild_ir / n:,.0f} |")
print(f"| in ProcessTemplate, per template and pass | {full_template / (2 * n):,.0f} "
      f"| {rebuild_template / (2 * n):,.0f} |")

print()
print("System calls per template, by kind:")
print()
print("| call | full build | rebuild |")
print("|---|---|---|")
kinds = sorted(set(full_kinds) | set(rebuild_kinds),
               key=lambda k: -(full_kinds.get(k, 0) + rebuild_kinds.get(k, 0)))
for kind in kinds[:top]:
    print(f"| {kind} | {full_kinds.get(kind, 0) / n:.2f} | {rebuild_kinds.get(kind, 0) / n:.2f} |")

for label, title in (("rebuild", "Where a rebuild's user instructions go (self cost)"),
                     ("template", "Inside ProcessTemplate on a rebuild (self cost)")):
    print()
    print(f"{title}, per template and pass:" if label == "template" else f"{title}, per template:")
    print()
    print("| instructions | share | function |")
    print("|---|---|---|")
    per = 2 * n if label == "template" else n
    for count, share, name in profile(label):
        print(f"| {count / per:,.0f} | {share} % | `{name}` |")
EOF
