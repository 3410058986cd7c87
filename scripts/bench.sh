#!/usr/bin/env bash
# bench.sh [BENCH...]: installs what is needed, builds the benchmarks in Release (build-release)
# and runs them; each program ends with its goal lines, which are gathered again at the end:
#   RATIO  a figure against a floor measured in the same run (goal: at least / at most)
#   FIGURE a figure against a fixed bound
# BENCH names programs of bench/ (bench_roundtrip ...); without any, all of them run.
# LW52_IDLE_SECONDS shortens the idle minute of bench_idle.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

bash scripts/setup.sh
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
dir="$root/build-release"
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi

all=(bench_roundtrip bench_effect_send bench_upload bench_startup bench_idle bench_cloud_list
  bench_ui_block bench_eq_refresh bench_audio bench_record)
benches=("${@:-${all[@]}}")
cmake --build "$dir" -j "${LW52_JOBS:-$(nproc)}" --target "${benches[@]}"

log="$dir/bench.log"
: >"$log"
for bench in "${benches[@]}"; do
  echo "== $bench" | tee -a "$log"
  QT_QPA_PLATFORM=offscreen "$dir/bench/$bench" 2>&1 | tee -a "$log"
done

echo
echo "== goals (each figure against its floor or bound, from this run)"
grep -E '^(RATIO|FIGURE) ' "$log" || echo "(no goal lines: was every benchmark skipped?)"
