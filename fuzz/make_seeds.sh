#!/usr/bin/env bash
# Regenerates the seed corpora fuzz/corpus/<target>/ (all of it is generated:
# streams made by each codec from samples of the data corpus, and streams
# from the independent writers of harness/stream_writer.h, written_*).
#
#   fuzz/make_seeds.sh [DATA-CORPUS-FOLDER]
#
# The folder defaults to ../shared/corpus beside the checkout (also looked up
# one level higher, for a worktree).  Without it only the corpus-free edge
# cases are written.
set -euo pipefail
cd "$(dirname "$0")/.."
corpus="${1:-}"
if [ -z "$corpus" ]; then
  for c in ../shared/corpus ../../shared/corpus; do
    [ -d "$c" ] && { corpus="$c"; break; }
  done
fi
cmake --preset release >/dev/null
cmake --build --preset release -j2 --target fuzz_make_seeds fuzz_written_seeds
rm -rf fuzz/corpus
mkdir -p fuzz/corpus
build/release/fuzz/fuzz_make_seeds "${corpus:-/nonexistent}" fuzz/corpus
build/release/fuzz/fuzz_written_seeds fuzz/corpus
du -sh fuzz/corpus
