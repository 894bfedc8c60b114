# For run-fuzz: the target list and the clang build of build-fuzz/.
# shellcheck shell=bash

FUZZ_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
REPO_DIR="$(dirname "$FUZZ_DIR")"
FUZZ_BUILD_DIR="${FUZZ_BUILD_DIR:-$REPO_DIR/build-fuzz}"
FUZZ_CXX="${FUZZ_CXX:-clang++-19}"
FUZZ_CC="${FUZZ_CC:-clang-19}"
# Readable stacks in crash reports; the sanitizers do not find the symbolizer by themselves.
if [ -z "${ASAN_SYMBOLIZER_PATH:-}" ]; then
  ASAN_SYMBOLIZER_PATH="$(command -v llvm-symbolizer-19 || command -v llvm-symbolizer || true)"
  export ASAN_SYMBOLIZER_PATH
fi
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"

# Every target is <name>.cpp here, built as <name>_fuzz, with its seeds in corpus/<name>/.
fuzz_targets() {
  local f
  for f in "$FUZZ_DIR"/*.cpp; do
    grep -q LLVMFuzzerTestOneInput "$f" && basename "$f" .cpp
  done
}

# Largest input per target: the renderer and the image decoders are costly per byte, and bigger
# inputs only slow the search down.
fuzz_max_len() {
  case "$1" in
    print_ir|image|webui_router) echo 65536 ;;
    *) echo 16384 ;;
  esac
}

# The token dictionary of a target, if it has one.
fuzz_dict() {
  case "$1" in
    poll_reply|print_ir|settings|pairing) echo "$FUZZ_DIR/dict/json.dict" ;;
    ticket_preview) echo "$FUZZ_DIR/dict/escpos.dict" ;;
  esac
}

fuzz_build() {
  if ! command -v "$FUZZ_CXX" >/dev/null; then
    echo "fuzz: $FUZZ_CXX not found (scripts/install-deps installs clang-19)" >&2
    return 1
  fi
  if [ ! -f "$FUZZ_BUILD_DIR/build.ninja" ]; then
    cmake -S "$FUZZ_DIR" -B "$FUZZ_BUILD_DIR" -G Ninja \
      -DCMAKE_CXX_COMPILER="$FUZZ_CXX" -DCMAKE_C_COMPILER="$FUZZ_CC" >/dev/null
  fi
  cmake --build "$FUZZ_BUILD_DIR" -j "${JOBS:-$(nproc)}"
}
