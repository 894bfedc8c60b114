# Third-party libraries, all from Debian packages (scripts/install-deps); the cross builds find
# them in their sysroot (scripts/build-macos-libs, scripts/build-windows-libs).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(nlohmann_json 3.11 REQUIRED)
find_package(fmt REQUIRED)
find_package(CURL REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(GIF REQUIRED)
find_package(ZLIB REQUIRED)
# CUPS queue state over IPP (libcups2-dev has no pkg-config file; CMake finds it). Windows
# prints through its own spooler.
if(NOT WIN32)
  find_package(Cups REQUIRED)
endif()
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
# Ticket previews: text through fontconfig + FreeType, symbols through libqrencode and zint
# (Debian's zint ships no pkg-config file).
find_package(Freetype REQUIRED)
if(WIN32)
  # The static FreeType of the Windows build reads its gzip module through the same zlib.
  set_property(TARGET Freetype::Freetype APPEND PROPERTY INTERFACE_LINK_LIBRARIES ZLIB::ZLIB)
endif()
if(NOT APPLE AND NOT WIN32)
  find_package(Fontconfig REQUIRED)  # macOS and Windows previews use fixed system font paths
endif()
# GB18030 text: iconv is part of the C library on Linux and a library of its own on macOS;
# Windows converts with its own code page 54936.
if(NOT WIN32)
  find_package(Iconv REQUIRED)
endif()
pkg_check_modules(QRENCODE REQUIRED IMPORTED_TARGET libqrencode)
find_library(ZINT_LIBRARY zint REQUIRED)
find_path(ZINT_INCLUDE_DIR zint.h REQUIRED)
if(NOT TARGET Zint::Zint)
  add_library(Zint::Zint UNKNOWN IMPORTED)
  set_target_properties(Zint::Zint PROPERTIES IMPORTED_LOCATION "${ZINT_LIBRARY}"
                        INTERFACE_INCLUDE_DIRECTORIES "${ZINT_INCLUDE_DIR}")
endif()

# Windows' own libraries (ws2_32, bcrypt, winspool, ...) come with mingw-w64: each module names
# those it calls in its link line.

if(TARNWICK_TESTS)
  find_package(GTest REQUIRED)
endif()
if(TARNWICK_BENCH)
  find_package(benchmark REQUIRED)
endif()
