# Cross build for x86-64 Windows 10 or later with Debian's mingw-w64 (GCC 12, POSIX threads).
# Programs run here under Wine: ctest starts each through the wrapper written into the build
# folder, which keeps the tree's own Wine prefix.
#
# TARNWICK_WINDOWS_SYSROOT: the folder scripts/build-windows-libs prints, holding the libraries
#   built for Windows (static) and the header-only ones.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_VERSION 10.0)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triple}-g++-posix)
set(CMAKE_RC_COMPILER ${triple}-windres)
set(CMAKE_AR ${triple}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${triple}-gcc-ranlib-posix CACHE FILEPATH "")

if(NOT TARNWICK_WINDOWS_SYSROOT AND DEFINED ENV{TARNWICK_WINDOWS_SYSROOT})
  set(TARNWICK_WINDOWS_SYSROOT $ENV{TARNWICK_WINDOWS_SYSROOT})
endif()
# try_compile projects see only what is listed here.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TARNWICK_WINDOWS_SYSROOT)

# The Windows 10 API, and one .exe that needs only Windows' own DLLs: the GCC runtime, the C++
# library and winpthread are linked in.
set(CMAKE_C_FLAGS_INIT -D_WIN32_WINNT=0x0A00)
set(CMAKE_CXX_FLAGS_INIT -D_WIN32_WINNT=0x0A00)
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

# Test programs are listed when ctest runs them, not after each link: a link stays a link, and
# Wine starts only for the tests that run.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)

# Nothing of the build machine's /usr is searched: only the cross sysroot (the compiler finds
# the Windows headers and import libraries of mingw-w64 by itself).
set(CMAKE_FIND_ROOT_PATH ${TARNWICK_WINDOWS_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Static libraries only: an import library (.dll.a) would make the program need a DLL.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
set(ENV{PKG_CONFIG_LIBDIR} ${TARNWICK_WINDOWS_SYSROOT}/lib/pkgconfig:${TARNWICK_WINDOWS_SYSROOT}/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# The Wine wrapper: the prefix is made once, on first use, by whichever run comes first. A
# try_compile project runs nothing, so it gets none.
get_property(in_try_compile GLOBAL PROPERTY IN_TRY_COMPILE)
if(NOT in_try_compile)
  set(wine_run ${CMAKE_BINARY_DIR}/wine-run)
  file(CONFIGURE OUTPUT ${wine_run}.new @ONLY CONTENT [=[#!/bin/sh
# Runs a Windows program of this build folder under Wine, in the folder's own Wine prefix.
WINEPREFIX=@CMAKE_BINARY_DIR@/wine
WINEDEBUG=-all
# No Mono or Gecko: nothing here needs them, and without them wineboot asks nobody.
WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPREFIX WINEDEBUG WINEDLLOVERRIDES
# Wine's null display driver: windows (the tray's hidden one) exist without an X server, and
# none is shown on one.
if [ ! -f "$WINEPREFIX/.ready-headless" ]; then
  mkdir -p "$WINEPREFIX"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/.ready-headless" ]; then
      wineboot -i >"$WINEPREFIX.log" 2>&1 &&
        wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >>"$WINEPREFIX.log" 2>&1 &&
        touch "$WINEPREFIX/.ready-headless"
    fi
  ) 9>"$WINEPREFIX.lock"
  [ -f "$WINEPREFIX/.ready-headless" ] || { cat "$WINEPREFIX.log" >&2; exit 1; }
fi
# The program's output goes through a file: a Wine session's own processes (services, the
# desktop), started by whichever program comes first, inherit its descriptors and would hold a
# pipe to the caller (ctest) open until the session ends.
out=$(mktemp "${TMPDIR:-/tmp}/wine-run.XXXXXX") || exit 1
wine "$@" >"$out" 2>&1 </dev/null
status=$?
# About one start in a few thousand, with many programs starting at once, Wine ends with status
# 1 before the program prints a line (GoogleTest's main always prints first): the program never
# ran, so it is started once more, and the first start's failure is said on stderr.
if [ "$status" -ne 0 ] && [ ! -s "$out" ]; then
  echo "wine-run: Wine ended with status $status before $1 printed anything; starting it again" >&2
  wine "$@" >"$out" 2>&1 </dev/null
  status=$?
fi
cat "$out"
rm -f "$out"
[ "$status" -eq 0 ] || echo "wine-run: $1 ended with status $status" >&2
exit "$status"
]=])
  file(COPY_FILE ${wine_run}.new ${wine_run} ONLY_IF_DIFFERENT)
  file(REMOVE ${wine_run}.new)
  file(CHMOD ${wine_run} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
       GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${wine_run})
endif()
