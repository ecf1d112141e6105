# Cross build for 64-bit Windows with MinGW-w64. The posix-thread variants are
# used because they provide std::thread and std::mutex, which the tray icon's
# animation thread and GoogleTest need.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VEILON_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VEILON_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VEILON_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${VEILON_MINGW_PREFIX}-windres)

# Libraries and headers come from the MinGW sysroot only; programs (generators,
# scripts) from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${VEILON_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Windows 7 API level: everything the program calls exists there. Given as
# initial flags so that every target, try_compile and resource script sees it.
set(VEILON_WIN_API_DEFINES "-D_WIN32_WINNT=0x0601 -DWINVER=0x0601")
set(CMAKE_C_FLAGS_INIT "${VEILON_WIN_API_DEFINES}")
set(CMAKE_CXX_FLAGS_INIT "${VEILON_WIN_API_DEFINES}")
set(CMAKE_RC_FLAGS_INIT "${VEILON_WIN_API_DEFINES}")

# CTest (and add_custom_command on a target) runs the Windows executables under Wine.
get_filename_component(CMAKE_CROSSCOMPILING_EMULATOR
    "${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run" ABSOLUTE)
