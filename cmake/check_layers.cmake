# Checks that no folder of a layered tree includes a folder above it.
#   cmake -DROOT=<folder> [-DPREFIX=<include prefix, e.g. lintor; none: the top level>]
#         -DLAYERS=<layers from the lowest up, comma-separated>
#         [-DFIXTURES=<folders, comma-separated>] [-DOUTSIDE=<folders, comma-separated>]
#         [-DAPART=<folders, comma-separated> -DAPART_FROM=<folders, comma-separated>]
#         -P check_layers.cmake
# Every file's "PREFIX/<folder>/..." includes are ranked by LAYERS; a folder
# may include itself and the layers before it. A layer of several folders
# names them with spaces ("lintor firmware tools"): they are peers, and none
# includes another. A folder missing from LAYERS is refused too, so a new
# folder must be given its place. The tests (files below a folder "tests")
# follow their folder's rank and may include the FIXTURES folders as well,
# which nothing else below them does. The folders of OUTSIDE and build trees
# (folders that hold a CMakeCache.txt) are not looked at. No file below an
# APART folder (a path from ROOT) includes an APART_FROM folder. The summary
# lists, per folder, the other folders its code and its tests include.
cmake_minimum_required(VERSION 3.25)
get_filename_component(ROOT "${ROOT}" ABSOLUTE)
string(REPLACE "," ";" _layers "${LAYERS}")
string(REPLACE "," ";" _fixtures "${FIXTURES}")
string(REPLACE "," ";" _outside "${OUTSIDE}")
string(REPLACE "," ";" _apart "${APART}")
string(REPLACE "," ";" _apart_from "${APART_FROM}")
if("${PREFIX}" STREQUAL "")
  set(_lead "")
else()
  set(_lead "${PREFIX}/")
endif()

# Each folder's rank: the place of its layer.
set(_folders "")
set(_rank 0)
foreach(_layer IN LISTS _layers)
  string(REPLACE " " ";" _peers "${_layer}")
  foreach(_folder IN LISTS _peers)
    set(_rank_${_folder} ${_rank})
    list(APPEND _folders ${_folder})
  endforeach()
  math(EXPR _rank "${_rank} + 1")
endforeach()

# The folders to look at: everything below ROOT but OUTSIDE, build trees and
# hidden folders.
file(GLOB _tops LIST_DIRECTORIES true RELATIVE "${ROOT}" "${ROOT}/*")
set(_files "")
foreach(_top IN LISTS _tops)
  if(NOT IS_DIRECTORY "${ROOT}/${_top}" OR _top IN_LIST _outside OR _top MATCHES "^\\."
     OR EXISTS "${ROOT}/${_top}/CMakeCache.txt")
    continue()
  endif()
  file(GLOB_RECURSE _found RELATIVE "${ROOT}" "${ROOT}/${_top}/*.h" "${ROOT}/${_top}/*.cpp")
  list(APPEND _files ${_found})
endforeach()
list(SORT _files)

set(_faults "")
foreach(_file IN LISTS _files)
  string(REGEX MATCH "^[^/]+" _folder "${_file}")
  if(NOT DEFINED _rank_${_folder})
    string(APPEND _faults "  ${_file}: folder ${_folder} has no place in the layers\n")
    continue()
  endif()
  set(_rank ${_rank_${_folder}})
  if(_file MATCHES "/tests/")
    set(_part "${_folder}_tests")
  else()
    set(_part "${_folder}")
  endif()
  set(_kept_from "")
  foreach(_path IN LISTS _apart)
    if(_file MATCHES "^${_path}/")
      set(_kept_from "${_apart_from}")
      set(_kept_by "${_path}")
    endif()
  endforeach()
  file(STRINGS "${ROOT}/${_file}" _includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"${_lead}[^/\"]+/")
  foreach(_include IN LISTS _includes)
    string(REGEX REPLACE "^[^\"]*\"${_lead}([^/\"]+)/.*$" "\\1" _used "${_include}")
    if(_used STREQUAL _folder)
      continue()
    endif()
    if(_used IN_LIST _kept_from)
      string(APPEND _faults "  ${_file} includes ${_lead}${_used}/, which ${_kept_by} never uses\n")
    elseif(_part STREQUAL "${_folder}_tests" AND _used IN_LIST _fixtures)
      list(APPEND _uses_${_part} "${_used}")
    elseif(NOT DEFINED _rank_${_used} OR _rank_${_used} GREATER_EQUAL _rank)
      if(DEFINED _rank_${_used} AND _rank_${_used} EQUAL _rank)
        set(_why "a peer of ${_folder}")
      elseif(_used IN_LIST _fixtures)
        set(_why "for tests only")
      else()
        set(_why "not below ${_folder}")
      endif()
      string(APPEND _faults "  ${_file} includes ${_lead}${_used}/, which is ${_why}\n")
    else()
      list(APPEND _uses_${_part} "${_used}")
    endif()
  endforeach()
endforeach()

# The summary names the folders in the order of the layers.
foreach(_folder IN LISTS _folders)
  foreach(_part ${_folder} ${_folder}_tests)
    set(_list_${_part} "")
    foreach(_used IN LISTS _folders)
      if(_used IN_LIST _uses_${_part})
        string(APPEND _list_${_part} " ${_used}")
      endif()
    endforeach()
  endforeach()
  message(STATUS "${_folder}:${_list_${_folder}}")
  if(NOT _list_${_folder}_tests STREQUAL "")
    message(STATUS "${_folder}, its tests:${_list_${_folder}_tests}")
  endif()
endforeach()
if(_apart)
  list(JOIN _apart " " _list)
  list(JOIN _apart_from " " _from)
  message(STATUS "${_list}: nothing of ${_from}")
endif()
if(_faults)
  message(FATAL_ERROR "Includes against the layers (${LAYERS}):\n${_faults}")
endif()
