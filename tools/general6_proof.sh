#!/usr/bin/env bash
# The listing's first format against the C library's %.6g on every set of
# tests/general6_proof.cpp, with COUNT random bit patterns (10^9 unless told),
# each set timed: what CI runs, at a size it has no time for.
#   tools/general6_proof.sh [BUILD_DIR [COUNT]]    after building BUILD_DIR (build/default)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/default}
count=${2:-1000000000}
proof=$build/tests/sweep_general6_proof
[[ -x $proof ]] || { echo "no $proof: build $build first" >&2; exit 2; }
status=0
for set in ties near-ties edges integers "random $count" flaws; do
  start=$(date +%s.%N)
  # shellcheck disable=SC2086 # the set's name and its count
  $proof $set || status=1
  echo "  $(echo "$(date +%s.%N) - $start" | bc) s"
done
exit $status
