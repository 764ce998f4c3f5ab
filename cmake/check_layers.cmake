# Checks that no folder of a layered tree includes a folder above it.
#   cmake -DROOT=<folder> -DPREFIX=<include prefix, e.g. lintor> \
#         -DLAYERS=<folders from the lowest up, comma-separated> -P check_layers.cmake
# Every file's "PREFIX/<folder>/..." includes are ranked by LAYERS; a folder
# may include itself and the folders before it. A folder missing from LAYERS
# is refused too, so a new folder must be given its place. The summary lists,
# per folder, the other folders it includes.
get_filename_component(ROOT "${ROOT}" ABSOLUTE)
string(REPLACE "," ";" _layers "${LAYERS}")
file(GLOB_RECURSE _files RELATIVE "${ROOT}" "${ROOT}/*.h" "${ROOT}/*.cpp")
list(SORT _files)
set(_faults "")
foreach(_file IN LISTS _files)
  string(REGEX MATCH "^[^/]+" _folder "${_file}")
  if(_folder STREQUAL _file)
    continue()
  endif()
  list(FIND _layers "${_folder}" _rank)
  if(_rank LESS 0)
    string(APPEND _faults "  ${_file}: folder ${_folder} has no place in the layers\n")
    continue()
  endif()
  file(STRINGS "${ROOT}/${_file}" _includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"${PREFIX}/[^/\"]+/")
  foreach(_include IN LISTS _includes)
    string(REGEX REPLACE "^[^\"]*\"${PREFIX}/([^/\"]+)/.*$" "\\1" _used "${_include}")
    list(FIND _layers "${_used}" _used_rank)
    if(_used_rank LESS 0 OR _used_rank GREATER _rank)
      string(APPEND _faults "  ${_file} includes ${PREFIX}/${_used}/, which is not below ${_folder}\n")
    elseif(NOT _used STREQUAL _folder)
      list(APPEND _uses_${_folder} "${_used}")
    endif()
  endforeach()
endforeach()

foreach(_folder IN LISTS _layers)
  if(_uses_${_folder})
    list(REMOVE_DUPLICATES _uses_${_folder})
  endif()
  list(JOIN _uses_${_folder} " " _list)
  message(STATUS "${_folder}: ${_list}")
endforeach()
if(_faults)
  message(FATAL_ERROR "Includes against the layers (${LAYERS}):\n${_faults}")
endif()
