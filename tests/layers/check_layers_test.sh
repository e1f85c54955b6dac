#!/usr/bin/env bash
# Runs scripts/check_layers.sh over small folder trees, one a case: each
# case names the exit status and the lines its output must hold.
set -uo pipefail
script=$(cd "$(dirname "$0")/../.." && pwd)/scripts/check_layers.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

# check NAME STATUS 'EXPECTED|LINES' EXCEPTIONS FILE=TEXT...
check() {
  local name=$1 want=$2 expect=$3 listed=$4; shift 4
  local tree=$work/$name
  mkdir -p "$tree"
  printf '%s\n' "$listed" >"$tree/exceptions.txt"
  for entry in "$@"; do
    mkdir -p "$tree/$(dirname "${entry%%=*}")"
    printf '%s\n' "${entry#*=}" >>"$tree/${entry%%=*}"
  done
  local out rc
  out=$(bash "$script" "$tree" "$tree/exceptions.txt" 2>&1); rc=$?
  local ok=1
  [[ $rc -eq $want ]] || ok=0
  IFS='|' read -ra lines <<<"$expect"
  for l in "${lines[@]}"; do grep -qF -- "$l" <<<"$out" || ok=0; done
  if [[ $ok -eq 1 ]]; then
    echo "ok   $name"
  else
    echo "FAIL $name: wanted status $want and \"$expect\", got $rc:"
    echo "$out"
    failed=1
  fi
}

check downward 0 'layering: OK|mainwin -> platform (1), library (1)' '' \
  'library/a.h=#include "platform/p.h"' \
  'mainwin/m.cpp=#include "library/a.h"' \
  'mainwin/m.cpp=#include "platform/p.h"' \
  'library/b.cpp=#include <QString>'
check upward_and_cycle 1 'FAIL library -> mainwin|library/a.cpp:1: #include "mainwin/m.h"|FAIL cycle between: library mainwin' '' \
  'library/a.cpp=#include "mainwin/m.h"' \
  'mainwin/m.cpp=#include "library/a.h"'
check listed_cycle 0 'listed: library -> mainwin|cycle through listed exceptions between: library mainwin' \
  'library -> mainwin  # loads into the window' \
  'library/a.cpp=#include "mainwin/m.h"' \
  'mainwin/m.cpp=#include "library/a.h"'
check stale_exception 1 'no longer exists, remove it: library -> mainwin' \
  'library -> mainwin  # cut since' \
  'mainwin/m.cpp=#include "library/a.h"'
check allowed_exception 1 'allowed anyway, remove it: mainwin -> library' \
  'mainwin -> library' \
  'mainwin/m.cpp=#include "library/a.h"'
check siblings 1 'FAIL protect -> pubkey' '' \
  'protect/p.cpp=#include "pubkey/k.h"'
check relative_path 1 'FAIL engine -> engineui' '' \
  'engine/deep/e.cpp=#include "../../engineui/w.h"'
check tests_folder 1 'FAIL app -> tests' '' \
  'app/main.cpp=#include "tests/common/fake.h"'
check widget_header 1 'FAIL library -> <QLabel>|FAIL library -> <QtWidgets/QWidget>' '' \
  'library/a.cpp=#include <QLabel>' \
  'library/a.cpp=#include <QtWidgets/QWidget>' \
  'library/a.cpp=#include <QFile>'
check widget_header_through_platform 1 'FAIL library -> <QDialog>|library/a.cpp:1: #include "platform/b.h", through platform/c.h:2: #include <QDialog>' '' \
  'library/a.cpp=#include "platform/b.h"' \
  'platform/b.h=#include "platform/c.h"' \
  'platform/c.h=#include "platform/b.h"' \
  'platform/c.h=#include <QDialog>'
check widgets_link 1 'FAIL library -> Qt6::Widgets' '' \
  'library/CMakeLists.txt=target_link_libraries(library PUBLIC vhsupp32 # the cipher' \
  'library/CMakeLists.txt=  Qt6::Core Qt6::Widgets)'
check core_link 0 'layering: OK' '' \
  'library/CMakeLists.txt=# no Qt6::Widgets here' \
  'library/CMakeLists.txt=target_link_libraries(library PUBLIC vhsupp32 Qt6::Core)'
check bad_exception_line 1 'not "from -> to' 'library mainwin' \
  'library/a.h=#include "platform/p.h"'
exit $failed
