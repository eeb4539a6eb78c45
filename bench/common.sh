# Set-up shared by the benchmark scripts, sourced after they have read their
# options: `script` (the script's name, for messages), `repo`, `work`, `cli`
# (empty: build one) and the tools the script needs in `tools`. Checks the
# tools, makes the work folder (never inside the source tree), builds a
# Release morvane-cli there when none was given, and pins the dates that
# pages carry, so every run writes the same bytes.

for tool in "${tools[@]}"; do
  command -v "$tool" >/dev/null ||
    { echo "$script: $tool is missing (scripts/install-deps)" >&2; exit 1; }
done
mkdir -p "$work"
work=$(cd "$work" && pwd)
case "$work/" in
  "$repo"/build*/*) ;;
  "$repo"/*) echo "$script: the work folder must not be in the source tree" >&2; exit 2 ;;
esac

if [ -z "$cli" ]; then
  echo "Building morvane-cli (Release) in $work/build" >&2
  cmake -S "$repo" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DMORVANE_BUILD_TESTS=OFF -DMORVANE_BUILD_GUI=OFF >/dev/null
  cmake --build "$work/build" --target morvane-cli >/dev/null
  cli=$work/build/morvane-cli
fi
cli=$(cd "$(dirname "$cli")" && pwd)/$(basename "$cli")

export SOURCE_DATE_EPOCH=1700000000 TZ=UTC LC_ALL=C
