#!/bin/bash
# Host instructions (callgrind's Ir) per emulated instruction of the processor loops, on the core
# benchmarks' workloads: bench/core_ir runs each workload 50 times through the bound loop and through the
# generic one, and only the two loops are counted (z80::Run and z80::RunAs, with all they call). The rows
# marked +bp test a hundred breakpoints that the workload never reaches.
#   scripts/core-ir.sh [BUILD_DIR]     (default build; needs valgrind)
set -euo pipefail
build=${1:-build}
program="$build/bench/core_ir"
[ -x "$program" ] || { echo "no $program: build the target core_ir first" >&2; exit 2; }
command -v valgrind >/dev/null || { echo "valgrind is needed" >&2; exit 2; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
printf '%-9s %-11s %12s %14s %8s\n' workload loop instructions Ir Ir/instr
for workload in main arith prefixed; do
    for loop in bound generic bound+bp generic+bp; do
        breakpoints=0
        [ "${loop%+bp}" = "$loop" ] || breakpoints=100
        instructions=$(valgrind --tool=callgrind --toggle-collect='z80::Run()' --toggle-collect='*z80::RunAs<*' \
            --callgrind-out-file="$out/cg" "$program" "$workload" "${loop%+bp}" 50 "$breakpoints" 2>/dev/null)
        ir=$(sed -n 's/^summary: *//p' "$out/cg")
        printf '%-9s %-11s %12s %14s %8s\n' "$workload" "$loop" "$instructions" "$ir" \
            "$(awk -v i="$ir" -v n="$instructions" 'BEGIN { printf "%.1f", i / n }')"
    done
done
