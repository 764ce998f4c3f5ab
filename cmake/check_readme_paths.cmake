# Checks that every path a README names in backticks exists in the source tree.
#   cmake -DROOT=<checkout> -DREADMES=<README paths from ROOT, comma-separated>
#         [-DOTHERS=<names that look like paths but name none in the tree, comma-separated>]
#         -P check_readme_paths.cmake
# A path is a backticked name with a "/" followed by more of it (a lone
# "tests/" names a kind of folder, not one place); "a.h/.cpp" names both
# files (a bare file name is not looked at). Names of build trees ("build...") and of the user's or the system's
# folders ("~", "$", "/") are not looked at. A path may be from the top of
# the checkout, from the README's own folder, or one of the program folder
# as shipped from data/ ("dat/Default.dat").
cmake_minimum_required(VERSION 3.25)
get_filename_component(ROOT "${ROOT}" ABSOLUTE)
string(REPLACE "," ";" _readmes "${READMES}")
string(REPLACE "," ";" _others "${OTHERS}")

set(_missing "")
foreach(_readme IN LISTS _readmes)
  file(READ "${ROOT}/${_readme}" _text)
  get_filename_component(_here "${ROOT}/${_readme}" DIRECTORY)
  string(REGEX MATCHALL "`[A-Za-z0-9_.+/-]+`" _spans "${_text}")
  list(REMOVE_DUPLICATES _spans)
  foreach(_span IN LISTS _spans)
    string(REGEX REPLACE "^`(.*)`$" "\\1" _name "${_span}")
    if(NOT _name MATCHES "/[^/]" OR _name MATCHES "^(build|/)" OR _name IN_LIST _others)
      continue()
    endif()
    if(_name MATCHES "^(.*)(\\.[a-z]+)/(\\.[a-z]+)$")
      set(_paths "${CMAKE_MATCH_1}${CMAKE_MATCH_2}" "${CMAKE_MATCH_1}${CMAKE_MATCH_3}")
    else()
      set(_paths "${_name}")
    endif()
    foreach(_path IN LISTS _paths)
      if(NOT _path MATCHES "/")
        continue()  # a bare file name, named within its folder's text
      endif()
      if(NOT EXISTS "${ROOT}/${_path}" AND NOT EXISTS "${_here}/${_path}" AND NOT EXISTS "${ROOT}/data/${_path}")
        list(APPEND _missing "${_readme}: ${_path}")
      endif()
    endforeach()
  endforeach()
endforeach()

if(_missing)
  list(JOIN _missing "\n  " _list)
  message(FATAL_ERROR "Paths named in READMEs that do not exist:\n  ${_list}")
endif()
message(STATUS "Every path named in ${READMES} exists.")
