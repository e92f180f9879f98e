# CMake toolchain for Windows x64 with Debian's mingw-w64:
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/windows-x64.cmake -DKIVERA_WINDOWS_PREFIX=/abs/deps/prefix ...
# KIVERA_WINDOWS_PREFIX (cache variable, or the environment variable of that name) is where
# scripts/build-windows-deps.sh installed the libraries; default build-windows/deps/prefix.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KIVERA_MINGW_TRIPLET x86_64-w64-mingw32)
# The posix thread model: the win32 one has no std::thread / std::mutex.
set(CMAKE_C_COMPILER ${KIVERA_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KIVERA_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${KIVERA_MINGW_TRIPLET}-windres)

if(NOT KIVERA_WINDOWS_PREFIX)
  if(DEFINED ENV{KIVERA_WINDOWS_PREFIX} AND NOT "$ENV{KIVERA_WINDOWS_PREFIX}" STREQUAL "")
    set(KIVERA_WINDOWS_PREFIX "$ENV{KIVERA_WINDOWS_PREFIX}")
  else()
    get_filename_component(KIVERA_WINDOWS_PREFIX
      "${CMAKE_CURRENT_LIST_DIR}/../build-windows/deps/prefix" ABSOLUTE)
  endif()
endif()
set(KIVERA_WINDOWS_PREFIX "${KIVERA_WINDOWS_PREFIX}" CACHE PATH
    "Prefix holding the Windows builds of the third-party libraries")
# try_compile projects re-read this file; they need the same prefix.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KIVERA_WINDOWS_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${KIVERA_MINGW_TRIPLET} "${KIVERA_WINDOWS_PREFIX}")
# Programs (pkg-config, nasm, the demo's own generators) run on the host.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static linking throughout: FindZLIB would pick Debian's import library libz.dll.a.
if(NOT DEFINED ZLIB_LIBRARY AND EXISTS /usr/${KIVERA_MINGW_TRIPLET}/lib/libz.a)
  set(ZLIB_LIBRARY /usr/${KIVERA_MINGW_TRIPLET}/lib/libz.a CACHE FILEPATH "zlib, static")
endif()

# Only the Windows .pc files, never the host's Linux ones.
set(ENV{PKG_CONFIG_LIBDIR}
    "${KIVERA_WINDOWS_PREFIX}/lib/pkgconfig:/usr/${KIVERA_MINGW_TRIPLET}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
