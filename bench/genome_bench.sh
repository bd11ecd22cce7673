#!/usr/bin/env bash
# vrim, LAST and minimap2 side by side on large eukaryote-like genome pairs made by
# bench/make_genomes (isochores, 35% soft-masked interspersed repeats from 60 families, 1%
# microsatellites; the second genome 8% diverged with 30 inversions and 30 translocations).
#
#   bench/genome_bench.sh
#
# Settings (environment):
#   SIZES          sizes of the first genome in Mb (default "10 30"; e.g. "10 30 100")
#   THREADS        threads given to every tool (default 8)
#   SEED           generator seed (default 20240601)
#   TOOLS          which tools run (default "vrim last minimap2")
#   VRIM           vrim binary (default: build/vrim, built here when VRIM is unset)
#   VRIM_CMD_ARGS  arguments of the main vrim run (default "--preset genome")
#   VRIM_VARIANTS  ';'-separated vrim argument strings, one run each
#                  (default "$VRIM_CMD_ARGS;-l"). --threads $THREADS is added unless given,
#                  and -d 2 unless the arguments choose an output (-d or --format); coverage
#                  reads PAF when the arguments contain "--format paf", else the -d 2 table.
#   VRIM_BENCH_DIR work folder for genomes and outputs (default /tmp/vrim_genome_bench)
#
# Each run: wall time and peak memory from /usr/bin/time, and the coverage of the first
# genome (A) by alignments of at least 1 kb on A (bench/coverage.py: the share of A's letters
# in the union of those alignments' A-side intervals). LAST is lastdb -P T -c on A, then
# lastal -P T -C2 (MAF), both in one timing. minimap2 is -x asm10 -t T A.fa B.fa (PAF, A the
# target). The table goes to standard output and to $VRIM_BENCH_DIR/results.tsv.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
work=${VRIM_BENCH_DIR:-/tmp/vrim_genome_bench}
sizes=${SIZES:-10 30}
threads=${THREADS:-8}
seed=${SEED:-20240601}
tools=${TOOLS:-vrim last minimap2}
vrim_main_args=${VRIM_CMD_ARGS:---preset genome}
variants=${VRIM_VARIANTS:-$vrim_main_args;-l}
py=/usr/bin/python3
mkdir -p "$work"

need=""
[ -x /usr/bin/time ] || need="$need time"
case " $tools " in *" last "*) command -v lastal >/dev/null || need="$need last-align" ;; esac
case " $tools " in *" minimap2 "*) command -v minimap2 >/dev/null || need="$need minimap2" ;; esac
if [ -n "$need" ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq && apt-get install -y -qq $need || exit 1
fi

# The generator needs none of vrim's libraries, so it builds even while they do not.
if [ -z "${MAKE_GENOMES:-}" ]; then
  cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release >/dev/null &&
    cmake --build "$root/build" --target make_genomes >/dev/null || exit 1
  MAKE_GENOMES=$root/build/bench/make_genomes
fi
case " $tools " in
  *" vrim "*)
    if [ -z "${VRIM:-}" ]; then
      cmake --build "$root/build" -j"$(nproc)" --target vrim >/dev/null || {
        echo "vrim does not build; set VRIM to a vrim binary" >&2; exit 1; }
      VRIM=$root/build/vrim
    fi ;;
esac

results=$work/results.tsv
printf 'pair\ttool\twall_s\tpeak_MB\tcoverage_pct\n' >"$results"

# timed NAME OUT CMD...: runs CMD with standard output to OUT; sets wall, mb and ok.
timed() {
  local name=$1 out=$2; shift 2
  /usr/bin/time -f "%e %M" -o "$name.time" "$@" >"$out" 2>"$name.err"
  local rc=$?
  read -r wall kb < <(tail -n 1 "$name.time")
  mb=$(awk -v k="${kb:-0}" 'BEGIN { printf "%.0f", k / 1024 }')
  ok=1
  if [ $rc -ne 0 ]; then
    ok=0
    echo "  $name failed (exit $rc):" >&2
    grep -v '^Command exited' "$name.err" | head -n 3 | sed 's/^/    /' >&2
  fi
}

# row PAIR TOOL [ALIGNMENTS FORMAT]: one line of the table.
row() {
  local cov="-"
  if [ "$ok" = 1 ]; then
    cov=$("$py" "$here/coverage.py" A.fa "$3" --format "$4" --brief) || cov="?"
  else
    wall="failed"; mb="-"
  fi
  printf '%s\t%s\t%s\t%s\t%s\n' "$1" "$2" "$wall" "$mb" "$cov" >>"$results"
  printf '  %-32s wall %8s s  peak %7s MB  coverage %6s %%\n' "$2" "$wall" "$mb" "$cov"
}

for size in $sizes; do
  pair="${size}Mb"
  dir=$work/g$size
  mkdir -p "$dir"
  cd "$dir" || exit 1
  stamp="size=$size seed=$seed generator=$(md5sum <"$MAKE_GENOMES" | cut -c1-12)"
  if [ ! -s B.fa ] || [ "$(cat stamp 2>/dev/null)" != "$stamp" ]; then
    start=$(date +%s.%N)
    "$MAKE_GENOMES" --seed "$seed" "${size}M" A.fa B.fa truth.tsv || exit 1
    printf '%s: generated in %.1f s\n' "$pair" "$(echo "$(date +%s.%N) - $start" | bc)"
    echo "$stamp" >stamp
  fi
  echo "$pair: $(grep -c '>' A.fa) records in A.fa, $(grep -c '>' B.fa) in B.fa ($dir)"

  case " $tools " in *" vrim "*)
    IFS=';' read -r -a vlist <<<"$variants"
    n=0
    for v in "${vlist[@]}"; do
      n=$((n + 1))
      read -r -a args <<<"$v"
      label="vrim ${v# }"
      fmt=tab
      case " $v " in *" --format paf "*|*" --format=paf "*) fmt=paf ;; esac
      case " $v " in *" --threads "*|*" --threads="*) ;; *) args+=(--threads "$threads") ;; esac
      case " $v " in *" -d "*|*" -d"[0-9]*|*" --format"*) ;; *) args+=(-d 2) ;; esac
      timed "vrim$n" "vrim$n.out" "$VRIM" A.fa B.fa "${args[@]}"
      row "$pair" "$label" "vrim$n.out" "$fmt"
    done ;;
  esac

  case " $tools " in *" last "*)
    rm -rf lastdb && mkdir lastdb
    timed last last.maf bash -c "lastdb -P $threads -c lastdb/A A.fa && lastal -P $threads -C2 -f MAF lastdb/A B.fa"
    row "$pair" "LAST (lastdb -c + lastal -C2)" last.maf maf ;;
  esac

  case " $tools " in *" minimap2 "*)
    timed minimap2 minimap2.paf minimap2 -x asm10 -t "$threads" A.fa B.fa
    row "$pair" "minimap2 -x asm10" minimap2.paf paf ;;
  esac
done

echo
printf '| pair | tool | wall s | peak MB | coverage %% |\n|---|---|---|---|---|\n'
tail -n +2 "$results" | awk -F'\t' '{ printf "| %s | %s | %s | %s | %s |\n", $1, $2, $3, $4, $5 }'
echo "threads: $threads; coverage: share of A in alignments of >= 1 kb on A"
