#!/usr/bin/env bash
# Builds the fuzz targets with clang in build/fuzz and runs every target for SECONDS (15 when
# none is given), all targets side by side. Each run starts from a copy of the committed seeds
# in fuzz/corpus/<target>/ and, for the targets that read documents, of the real documents
# kept once under testdata/, so what a run finds is never merged into them; the copies, the
# logs and any crashing input are left in build/fuzz/run/<target>/.
# Prints one summary line per target and fails when any target found a crash.
#   fuzz/run.sh [SECONDS [TARGET...]]      e.g. fuzz/run.sh 600      fuzz/run.sh 60 index_pass
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-15}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(read_line short_file_name description_cleaner index_pass document_converter
                                     rtf_document earlier_aliases old_documents web_page word_document)

# The longest input each target is given: a name needs few bytes, a directory more, a
# document three of the 4 KiB read-aheads, so that lines meet their ends, and a word
# processor's document or a PDF as much as the real ones it is seeded with (a Word document as
# much as most of those of testdata/word-documents/).
declare -A maxLength=([read_line]=12288 [short_file_name]=64 [description_cleaner]=4096 [index_pass]=8192
                      [document_converter]=20480 [rtf_document]=40960 [earlier_aliases]=8192 [old_documents]=65536
                      [web_page]=20480 [word_document]=32768)
# The largest single allocation a target may make, in MiB, where it is not the RSS limit: the
# librevenge libraries reserve what a length field of a broken document says (libwpd 3.5 GB for
# a mutant of a WordPerfect 6 file) and never touch it, which costs no memory (11 MB resident
# for that mutant in a release build); the limit on resident memory still holds them.
declare -A mallocLimit=([document_converter]=16384 [old_documents]=16384)
# The directories of testdata/ whose documents seed a target besides its own seeds.
declare -A documentSeeds=([read_line]="pc-documents lf-documents" [rtf_document]="rtf-documents"
                          [word_document]="word-documents")
# Seeds kept elsewhere as well: the real documents of the readers' tests (those of the names
# given, for a target that reads one format), but the one that is made to keep its reader busy
# for long, the Pages package that inflates to a gigabyte (only a reader process's limits stop
# it) and those larger than the inputs (the ZIP bomb among them).
declare -A moreSeeds=([document_converter]="$root/platform/linux/documents/testdata"
                      [rtf_document]="$root/platform/linux/documents/testdata"
                      [old_documents]="$root/platform/linux/documents/testdata"
                      [web_page]="$root/platform/linux/documents/testdata"
                      [word_document]="$root/platform/linux/documents/testdata")
declare -A moreSeedNames=([rtf_document]="*.rtf" [web_page]="*.html" [word_document]="*.doc")
# The leaks of libgsf, which the targets that read compound files reach (fuzz/lsan_*.txt): a
# leak in a library built without frame pointers is matched by its own suppression only when
# the allocation's whole stack is kept, which the Word target does; the others keep their
# speed and leave GLib's allocations unchecked.
declare -A asanOptions=([word_document]="fast_unwind_on_malloc=0")
declare -A leakSuppressions=([word_document]=lsan_suppressions.txt [document_converter]=lsan_glib_suppressions.txt
                             [old_documents]=lsan_glib_suppressions.txt)

"$root/scripts/install-deps"
build="$root/build/fuzz"
cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKOLP_FUZZ=ON -DKOLP_WERROR=ON >/dev/null
cmake --build "$build" -j6 --target "${targets[@]/%/_fuzzer}" >/dev/null

pids=()
for target in "${targets[@]}"; do
  work="$build/run/$target"
  rm -rf "$work"
  mkdir -p "$work/corpus"
  cp "$root/fuzz/corpus/$target/"* "$work/corpus/"
  for documents in ${documentSeeds[$target]:-}; do
    cp "$root/testdata/$documents/"* "$work/corpus/"
  done
  if [ -n "${moreSeeds[$target]:-}" ]; then
    find "${moreSeeds[$target]}" -maxdepth 1 -type f -name "${moreSeedNames[$target]:-*}" \
      -size -"${maxLength[$target]}"c ! -name slow.pdf ! -name gzipbomb.pages \
      -exec cp {} "$work/corpus/" \;
  fi
  suppressions=${leakSuppressions[$target]:+suppressions=$root/fuzz/${leakSuppressions[$target]}}
  ASAN_OPTIONS="${asanOptions[$target]:-}" LSAN_OPTIONS="${suppressions:-}" \
  "$build/fuzz/${target}_fuzzer" "$work/corpus" -max_total_time="$seconds" \
    -max_len="${maxLength[$target]}" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb="${mallocLimit[$target]:-2048}" \
    -print_final_stats=1 \
    -artifact_prefix="$work/" >"$work/log" 2>&1 </dev/null &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  work="$build/run/$target"
  status=0
  wait "${pids[$i]}" || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log")
  coverage=$(grep -o 'cov: [0-9]* ft: [0-9]*' "$work/log" | tail -n 1 || true)
  crashes=$(find "$work" -maxdepth 1 \( -name 'crash-*' -o -name 'timeout-*' -o -name 'oom-*' -o -name 'leak-*' \) | wc -l)
  echo "fuzz $target: ${runs:-0} runs in ${seconds} s, ${coverage:-no coverage}, crashes: $crashes, exit $status"
  if [ "$status" -ne 0 ] || [ "$crashes" -ne 0 ] || [ -z "$runs" ]; then
    failed=1
    grep -m 5 -E 'invariant broken|ERROR|runtime error|SUMMARY' "$work/log" || true
    echo "  see $work/log"
  fi
done
exit $failed
