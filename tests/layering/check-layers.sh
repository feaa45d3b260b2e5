#!/usr/bin/env bash
# Fails when a folder includes a header of a folder above it. Floors, lowest
# first: platform (the win32 layer) < framework < middleware < storage,
# graphics < crypto < network < testagent < security < ui < standins.
# Storage and graphics stand side by side and may not include each other.
# library/, bench/, tests/ and tools/ may include anything; the host includes
# only the platform, the stand-ins it runs on, the library's interface and
# the header-only tables and numbers that cross between the host and the
# library; the stand-ins (standins/: the core engine, the suite's helper
# library, the value space) include only the platform, each other and
# header-only tables (the engine contract in framework/engine, ids, plain
# types), so no library floor below them can reach up into one.
set -u
root=${1:-$(cd "$(dirname "$0")/../.." && pwd)}
cd "$root" || exit 2

# What a stand-in reaches through its includes, directly or not, must be
# header-only (no unit of the same name beside it): a stand-in carries no
# copy of the library's code. Headers of the platform layer give it types
# only, and the stand-ins may include each other.
header_only() {
  local h=$1
  [[ $h == platform/* || $h == standins/* ]] && return 0
  [[ $h == *.h && ! -e ${h%.h}.cpp && ! -e ${h%.h}.c ]]
}
declare -A core_seen=()
core_walk() {  # file, the core file it was reached from
  local inc
  while IFS= read -r inc; do
    [[ -n ${core_seen[$inc]:-} ]] && continue
    core_seen[$inc]=1
    if [[ $inc != platform/* && $inc != standins/* && $inc != framework/* ]]; then
      report "$2" "$inc" "a stand-in sees only the platform and the framework's tables"
      continue
    fi
    if ! header_only "$inc"; then
      report "$2" "$inc" "a stand-in sees only header-only tables"
      continue
    fi
    [[ -e $inc ]] && core_walk "$inc" "$2"
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([a-z]*\/[^"]*\)".*/\1/p' "$1")
}

declare -A rank=([platform]=0 [framework]=1 [middleware]=2 [storage]=3 [graphics]=3
                 [crypto]=4 [network]=5 [testagent]=6 [security]=7 [ui]=8 [standins]=9)

bad=0
report() { echo "$1: includes $2 ($3)"; bad=1; }

# One pass over every source: "file<TAB>included path" per include.
includes() {
  find platform framework middleware storage graphics crypto network testagent security ui standins host \
       \( -name '*.h' -o -name '*.cpp' -o -name '*.c' \) -print0 2>/dev/null | sort -z |
    xargs -0 -r awk 'match($0, /^[ \t]*#[ \t]*include[ \t]*"[a-z]*\/[^"]*"/) {
        s = substr($0, RSTART, RLENGTH); sub(/^[^"]*"/, "", s); sub(/"$/, "", s)
        print FILENAME "\t" s }'
}

while IFS=$'\t' read -r file inc; do
  top=${file%%/*}
  itop=${inc%%/*}
  case $top in
    library|bench|tests|tools) continue ;;
    host)
      [[ $itop == platform || $itop == library || $itop == host || $itop == standins ]] || header_only "$inc" ||
        report "$file" "$inc" "the host sees only the platform, the stand-ins and the library's interface"
      continue ;;
  esac
  if [[ $file == standins/* ]]; then
    continue  # walked below
  fi
  if [[ $file == platform/* && $inc != platform/* ]]; then
    report "$file" "$inc" "the platform layer is the lowest floor"
    continue
  fi
  r=${rank[$top]:--1}; ir=${rank[$itop]:--1}
  (( r < 0 || ir < 0 )) && continue
  if (( ir > r )) || { (( ir == r )) && [[ $itop != "$top" ]]; }; then
    report "$file" "$inc" "$itop is not below $top"
  fi
done < <(includes)

while IFS= read -r file; do
  core_walk "$file" "$file"
done < <(find standins \( -name '*.h' -o -name '*.cpp' \) 2>/dev/null | sort)

if ((bad)); then
  echo "layering: includes reach up"
  exit 1
fi
echo "layering: every include reaches down"
