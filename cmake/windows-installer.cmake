# The installer, built with the program when makensis is there:
# build-windows/Brivanta-<version>-setup.exe.
find_program(BRV_MAKENSIS makensis)
if(BRV_MAKENSIS)
  set(_setup ${CMAKE_BINARY_DIR}/Brivanta-${PROJECT_VERSION}-setup.exe)
  set(_script ${CMAKE_SOURCE_DIR}/packaging/windows/brivanta.nsi)
  add_custom_command(OUTPUT ${_setup}
    COMMAND ${BRV_MAKENSIS} -V2 -DSOURCE_DIR=${CMAKE_BINARY_DIR} -DOUTFILE=${_setup}
            -DVERSION=${PROJECT_VERSION} ${_script}
    DEPENDS Brivanta ${_script} ${CMAKE_SOURCE_DIR}/res/Skin.skf
    COMMENT "Packing the installer")
  add_custom_target(installer ALL DEPENDS ${_setup})
else()
  message(STATUS "makensis not found: no installer")
endif()
