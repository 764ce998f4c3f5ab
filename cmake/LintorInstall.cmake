# `cmake --install <build> --prefix <folder>` makes <folder> the program
# folder, laid out as the build's own program/ folder: the programs, the two
# library pairs (new_dlls/, old_dlls/) and the data (dat/, webpages/,
# Images/, sounds/). The programs write into their folder, so install it where
# its user may write (for example --prefix ~/Lintor).
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
  set(CMAKE_INSTALL_PREFIX /opt/lintor CACHE PATH "The program folder" FORCE)
endif()

foreach(_program Lintor Firmware launcher portsetup restart pair-check)
  if(TARGET ${_program})
    install(TARGETS ${_program} RUNTIME DESTINATION .)
  endif()
endforeach()

# Each pair keeps its RUNPATH $ORIGIN: libdevlink.so finds the libx75port.so beside it.
install(TARGETS devlink x75port LIBRARY DESTINATION new_dlls)
if(TARGET devlink_old AND TARGET x75port_old)
  install(TARGETS devlink_old x75port_old LIBRARY DESTINATION old_dlls)
endif()

install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/dat ${PROJECT_SOURCE_DIR}/data/webpages
                  ${PROJECT_SOURCE_DIR}/data/Images ${PROJECT_SOURCE_DIR}/data/sounds
        DESTINATION .)
