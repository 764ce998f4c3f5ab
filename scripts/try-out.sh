#!/usr/bin/env bash
# Tries a program of the suite against an emulator, without a tester:
#   try-out.sh <build tree> lintor [program arguments...]
#       Lintor against the tester emulator (the newer generation, "Lintor
#       Type 2"), whose bit error tests end at their set time;
#   try-out.sh <build tree> firmware [program arguments...]
#       the Firmware program against the boot-loader emulator, with a
#       firmware.bin of random bytes.
# The user's settings, port map and program folder are left alone: the
# program runs from a copy of the tree's program folder whose dat/Default.dat
# names the emulator's port and which holds the new library pair, with
# settings that name that generation (so no hardware question is asked), and
# with a port map, home, config, data, state and cache folders of its own.
# All of it is one temporary folder, removed when the program ends; the
# emulator ends with it. What the user made in the program folder (reports,
# prints, traces, test patterns) is kept first, in
# <what>-try-out-YYYYMMDD-HHMMSS/ below the current folder, which the last
# line names; when nothing was made nothing is left. LINTOR_TIME_SCALE, when
# set, shortens the program's own waits (the emulator keeps real time).
set -euo pipefail

usage() { echo "usage: try-out.sh <build tree> lintor|firmware [program arguments...]" >&2; exit 2; }
[ $# -ge 2 ] || usage
tree=$(cd "$1" && pwd) what=$2
shift 2
case "$what" in
  lintor) program_name=Lintor emulator=$tree/testing/emulator/lintor-tester-emulator ;;
  firmware) program_name=Firmware emulator=$tree/testing/bootloader/lintor-boot-emulator ;;
  *) usage ;;
esac
source_dir=$tree/program
for needed in "$source_dir/$program_name" "$emulator"; do
  [ -x "$needed" ] || { echo "try-out.sh: $needed is not built" >&2; exit 1; }
done

readonly generation=2 pair_folder=new_dlls   # what the emulators play
readonly port=1            # the port map below starts empty: COM1 is free
readonly defaults_port_line=13  # dat/Default.dat names the COM port here
readonly link_wait_steps=100 link_wait_step=0.05  # up to 5 s for the emulator's link
readonly firmware_bytes=65536
readonly exit_already_running=2

kept_parent=$PWD
kept_name=$what-try-out-$(date +%Y%m%d-%H%M%S)
work=$(mktemp -d "${TMPDIR:-/tmp}/lintor-try.XXXXXX")
fresh_copy=$work/fresh-copy.sha256  # the program folder's checksums before the program starts
emulator_pid="" program_pid=""

# The program folder's regular files with their checksums, NUL-separated
# ("<sha256>  ./<path>"), sorted.
checksums() { (cd "$folder" && find . -type f -print0 | xargs -0 -r sha256sum -z | sort -z); }
readonly checksum_field_end=67  # 64 hexadecimal digits and two blanks before the path

# What the user made is told apart from what the program writes by itself by
# comparing the program folder with its fresh copy: a file is the user's
# when the fresh copy lacks it or held other bytes, unless the program
# keeps it up by itself: the scratch reports Current.LNT and print.LNT, the
# analyser's path in dat/path.dat, the library pair it copies in (with its
# staged and previous forms) and the hidden half of a write never finished.
# The home folder starts empty: what the user saves there through a file
# dialog is theirs too, but for its hidden folders (settings, menu, logs)
# and the desktop entries the program writes.
made_by_user() {  # NUL-separated "./<path>" lines on stdin: the user's ones
  grep -z -v -x -E '\./(Current\.LNT|print\.LNT|dat/path\.dat|lib(devlink|x75port)\.so|\.lib(devlink|x75port)\.so\.(staged|previous))' |
    grep -z -v -E '/\.[^/]*\.tmp-[0-9]+$' || true
}

saved_in_home() {  # NUL-separated "./<path>" of the user's files in the home folder
  (cd "$HOME" && find . -path './.*' -prune -o -type f ! -path './Desktop/*.desktop' -print0)
}

# Copies what the user made into kept_name below kept_parent (what was in
# the home folder into its home/) and says where on the last line; false
# when it could not (the temporary folder then stays).
keep_what_was_made() {
  [ -f "$fresh_copy" ] || return 0  # the program never started
  local made=() in_home=() kept=$kept_parent/$kept_name n=1
  mapfile -d '' made < <(comm -z -13 "$fresh_copy" <(checksums) | cut -z -c "$checksum_field_end"- | made_by_user)
  mapfile -d '' in_home < <(saved_in_home)
  if [ $((${#made[@]} + ${#in_home[@]})) -eq 0 ]; then
    echo "$program_name saved nothing; nothing is kept."
    return 0
  fi
  while [ -e "$kept" ]; do n=$((n + 1)); kept=$kept_parent/$kept_name-$n; done
  if mkdir "$kept" &&
     { [ ${#made[@]} -eq 0 ] || (cd "$folder" && cp -p --parents -t "$kept" -- "${made[@]}"); } &&
     { [ ${#in_home[@]} -eq 0 ] || { mkdir "$kept/home" && (cd "$HOME" && cp -p --parents -t "$kept/home" -- "${in_home[@]}"); }; }; then
    [ ${#made[@]} -eq 0 ] || printf '  %s\n' "${made[@]#./}"
    [ ${#in_home[@]} -eq 0 ] || printf '  home/%s\n' "${in_home[@]#./}"
    echo "What you made with $program_name is kept in $kept/"
    return 0
  fi
  echo "try-out.sh: what you made with $program_name could not be kept in $kept_parent;" \
       "it stays in $folder" >&2
  return 1
}

end() {
  local status=$?
  set +e  # a program ended by a signal must not stop the clean-up
  if [ -n "$program_pid" ]; then kill "$program_pid" 2>/dev/null; wait "$program_pid" 2>/dev/null; fi
  # The emulator removes its link when it is stopped.
  if [ -n "$emulator_pid" ]; then kill "$emulator_pid" 2>/dev/null; wait "$emulator_pid" 2>/dev/null; fi
  keep_what_was_made && rm -rf "$work"
  exit "$status"
}
trap end EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# The program folder: a copy of the tree's, as it ships (a program finds its
# folder through its own file, which a link would lead back to the tree),
# with the emulator's port in dat/Default.dat and the library pair in place.
folder=$work/program
mkdir -p "$folder"
find "$source_dir" -maxdepth 1 -type f -perm -u+x -exec cp {} "$folder/" \;
for shipped in new_dlls old_dlls dat webpages Images sounds Manuals; do
  if [ -e "$source_dir/$shipped" ]; then cp -r "$source_dir/$shipped" "$folder/"; fi
done
defaults=$(find "$folder/dat" -maxdepth 1 -iname default.dat | head -n 1)
sed -i "${defaults_port_line}s/^[^\r]*/com${port}:/" "$defaults"
cp "$source_dir/$pair_folder"/*.so "$folder/"
if [ "$what" = firmware ]; then head -c "$firmware_bytes" /dev/urandom >"$folder/firmware.bin"; fi

# The user's folders, all below the temporary one. The display's
# authorization stays where it was found.
if [ -z "${XAUTHORITY:-}" ] && [ -f "${HOME:-}/.Xauthority" ]; then export XAUTHORITY=$HOME/.Xauthority; fi
export HOME=$work/home
export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share
export XDG_STATE_HOME=$HOME/.local/state XDG_CACHE_HOME=$HOME/.cache
export LINTOR_PORTS=$work/ports
mkdir -p "$XDG_CONFIG_HOME/lintor" "$LINTOR_PORTS"
# Any version: without one the start takes the file for a first start's and
# clears the hardware generation.
printf '[Software]\nVersion=0\nHWtype=%s\n' "$generation" >"$XDG_CONFIG_HOME/lintor/Lintor.ini"

if [ "$what" = lintor ]; then
  "$emulator" --port "$port" &
else
  "$emulator" --port "$port" --reply "${LINTOR_BOOT_REPLY_C166:-A55A}" &
fi
emulator_pid=$!
for ((i = 0; i < link_wait_steps; i++)); do
  [ -L "$LINTOR_PORTS/COM$port" ] && break
  kill -0 "$emulator_pid" 2>/dev/null || { emulator_pid=""; echo "try-out.sh: the emulator did not start" >&2; exit 1; }
  sleep "$link_wait_step"
done
[ -L "$LINTOR_PORTS/COM$port" ] || { echo "try-out.sh: the emulator made no link" >&2; exit 1; }

checksums >"$fresh_copy"
echo "$program_name runs against the emulator on COM$port from $folder; that folder goes when $program_name ends," \
     "and what you save there is kept in $kept_parent/$kept_name/."
"$folder/$program_name" "$@" &
program_pid=$!
status=0
wait "$program_pid" || status=$?
program_pid=""
if [ "$what" = lintor ] && [ "$status" -eq "$exit_already_running" ]; then
  echo "try-out.sh: Lintor ended with status $status: an option it does not know, or another Lintor" \
       "of this user is running (one runs at a time)." >&2
fi
exit "$status"
