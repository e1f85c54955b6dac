#!/usr/bin/env bash
# Checks that the top-level folders include each other only downward.
#
#   bash scripts/check_layers.sh [ROOT [EXCEPTIONS]]
#
# Reads every #include of "<folder>/..." (and "../...") between the top-level
# folders below, prints the folder graph, and fails on
#   - an include of a folder that is not on a lower line of LAYERS,
#   - a cycle between folders,
#   - a Qt Widgets header included under library/, also through a header
#     of platform/ or support/,
#   - the library target linking Qt Widgets (library/CMakeLists.txt),
# unless the edge is listed in EXCEPTIONS (default scripts/layer_exceptions.txt,
# one "from -> to  # reason" a line). A listed edge that no longer exists
# fails as well, so the list only shrinks. tests/ and bench/ are not read.
# QT_WIDGETS_HEADERS names the QtWidgets header folder.
set -euo pipefail

root=$(cd "${1:-$(dirname "$0")/..}" && pwd)
exceptions=${2:-$root/scripts/layer_exceptions.txt}
widgets_dir=${QT_WIDGETS_HEADERS:-/usr/include/x86_64-linux-gnu/qt6/QtWidgets}
qt_dir=$(dirname "$widgets_dir")

# Bottom to top. A folder may include the folders on the lines above its
# own; folders on one line never include each other.
LAYERS=(
  "platform"
  "support"
  "library"
  "engine"
  "engineui"
  "tools"
  "small_windows"
  "mainwin"
  "titleedit protect pubkey"
  "signin"
  "settings"
  "app"
)

declare -A rank=()
folders=()
for i in "${!LAYERS[@]}"; do
  for f in ${LAYERS[$i]}; do rank[$f]=$i; folders+=("$f"); done
done
# Source folders never include these.
rank[tests]=1000
rank[bench]=1000

# The Qt Widgets headers: every file of the QtWidgets folder that QtCore and
# QtGui do not also have (Qt 6 keeps a few moved names there).
declare -A widget_header=()
if [[ ! -d $widgets_dir ]]; then
  echo "check_layers: no Qt Widgets headers in $widgets_dir (set QT_WIDGETS_HEADERS)" >&2
  exit 2
fi
for h in "$widgets_dir"/*; do
  h=${h##*/}
  [[ -e $qt_dir/QtCore/$h || -e $qt_dir/QtGui/$h ]] || widget_header[$h]=1
done

is_widget_header() { [[ -n ${widget_header[$1]+x} || $1 == QtWidgets/* ]]; }

# The first Qt Widgets header that a platform/ or support/ header brings in,
# directly or through the headers of those folders it includes, as
# "<Header>|where"; empty when none.
declare -A widgets_through_header=()
widgets_through() {  # header path; sets REPLY
  local h=$1 found="" n text
  if [[ -n ${widgets_through_header[$h]+x} ]]; then REPLY=${widgets_through_header[$h]}; return; fi
  widgets_through_header[$h]=""  # an include loop ends here
  if [[ -f $root/$h ]]; then
    while IFS=: read -r n text; do
      if [[ $text =~ include[[:space:]]*\<([^\>]+)\> ]] && is_widget_header "${BASH_REMATCH[1]}"; then
        found="<${BASH_REMATCH[1]}>|$h:$n: $text"; break
      elif [[ $text =~ include[[:space:]]*\"((platform|support)/[^\"]+)\" ]]; then
        widgets_through "${BASH_REMATCH[1]}"
        [[ -z $REPLY ]] || { found=$REPLY; break; }
      fi
    done < <(grep -nE '^[[:space:]]*#[[:space:]]*include' "$root/$h" || true)
  fi
  widgets_through_header[$h]=$found
  REPLY=$found
}

declare -A edge_count=() edge_where=() found=()

note_edge() {  # key, where
  edge_count[$1]=$(( ${edge_count[$1]:-0} + 1 ))
  edge_where[$1]+="    $2"$'\n'
  found[$1]=1
}

for from in "${folders[@]}"; do
  [[ -d $root/$from ]] || continue
  while IFS= read -r hit; do
    file=${hit%%:*}; rest=${hit#*:}; text=${rest#*:}
    if [[ $text =~ \#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]]; then
      path=${BASH_REMATCH[1]}
      if [[ $path == ./* || $path == ../* ]]; then
        path=$(realpath -m --relative-to="$root" "$root/$(dirname "$file")/$path")
      fi
      [[ $path == */* ]] || continue
      to=${path%%/*}
      if [[ $from == library && ( $to == platform || $to == support ) ]]; then
        widgets_through "$path"
        [[ -z $REPLY ]] ||
          note_edge "library -> ${REPLY%%|*}" "$file:${rest%%:*}: $text, through ${REPLY#*|}"
      fi
      [[ -n ${rank[$to]+x} && $to != "$from" ]] || continue
      note_edge "$from -> $to" "$file:${rest%%:*}: $text"
    elif [[ $from == library && $text =~ \#[[:space:]]*include[[:space:]]*\<([^\>]+)\> ]]; then
      h=${BASH_REMATCH[1]}
      if is_widget_header "$h"; then
        note_edge "library -> <$h>" "$file:${rest%%:*}: $text"
      fi
    fi
  done < <(cd "$root" && grep -rnE '^[[:space:]]*#[[:space:]]*include' "$from" \
             --include='*.h' --include='*.hpp' --include='*.cpp' --include='*.cc' --include='*.c' || true)
done

# The library target's link list, comments removed.
if [[ -f $root/library/CMakeLists.txt ]]; then
  links=$(sed 's/#.*//' "$root/library/CMakeLists.txt" | tr '\n' ' ' |
          grep -oE 'target_link_libraries\([[:space:]]*library[[:space:]][^)]*\)' || true)
  if grep -qE 'Qt[0-9]*::Widgets' <<<"$links"; then
    note_edge "library -> Qt6::Widgets" "library/CMakeLists.txt: $(grep -oE 'target_link_libraries\([^)]*Widgets[^)]*\)' <<<"$links" | head -1)"
  fi
fi

# The listed exceptions.
declare -A listed=()
status=0
if [[ -f $exceptions ]]; then
  n=0
  while IFS= read -r line; do
    n=$((n + 1))
    line=${line%%#*}
    read -ra words <<<"$line"
    line="${words[*]}"
    [[ -n $line ]] || continue
    if [[ ! $line =~ ^([^[:space:]]+)\ -\>\ ([^[:space:]]+)$ ]]; then
      echo "FAIL $exceptions:$n: not \"from -> to  # reason\": $line"
      status=1
      continue
    fi
    listed[$line]=1
  done <"$exceptions"
fi

allowed() {  # from to
  [[ -n ${rank[$2]+x} && ${rank[$2]} -lt ${rank[$1]} ]]
}

echo "Include graph between top-level folders (bottom to top):"
for from in "${folders[@]}"; do
  out=""
  for to in "${folders[@]}" tests bench; do
    k="$from -> $to"
    [[ -n ${edge_count[$k]+x} ]] || continue
    mark=""
    if ! allowed "$from" "$to"; then
      if [[ -n ${listed[$k]+x} ]]; then mark=" listed"; else mark=" NOT ALLOWED"; fi
    fi
    out+="${out:+, }$to (${edge_count[$k]}$mark)"
  done
  [[ -z $out ]] || echo "  $from -> $out"
done

for k in $(printf '%s\n' "${!edge_count[@]}" | sed 's/ -> /->/' | sort); do
  k=${k/->/ -> }
  from=${k%% -> *}; to=${k##* -> }
  if [[ $to == \<* || $to == *::* ]]; then
    what="a Qt Widgets header under library/"
    [[ $to == *::* ]] && what="the library target links Qt Widgets"
  else
    allowed "$from" "$to" && continue
    what="$from may not include $to (it is not below it)"
  fi
  if [[ -n ${listed[$k]+x} ]]; then
    echo "listed: $k"
  else
    echo "FAIL $k: $what"
    printf '%s' "${edge_where[$k]}"
    status=1
  fi
done

for k in "${!listed[@]}"; do
  from=${k%% -> *}; to=${k##* -> }
  if [[ -z ${found[$k]+x} ]]; then
    echo "FAIL listed exception no longer exists, remove it: $k"
    status=1
  elif [[ $to != \<* && $to != *::* ]] && allowed "$from" "$to"; then
    echo "FAIL listed exception is allowed anyway, remove it: $k"
    status=1
  fi
done

# Cycles: folders that reach each other. Those whose every cycle passes
# through a listed exception are only reported.
cycles() {  # prints one line per group of folders in one cycle
  awk '
    { e[$1 " " $2] = 1; node[$1] = 1; node[$2] = 1 }
    END {
      for (a in node) for (b in node) r[a, b] = ((a " " b) in e)
      for (k in node) for (a in node) if (r[a, k]) for (b in node) if (r[k, b]) r[a, b] = 1
      for (a in node) if (r[a, a] && !(a in done)) {
        line = ""
        for (b in node) if (r[a, b] && r[b, a]) { line = line " " b; done[b] = 1 }
        print line
      }
    }'
}
graph_edges() {  # all: every folder edge; else: without the listed ones
  for k in "${!edge_count[@]}"; do
    to=${k##* -> }
    [[ $to == \<* || $to == *::* ]] && continue
    [[ $1 == all || -z ${listed[$k]+x} ]] || continue
    echo "${k%% -> *} $to"
  done
}
sorted() { printf ' %s' $(printf '%s\n' $1 | sort); }
declare -A failing=()
while read -r group; do
  [[ -n $group ]] || continue
  group=$(sorted "$group")
  failing[$group]=1
  echo "FAIL cycle between:$group"
  status=1
done < <(graph_edges new | cycles)
while read -r group; do
  [[ -n $group ]] || continue
  group=$(sorted "$group")
  [[ -n ${failing[$group]+x} ]] || echo "cycle through listed exceptions between:$group"
done < <(graph_edges all | cycles)

if [[ $status -eq 0 ]]; then echo "layering: OK"; else echo "layering: FAILED"; fi
exit $status
