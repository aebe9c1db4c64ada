# The Windows program: the same layers as on Linux, over the Win32 backends
# in src/platform/win32 (OS services and the UI), built with mingw-w64 into
# one static Brivanta.exe. Included from the top-level CMakeLists.txt.
enable_language(RC)
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00 WINVER=0x0A00)

# Generic platform services plus the Win32 OS backends; the Linux and Qt
# backends are not built here.
brv_glob(PLATFORM_SRC src/platform/*.cpp src/platform/win32/*.cpp)
list(FILTER PLATFORM_SRC EXCLUDE REGEX ".*/win32/win32_ui[^/]*\\.cpp$")
add_library(brv_platform STATIC ${PLATFORM_SRC})
target_include_directories(brv_platform PUBLIC src ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(brv_platform PUBLIC Threads::Threads
  ws2_32 wininet ole32 oleaut32 uuid shell32 advapi32 user32)

# The real UI backend (every win32_ui*.cpp), the twin of the Qt one.
brv_glob(WIN32_UI_SRC src/platform/win32/win32_ui*.cpp)
add_library(brv_win32ui STATIC ${WIN32_UI_SRC})
target_link_libraries(brv_win32ui PUBLIC brv_platform comctl32 gdi32 user32 shell32 uxtheme)

brv_glob(HEADLESS_SRC src/platform/headless/*.cpp)
add_library(brv_headless STATIC ${HEADLESS_SRC})
target_link_libraries(brv_headless PUBLIC brv_platform)

brv_glob(RES_SRC res/*.cpp)
add_library(brv_res STATIC ${RES_SRC})
target_link_libraries(brv_res PUBLIC brv_platform)

brv_glob(SETTINGS_SRC src/settings/*.cpp)
add_library(brv_settings STATIC ${SETTINGS_SRC})
target_link_libraries(brv_settings PUBLIC brv_platform)

brv_glob(CONTROLS_SRC src/controls/*.cpp)
add_library(brv_controls STATIC ${CONTROLS_SRC})
target_link_libraries(brv_controls PUBLIC brv_platform brv_res)

brv_glob(APP_SRC src/app/*.cpp src/monitor/*.cpp src/acceleration/*.cpp src/shell/*.cpp)
list(FILTER APP_SRC EXCLUDE REGEX ".*/app/main\\.cpp$")
add_library(brv_app STATIC ${APP_SRC})
target_link_libraries(brv_app PUBLIC brv_controls brv_settings brv_res brv_platform)

# A GUI program (no console window), with the icon, version and manifest.
add_executable(Brivanta WIN32 src/app/windows/main.cpp res/windows/brivanta.rc)
target_link_libraries(Brivanta PRIVATE brv_app brv_win32ui)
target_link_options(Brivanta PRIVATE -municode)
set_target_properties(Brivanta PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
# A test build of the same program that looks the IP Helper up under a name
# no system has.
add_executable(Brivanta-no-iphlpapi WIN32 EXCLUDE_FROM_ALL src/app/windows/main.cpp res/windows/brivanta.rc)
target_compile_definitions(Brivanta-no-iphlpapi PRIVATE BRV_IPHELPER_LIBRARY=L"Iphlpapi-missing.dll")
target_link_libraries(Brivanta-no-iphlpapi PRIVATE brv_app brv_win32ui)
target_link_options(Brivanta-no-iphlpapi PRIVATE -municode)
set_target_properties(Brivanta-no-iphlpapi PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
if(BRV_BUILD_TESTS)
  add_dependencies(Brivanta Brivanta-no-iphlpapi)
endif()
add_custom_command(TARGET Brivanta POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_SOURCE_DIR}/res/Skin.skf ${CMAKE_BINARY_DIR}/Skin.skf)

if(BRV_BUILD_TESTS)
  enable_testing()
  # GoogleTest from Debian's source package, built with the cross compiler.
  set(BRV_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources to build for Windows")
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${BRV_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  add_subdirectory(tests)
endif()

include(cmake/windows-installer.cmake)
