#!/usr/bin/env bash
# Builds the program and its benchmarks in Release (build/bench) and prints the figures,
# each with its target and PASS or FAIL, after a description of the machine they ran on.
# The generated directories (about 500 MB for 100,000 documents, and a million sparse small
# files for figure 6) are removed at the end.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="$here/build/bench"
data="$build/data"
"$here/scripts/install-deps"
# ripgrep, the reader figure 5 compares the pass with; LibreOffice, which writes the letters of
# figures 7, 7b and 7c, and pdftotext, unzip, unrtf and antiword, which they compare the pass
# with: from Debian's packages.
missing=()
for package in ripgrep libreoffice-writer-nogui poppler-utils unzip unrtf antiword; do
  dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
# GNU time, which reports the peak memory of the programs figure 6 compares.
if ! [ -x /usr/bin/time ]; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq time >/dev/null
fi

# The printer is a plain file here, so that the print offer can be followed to its end.
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKOLP_BUILD_TESTS=OFF \
  -DKOLP_PRINTER_DEVICES="$build/printer-output" >/dev/null
cmake --build "$build" -j6 --target kolp kolpent kolp_bench_index kolp_bench_loop >/dev/null
: >"$build/printer-output"
mkdir -p "$data"
bench="$build/benchmarks/kolp_bench_index"

echo "== machine"
echo "cores:      $(nproc)"
echo "CPU:        $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //')"
echo "memory:     $(awk '/MemTotal/ {printf "%.1f GiB", $2 / 1048576}' /proc/meminfo)"
echo "kernel:     $(uname -r)"
echo "compiler:   $(c++ --version | head -1)"
echo "file system of $data: $(df -T "$data" | awk 'NR == 2 {print $2}')"

echo "== 1. index pass over 100,000 listed documents against a plain open/read/close loop"
"$bench" speed "$data/large" 100000 11
echo "== 1b. the same with the pass reading one document after the other (KOLP_READ_AHEAD=0)"
KOLP_READ_AHEAD=0 "$bench" speed "$data/large" 100000 5
# The window of the read-ahead is a quarter of what the limit of open files leaves (246
# documents under the usual soft limit of 1,024, at most 1,024 under a higher one), and the
# memory is flat only past it: figure 2 runs under the usual limit, where 1,000 documents fill
# it four times; figure 2a under this machine's own limit, with 5,000 documents.
echo "== 2. peak memory of the pass for 1,000 and 100,000 documents, with the read-ahead, under a limit of 1,024 open files"
(ulimit -n 1024 && "$bench" memory "$data/small" 1000 "$data/large" 100000)
echo "== 2a. the same for 5,000 and 100,000 documents under this machine's limit of $(ulimit -n) open files"
"$bench" memory "$data/middle" 5000 "$data/large" 100000
rm -rf "$data/middle"
echo "== 2b. the same as 2 without the read-ahead (KOLP_READ_AHEAD=0)"
KOLP_READ_AHEAD=0 "$bench" memory "$data/small" 1000 "$data/large" 100000
echo "== 3. CPU while kolp waits ten seconds at each prompt and at the documentation screen"
python3 "$here/bench/terminal_bench.py" idle "$build/kolp" "$data/terminal"
echo "== 4. start to the first prompt on a pseudo-terminal"
python3 "$here/bench/terminal_bench.py" startup "$build/kolp" "$data/terminal"

echo "== 5. the whole program's index pass against ripgrep, warm and cold, 100,000 documents"
read -r lines entries < <("$bench" make "$data/large" 100000)
python3 "$here/bench/ripgrep_bench.py" "$build/kolp" "$data/large" "$lines" "$entries" 7 3 office
echo "== 5b. the same over 100,000 notices of 4 KiB, each admitted, each with its Subject: line"
read -r lines entries < <("$bench" make "$data/notices" 100000 notices)
python3 "$here/bench/ripgrep_bench.py" "$build/kolp" "$data/notices" "$lines" "$entries" 7 3 notices
rm -rf "$data/notices"

echo "== 8. the whole program in batch mode against ripgrep and a plain loop on 8 threads, warm,"
echo "==    100,000 documents of each mix: office, notices, thirds (letters of 4 KiB or less)"
for mix in office notices thirds; do
  read -r lines entries < <("$bench" make "$data/batch-$mix" 100000 "$mix")
  python3 "$here/bench/batch_bench.py" "$build/kolp" "$build/benchmarks/kolp_bench_loop" "$data/batch-$mix" \
    "$lines" "$entries" 11 "$mix"
  rm -rf "$data/batch-$mix" "$data/batch-$mix.names"
done

echo "== 6. kolpent's listing of 1,000,000 names against ls -l of the same directory, warm"
rm -rf "$data/large" "$data/small"
python3 "$here/bench/kolpent_bench.py" "$build/kolpent" "$data/million" 1000000 3
rm -rf "$data/million"

echo "== 7. the whole program over 1,000 letters of LibreOffice against pdftotext and unzip, warm"
# As many processes at a time as the read-ahead has workers: one a processor, eight at most.
python3 "$here/bench/documents_bench.py" "$build/kolp" "$build/kolpent" "$data/letters" 7 \
  "$(( $(nproc) < 8 ? $(nproc) : 8 ))"
echo "== 7b. the whole program over 1,000 letters in RTF against a loop of unrtf, warm"
python3 "$here/bench/rtf_bench.py" "$build/kolp" "$build/kolpent" "$data/rtf-letters" 7 \
  "$(( $(nproc) < 8 ? $(nproc) : 8 ))"
echo "== 7c. the whole program over 1,000 Word 97-2003 letters against a loop of antiword, warm"
python3 "$here/bench/word_bench.py" "$build/kolp" "$build/kolpent" "$data/word-letters" 7 \
  "$(( $(nproc) < 8 ? $(nproc) : 8 ))"

echo "== 9. a whole tree in one run (kolpent --batch --recursive) against ripgrep, warm and cold, and its memory"
# 2,000 directories of 50 documents and 20 of 5,000 against rg over the same tree; the peak
# memory over 200 and 2,000 directories. Its trees (about 800 MB) are made and removed there.
python3 "$here/bench/tree_bench.py" "$build/kolpent" "$data/trees" 7

rm -rf "$data"
