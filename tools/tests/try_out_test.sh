#!/usr/bin/env bash
# scripts/try-out.sh with this build's programs and emulators, headless: the
# program runs from a temporary program folder that names the emulator's
# port and holds the new library pair, Lintor with settings that keep that
# generation through its start; when the program ends, or the try-out is
# stopped, the program, the emulator and the temporary folder go, and the
# user's settings, port map, data and program folder are as they were. What
# the user made in the program folder (reports, prints, traces, test
# patterns) is kept in <what>-try-out-YYYYMMDD-HHMMSS/ below the folder the
# try-out was started in, named on its last line; what the program writes
# by itself is not, and when the user made nothing nothing is left.
#   try_out_test.sh <try-out.sh> <build tree>
set -euo pipefail
script=$1 build=$2

readonly wait_steps=200 wait_step=0.05  # up to 10 s for each state awaited
fail() { echo "FAIL: $*" >&2; exit 1; }
children() {  # <pid>: a "pid name" line for each of its child processes
  local stat line
  for stat in /proc/[0-9]*/stat; do
    read -r line <"$stat" 2>/dev/null || continue
    [[ $line =~ ^([0-9]+)\ \((.*)\)\ .\ ([0-9]+)\  ]] && [ "${BASH_REMATCH[3]}" = "$1" ] &&
      echo "${BASH_REMATCH[1]} ${BASH_REMATCH[2]}"
  done
  return 0
}
await() {  # <what> <command...>: until the command succeeds
  local what=$1; shift
  for ((i = 0; i < wait_steps; i++)); do "$@" && return 0; sleep "$wait_step"; done
  fail "$what"
}

user=$(mktemp -d)
here=$user/here  # where the user starts the try-out
mkdir "$here"

try_pid=""
trap '[ -n "$try_pid" ] && kill "$try_pid" 2>/dev/null; wait; rm -rf "$user"' EXIT

# The user: a program folder of their own (a copy of this build's), settings
# with the other generation, a port map whose COM1 leads elsewhere.
tree=$user/tree
mkdir -p "$tree/testing/emulator" "$tree/testing/bootloader"
cp -r "$build/program" "$tree/program"
ln -s "$build/testing/emulator/lintor-tester-emulator" "$tree/testing/emulator/"
ln -s "$build/testing/bootloader/lintor-boot-emulator" "$tree/testing/bootloader/"
export HOME=$user/home XDG_CONFIG_HOME=$user/config XDG_DATA_HOME=$user/data XDG_STATE_HOME=$user/state
export XDG_CACHE_HOME=$user/cache XDG_RUNTIME_DIR=$user/run TMPDIR=$user/tmp
export LINTOR_PORTS=$XDG_CONFIG_HOME/lintor/ports
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_STATE_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR" "$TMPDIR" "$LINTOR_PORTS"
printf '[Software]\nVersion=2.04-0\nHWtype=1\n' >"$XDG_CONFIG_HOME/lintor/Lintor.ini"
ln -s /dev/null "$LINTOR_PORTS/COM1"
users_folders=("$tree/program" "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_STATE_HOME" "$XDG_CACHE_HOME")
snapshot() {
  find "${users_folders[@]}" -printf '%p %y %l\n' | sort
  find "${users_folders[@]}" -type f -exec sha256sum {} + | sort
}
before=$(snapshot)

# What a user makes in the program folder while the program runs, and what
# the program writes there by itself (its scratch reports, the analyser's
# path, the library pair, a write cut short), as "<path> <bytes>".
readonly user_made=(
  "Corvane_Lintor_Tests/20240131__09-05-07__567890.LNT report"
  "Corvane_Lintor_Tests/line 3.QDV trace"
  "Corvane_Lintor_Tests/Stored_Test_7.VTM upload"
  "20240131__09-05-07__print.pdf %PDF"
  "dat/Auto0001.dat pattern"
  "dat/autotest.dat index"
)
readonly program_own=(
  "Current.LNT current"
  "print.LNT print"
  "dat/path.dat analyser"
  "libdevlink.so other-pair"
  ".libx75port.so.staged staged"
  "Corvane_Lintor_Tests/.20240131__09-05-08__567890.LNT.tmp-1234 half"
  ".20240131__09-05-08__print.pdf.tmp-99 half"
)
# The same in the try-out's home folder: a trace saved there through the
# file dialog, and the desktop entries, settings and logs of the program.
readonly home_made=("traces/line 4.QDV trace")
readonly home_own=(
  "Desktop/Lintor.desktop entry"
  ".config/lintor/Lintor.ini.lock lock"
  ".local/share/applications/lintor/Lintor.desktop entry"
  ".local/state/lintor/COM_1.LOG log"
)
write_files() {  # <program folder> <"path bytes"...>: each renamed in whole, as the program does
  local folder=$1 entry path; shift
  for entry in "$@"; do
    path=$folder/${entry% *}
    mkdir -p "$(dirname "$path")"
    printf '%s' "${entry##* }" >"$user/new" && mv "$user/new" "$path"
  done
}
# The kept folder holds exactly the user's files, and the last line names it.
check_kept() {  # <what> <program>
  local kept entry listed expected
  kept=$(find "$here" -mindepth 1 -maxdepth 1)
  [[ "$(basename "$kept")" =~ ^$1-try-out-[0-9]{8}-[0-9]{6}$ ]] || fail "$1: kept as '$kept'"
  [ "$(tail -n 1 "$user/out")" = "What you made with $2 is kept in $kept/" ] ||
    fail "$1: the last line does not name $kept: $(tail -n 1 "$user/out")"
  listed=$(cd "$kept" && find . -type f | sort)
  expected=$({ for entry in "${user_made[@]}"; do echo "./${entry% *}"; done
               for entry in "${home_made[@]}"; do echo "./home/${entry% *}"; done; } | sort)
  [ "$listed" = "$expected" ] || { diff <(echo "$expected") <(echo "$listed") >&2; fail "$1: kept other files"; }
  for entry in "${user_made[@]}"; do
    [ "$(cat "$kept/${entry% *}")" = "${entry##* }" ] || fail "$1: ${entry% *} kept with other bytes"
  done
  for entry in "${home_made[@]}"; do
    [ "$(cat "$kept/home/${entry% *}")" = "${entry##* }" ] || fail "$1: home/${entry% *} kept with other bytes"
  done
  rm -rf "$kept"
}

# <what> <program> <emulator> <ended by: program|stop> <user made: made|nothing>:
# starts the try-out, checks its folder, writes the files, then ends the
# program or stops the try-out and checks what is kept.
try_out() {
  local what=$1 program=$2 emulator=$3 ending=$4 made=$5
  (cd "$here" && exec bash "$script" "$tree" "$what") >"$user/out" 2>&1 &
  try_pid=$!
  await "$program started" grep -q "^$program runs against the emulator on COM1" "$user/out"
  local work children
  work=$(echo "$TMPDIR"/lintor-try.*)
  [ "$(sed -n 13p "$work/program/dat/Default.dat")" = $'com1:\r' ] || fail "$what: Default.dat names another port"
  cmp -s "$work/program/libdevlink.so" "$tree/program/new_dlls/libdevlink.so" || fail "$what: not the new pair"
  [[ "$(readlink "$work/ports/COM1")" == /dev/pts/* ]] || fail "$what: COM1 is not the emulator's"
  children=$(children "$try_pid")
  grep -q " $emulator" <<<"$children" || fail "$what: no emulator among: $children"
  [ "$what" = firmware ] && { [ "$(stat -c %s "$work/program/firmware.bin")" -gt 0 ] || fail "no firmware.bin"; }
  if [ "$what" = lintor ]; then
    # The start writes its version and keeps the generation: no hardware question.
    await "Lintor's start wrote its settings" grep -q "^Version=[1-9]" "$work/home/.config/lintor/Lintor.ini"
    grep -q "^HWtype=2" "$work/home/.config/lintor/Lintor.ini" || fail "the generation was not kept"
  fi

  write_files "$work/program" "${program_own[@]}"
  write_files "$work/home" "${home_own[@]}"
  [ "$made" = made ] && write_files "$work/program" "${user_made[@]}" && write_files "$work/home" "${home_made[@]}"

  if [ "$ending" = program ]; then
    kill "$(awk -v p="$program" '$2 == p { print $1 }' <<<"$children")"
  else
    kill "$try_pid"
  fi
  wait "$try_pid" || true
  try_pid=""
  [ ! -e "$work" ] || fail "$what: $work is left"
  for pid in $(awk '{ print $1 }' <<<"$children"); do
    ! kill -0 "$pid" 2>/dev/null || fail "$what: process $pid is left"
  done
  if [ "$made" = made ]; then
    check_kept "$what" "$program"
  else
    [ -z "$(ls -A "$here")" ] || fail "$what: nothing was made, yet $(ls -A "$here") is left"
    [ "$(tail -n 1 "$user/out")" = "$program saved nothing; nothing is kept." ] ||
      fail "$what: the last line is: $(tail -n 1 "$user/out")"
  fi
}

try_out lintor Lintor lintor-tester-e program made
try_out firmware Firmware lintor-boot-emu stop made
try_out lintor Lintor lintor-tester-e stop nothing
[ "$(snapshot)" = "$before" ] || { diff <(echo "$before") <(snapshot) >&2; fail "the user's folders changed"; }
echo "passed"
