# Runs inside `cmake --install` (and cpack's install), after the files that
# do not depend on the prefix. Set by install.cmake: BRV_STAGE, BRV_PACKAGING,
# BRV_APPDIR, BRV_APP_ID.

set(BRV_APPDIR_ABS "${CMAKE_INSTALL_PREFIX}/${BRV_APPDIR}")

# The launcher names the program's folder as its working folder, so it is
# written for the prefix of this install.
set(_dir "${BRV_STAGE}/prefix-files")
file(MAKE_DIRECTORY "${_dir}")
configure_file("${BRV_PACKAGING}/brivanta.desktop.in" "${_dir}/${BRV_APP_ID}.desktop" @ONLY)
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/share/applications" TYPE FILE
     FILES "${_dir}/${BRV_APP_ID}.desktop")

# Manual and changelog, compressed without names or times so that the
# package is the same from build to build.
foreach(_name brivanta.1 changelog)
  execute_process(COMMAND gzip -9nc "${BRV_STAGE}/${_name}"
                  OUTPUT_FILE "${_dir}/${_name}.gz" RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "gzip could not compress ${BRV_STAGE}/${_name}")
  endif()
endforeach()
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/share/man/man1" TYPE FILE FILES "${_dir}/brivanta.1.gz")
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/share/doc/brivanta" TYPE FILE FILES "${_dir}/changelog.gz")

# The capture privilege, on the capture helper alone: the window's program
# loads a toolkit that loads what users choose, so it never holds one. A
# package cannot carry it (its postinst gives it), so the package's staging
# install skips this; anywhere else it is given when we are root and said in
# one line when it cannot be.
set(_program "$ENV{DESTDIR}${BRV_APPDIR_ABS}/brivanta-capture")
if("$ENV{DESTDIR}" MATCHES "/_CPack_Packages/")
  # The package's postinst gives it. This is the last install rule, so naming
  # a component now only renames the manifest that follows: the package's
  # staging install leaves install_manifest.txt of a real install alone.
  set(CMAKE_INSTALL_COMPONENT "deb-staging")
else()
  find_program(BRV_SETCAP setcap PATHS /usr/sbin /sbin NO_CACHE)
  execute_process(COMMAND id -u OUTPUT_VARIABLE _uid OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(_how "acceleration will capture nothing until, as root: setcap cap_net_raw+ep ${BRV_APPDIR_ABS}/brivanta-capture")
  if(NOT _uid STREQUAL "0")
    message(NOTICE "-- Capture privilege not given (not root); ${_how}")
  elseif(NOT BRV_SETCAP)
    message(NOTICE "-- Capture privilege not given (no setcap; install libcap2-bin); ${_how}")
  else()
    execute_process(COMMAND "${BRV_SETCAP}" cap_net_raw+ep "${_program}"
                    RESULT_VARIABLE _rc ERROR_VARIABLE _err ERROR_STRIP_TRAILING_WHITESPACE)
    if(_rc EQUAL 0)
      message(STATUS "Capture privilege: cap_net_raw+ep on ${_program}")
    else()
      string(REPLACE "\n" " " _err "${_err}")
      message(NOTICE "-- Capture privilege not given (setcap failed: ${_err}); ${_how}")
    endif()
  endif()
endif()
