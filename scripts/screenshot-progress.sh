#!/usr/bin/env bash
# Shows the progress window on a virtual X display (Xvfb through xvfb-run), takes a
# screenshot of the whole screen with `xwd -root` and converts it to PNG (ImageMagick). The
# window's name and geometry are printed from `xwininfo`, as there is no title bar on Xvfb.
#
#   scripts/screenshot-progress.sh [OUTPUT.png]
#
# BONTARO_BUILD selects the build folder (default build/screenshot); the example
# progress_demo is built there first.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BONTARO_BUILD:-build/screenshot}
out=${1:-$build/progress.png}

for tool in xvfb-run xwd; do
  command -v "$tool" >/dev/null || { echo "screenshot-progress: $tool is missing (scripts/setup.sh)" >&2; exit 1; }
done
# ImageMagick's converter under its versioned name first, in case another `convert` comes first
# on PATH.
converter=
for c in magick convert-im6.q16 convert; do
  if command -v "$c" >/dev/null; then converter=$c; break; fi
done
[ -n "$converter" ] || { echo "screenshot-progress: ImageMagick is missing (scripts/setup.sh)" >&2; exit 1; }

if [ -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" >/dev/null
else
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug >/dev/null
fi
cmake --build "$build" -j "$(nproc)" --target progress_demo >/dev/null
demo="$build/examples/progress_demo"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Inside the virtual display: start the demo, wait for its "ready", take the screenshot.
cat >"$work/inside.sh" <<'INSIDE'
#!/usr/bin/env bash
set -euo pipefail
demo=$1 work=$2
"$demo" 4 147 441 >"$work/demo.out" &
pid=$!
for _ in $(seq 1 100); do
  grep -q ready "$work/demo.out" 2>/dev/null && break
  sleep 0.1
done
grep -q ready "$work/demo.out" || { echo "screenshot-progress: the demo did not come up" >&2; exit 1; }
sleep 0.5  # let the first expose paint
xwd -root -silent >"$work/screen.xwd"
# Xvfb runs without a window manager, so the caption has no title bar to show in; report the
# window's name and size as the X server holds them instead.
if command -v xwininfo >/dev/null; then
  xwininfo -root -tree | grep -F '"Arbeite..."' | sed 's/^ */screenshot-progress: window /' ||
    { echo "screenshot-progress: no window named Arbeite... found" >&2; exit 1; }
fi
wait "$pid"
INSIDE

xvfb-run -a -s "-screen 0 640x240x24" bash "$work/inside.sh" "$demo" "$work"
mkdir -p "$(dirname "$out")"
"$converter" "xwd:$work/screen.xwd" "$out"
echo "screenshot-progress: wrote $out"
