#!/usr/bin/env bash
# Fails when a folder includes a header of a folder above it. Floors, lowest
# first: platform/win32 < framework < middleware < storage, graphics <
# crypto < network < testagent < security < ui. Storage and graphics stand
# side by side and may not include each other. library/, bench/, tests/ and
# tools/ may include anything; the host includes only the platform and the
# library's interface; the stand-in core engine (platform/core) includes only
# the platform and the header-only tables that cross into it.
set -u
root=${1:-$(cd "$(dirname "$0")/../.." && pwd)}
cd "$root" || exit 2

# Header-only files the stand-in core engine may include besides the
# platform's and the number definitions of framework/ids.
core_tables=(
)

rank() {
  case $1 in
    platform) echo 0 ;; framework) echo 1 ;; middleware) echo 2 ;;
    storage|graphics) echo 3 ;; crypto) echo 4 ;; network) echo 5 ;;
    testagent) echo 6 ;; security) echo 7 ;; ui) echo 8 ;;
    *) echo -1 ;;
  esac
}

bad=0
report() { echo "$1: includes $2 ($3)"; bad=1; }

while IFS= read -r file; do
  top=${file%%/*}
  while IFS= read -r inc; do
    itop=${inc%%/*}
    case $top in
      library|bench|tests|tools) continue ;;
      host)
        [[ $itop == platform || $itop == library || $itop == host ]] || report "$file" "$inc" "the host sees only the platform and the library's interface"
        continue ;;
    esac
    if [[ $file == platform/core/* ]]; then
      [[ $inc == platform/win32/* || $inc == platform/core/* || $inc == framework/ids/* ]] && continue
      ok=0
      for t in "${core_tables[@]}"; do [[ $inc == "$t" ]] && ok=1; done
      ((ok)) || report "$file" "$inc" "the core stand-in sees only the cross-library tables"
      continue
    fi
    if [[ $file == platform/* && $inc != platform/* ]]; then
      report "$file" "$inc" "the platform layer is the lowest floor"
      continue
    fi
    r=$(rank "$top"); ir=$(rank "$itop")
    (( r < 0 || ir < 0 )) && continue
    if (( ir > r )) || { (( ir == r )) && [[ $itop != "$top" ]]; }; then
      report "$file" "$inc" "$itop is not below $top"
    fi
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([a-z]*\/[^"]*\)".*/\1/p' "$file")
done < <(find platform framework middleware storage graphics crypto network testagent security ui host \
           \( -name '*.h' -o -name '*.cpp' -o -name '*.c' \) 2>/dev/null | sort)

if ((bad)); then
  echo "layering: includes reach up"
  exit 1
fi
echo "layering: every include reaches down"
