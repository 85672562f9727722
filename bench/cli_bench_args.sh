# shellcheck shell=bash
# Sourced by the bench scripts that time shoupin-cli on a fixture: sets `root` (the checkout),
# `file` (the script's first argument, else DEFAULT_FIXTURE of ../shared/fixtures/generated
# beside the checkout) and `cli` (SHOUPIN_CLI, else build/cli/shoupin-cli), and exits with 2
# when either is missing.
#   source "$(dirname "$0")/cli_bench_args.sh" DEFAULT_FIXTURE "$@"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
file="${2:-$root/../shared/fixtures/generated/$1}"
cli="${SHOUPIN_CLI:-$root/build/cli/shoupin-cli}"
[ -f "$file" ] || { echo "no such file: $file" >&2; exit 2; }
[ -x "$cli" ] || { echo "build shoupin-cli first (cmake --build build): $cli" >&2; exit 2; }
