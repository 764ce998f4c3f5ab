# The old build of libdevlink.so (old_dlls/): the same sources and libraries
# as the new one with the old profile, bound to the old libx75port.so beside it.
if(TARGET devlink_library_link_old)
  get_target_property(_devlink_sources devlink SOURCES)
  get_target_property(_devlink_libraries devlink LINK_LIBRARIES)
  list(TRANSFORM _devlink_libraries REPLACE "^devlink_library_link$" "devlink_library_link_old")
  add_library(devlink_old SHARED ${_devlink_sources})
  target_link_libraries(devlink_old PRIVATE ${_devlink_libraries})
  target_compile_definitions(devlink_old PRIVATE LINTOR_OLD_BUILD=1)
  set_target_properties(devlink_old PROPERTIES
    OUTPUT_NAME devlink
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LIBRARY_OUTPUT_DIRECTORY ${LINTOR_PROGRAM_DIR}/old_dlls
    BUILD_WITH_INSTALL_RPATH ON
    INSTALL_RPATH "$ORIGIN")
  target_link_options(devlink_old PRIVATE -Wl,--exclude-libs,ALL -Wl,--enable-new-dtags)
endif()
