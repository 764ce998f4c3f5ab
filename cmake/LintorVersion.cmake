# Hands the suite's one version, project()'s VERSION in the top-level
# CMakeLists.txt (major.minor.revision), to the code: the interface library
# lintor_version gives its users the generated header lintor_version.h.
foreach(_part MAJOR MINOR PATCH)
  if(NOT PROJECT_VERSION_${_part} MATCHES "^[0-9]+$")
    message(FATAL_ERROR "project() needs a VERSION of major.minor.revision, not '${PROJECT_VERSION}'")
  endif()
endforeach()
# As plain numbers: the minor is written with two digits ("04"), which C++
# would read as octal.
math(EXPR LINTOR_VERSION_MAJOR "${PROJECT_VERSION_MAJOR}")
math(EXPR LINTOR_VERSION_MINOR "${PROJECT_VERSION_MINOR}")
math(EXPR LINTOR_VERSION_REVISION "${PROJECT_VERSION_PATCH}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/lintor_version.h.in ${PROJECT_BINARY_DIR}/generated/lintor_version.h @ONLY)
add_library(lintor_version INTERFACE)
target_include_directories(lintor_version INTERFACE ${PROJECT_BINARY_DIR}/generated)
