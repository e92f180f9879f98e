#!/usr/bin/env bash
# Runs the libFuzzer targets of fuzz/ (built by ./test.sh into build-asan, or any build
# configured with clang and -DKIVERA_FUZZ=ON).
#
#   scripts/fuzz.sh --replay NAME [BUILD]   every seed and regression input of target NAME
#                                           once (ctest runs this for each target)
#   scripts/fuzz.sh --fuzz SECONDS [BUILD]  fuzz every target for SECONDS, all in parallel
#                                           at the lowest priority; findings are kept in
#                                           BUILD/fuzz-findings/NAME/, the growing corpus
#                                           in BUILD/fuzz-corpus/NAME/, the final
#                                           statistics in BUILD/fuzz-logs/NAME.log
#
# Seeds: fuzz/corpus/NAME (small, committed), fuzz/regressions/NAME (inputs that once
# failed), the public reference files in tests/testdata and the generated data/.
# A crash, an over-read, undefined behaviour, a leak or a hang makes the run fail.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
targets=(bmp jpeg tga sync 3ds config)

# The file-name patterns a target's seeds are picked by.
patterns_for() {
  case "$1" in
    bmp) echo "*.bmp" ;;
    jpeg) echo "*.jpg *.jpeg" ;;
    tga) echo "*.tga" ;;
    sync) echo "*.snc" ;;
    3ds) echo "*.3ds" ;;
    config) echo "*.ini" ;;
  esac
}

# Prints every seed file of a target, one per line.
seed_files() {
  local name="$1" dirs=() pattern args=()
  for dir in "$root/fuzz/corpus/$name" "$root/fuzz/regressions/$name" "$root/tests/testdata" \
             "$root/data"; do
    [ -d "$dir" ] && dirs+=("$dir")
  done
  [ ${#dirs[@]} -eq 0 ] && return 0
  for pattern in $(patterns_for "$name"); do
    args+=(-iname "$pattern" -o)
  done
  # Committed corpus and regression files keep any name; elsewhere the extension decides.
  {
    find "${dirs[@]}" -type f \( "${args[@]}" -false \)
    for dir in "$root/fuzz/corpus/$name" "$root/fuzz/regressions/$name"; do
      if [ -d "$dir" ]; then find "$dir" -type f; fi
    done
  } | sort -u
}

program_of() {
  local program="$2/fuzz-$1"
  if [ ! -x "$program" ]; then
    echo "fuzz.sh: $program is missing (configure with clang and -DKIVERA_FUZZ=ON)" >&2
    exit 2
  fi
  echo "$program"
}

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:allocator_may_return_null=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

mode="${1:-}"
case "$mode" in
  --replay)
    name="${2:?target name}"
    build="${3:-$root/build-asan}"
    program="$(program_of "$name" "$build")"
    mapfile -t files < <(seed_files "$name")
    if [ ${#files[@]} -eq 0 ]; then
      echo "fuzz.sh: no inputs for $name" >&2
      exit 1
    fi
    echo "replaying ${#files[@]} inputs through fuzz-$name"
    # Each file runs once; libFuzzer stops at the first failing one and names it.
    "$program" -timeout=30 -rss_limit_mb=2048 "${files[@]}" > "$build/fuzz-replay-$name.log" 2>&1 || {
      tail -n 60 "$build/fuzz-replay-$name.log"
      exit 1
    }
    grep -c '^Executed ' "$build/fuzz-replay-$name.log" | sed 's/^/executed: /'
    ;;
  --fuzz)
    seconds="${2:?seconds}"
    build="${3:-$root/build-asan}"
    mkdir -p "$build/fuzz-logs"
    pids=()
    for name in "${targets[@]}"; do
      [ -x "$build/fuzz-$name" ] || { echo "skipping $name (not built)"; continue; }
      corpus="$build/fuzz-corpus/$name"
      findings="$build/fuzz-findings/$name"
      mkdir -p "$corpus" "$findings"
      seeds="$(mktemp -d)"
      seed_files "$name" | while read -r file; do
        cp "$file" "$seeds/$(sha1sum "$file" | cut -c1-16)"
      done
      # Big seeds slow every execution (cut pictures still reach every decoding path);
      # models need room for a few meshes.
      max_len=65536
      if [ "$name" = 3ds ]; then max_len=1048576; fi
      nice -n 19 "$build/fuzz-$name" "$corpus" "$seeds" -max_total_time="$seconds" \
        -timeout=10 -rss_limit_mb=2048 -max_len="$max_len" -print_final_stats=1 \
        -artifact_prefix="$findings/" > "$build/fuzz-logs/$name.log" 2>&1 &
      pids+=("$!:$name:$seeds")
    done
    status=0
    for entry in "${pids[@]}"; do
      IFS=: read -r pid name seeds <<< "$entry"
      if wait "$pid"; then result=ok; else result=FINDING; status=1; fi
      rm -rf "$seeds"
      stats="$(grep -E '^#[0-9]+.*(DONE|cov:)' "$build/fuzz-logs/$name.log" | tail -n 1)"
      echo "fuzz-$name: $result  $stats"
    done
    [ $status -eq 0 ] || echo "findings: $build/fuzz-findings/ (logs in $build/fuzz-logs/)"
    exit $status
    ;;
  *)
    sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
    ;;
esac
