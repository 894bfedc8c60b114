# Installing the agent like an application (cmake --install, with CMAKE_INSTALL_PREFIX and DESTDIR)
# and the Debian package built from the same rules (CPack). The launcher, manual page, user unit,
# copyright and changelog live in packaging/; the icon files are drawn at build time.

# A cross build makes programs for another system: the icon tool cannot run here, and that
# system's package is made by its own script (packaging/build-macos-app).
if(CMAKE_CROSSCOMPILING)
  return()
endif()

include(GNUInstallDirs)

set(TARNWICK_APP_ID app.brellum.tarnwick-agent)
set(TARNWICK_PACKAGE_NAME tarnwick-agent)
set(TARNWICK_ICON_SIZES 16 24 32 48 64 128 256 512)
set(TARNWICK_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(TARNWICK_STAGED_DIR ${PROJECT_BINARY_DIR}/packaging)
# Spelled out: CMAKE_INSTALL_LIBDIR is lib/<triplet> on Debian, and user units live in lib/.
set(TARNWICK_SYSTEMD_USER_DIR lib/systemd/user)
set(TARNWICK_PACKAGE_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/${TARNWICK_PACKAGE_NAME})

find_program(TARNWICK_GZIP gzip REQUIRED)

# --- Files made at build time -----------------------------------------------------------------

set(staged_files)
foreach(size ${TARNWICK_ICON_SIZES})
  set(icon ${TARNWICK_STAGED_DIR}/icons/${size}x${size}/${TARNWICK_APP_ID}.png)
  add_custom_command(
    OUTPUT ${icon}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${TARNWICK_STAGED_DIR}/icons/${size}x${size}
    COMMAND tarnwick-icon-export ${size} ${icon}
    DEPENDS tarnwick-icon-export
    COMMENT "Drawing the ${size}x${size} icon"
    VERBATIM)
  list(APPEND staged_files ${icon})
endforeach()

# Man pages and changelogs are installed compressed; -n keeps name and time out of the header so
# the bytes depend on the text alone.
configure_file(${TARNWICK_PACKAGING_DIR}/tarnwick-agent.1.in ${TARNWICK_STAGED_DIR}/tarnwick-agent.1
               @ONLY)
foreach(pair "tarnwick-agent.1|${TARNWICK_STAGED_DIR}/tarnwick-agent.1"
             "changelog|${TARNWICK_PACKAGING_DIR}/changelog")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 name)
  list(GET pair 1 source)
  set(output ${TARNWICK_STAGED_DIR}/gz/${name}.gz)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${TARNWICK_STAGED_DIR}/gz/${name}
    COMMAND ${TARNWICK_GZIP} -9nf ${TARNWICK_STAGED_DIR}/gz/${name}
    DEPENDS ${source}
    VERBATIM)
  list(APPEND staged_files ${output})
endforeach()

add_custom_target(tarnwick-package-files ALL DEPENDS ${staged_files})

# --- Install rules ----------------------------------------------------------------------------

# Full RELRO for the installed program: every symbol is bound at start, then the table is made
# read-only.
if(NOT APPLE)
  target_link_options(tarnwick-agent PRIVATE LINKER:-z,relro LINKER:-z,now)
endif()
install(TARGETS tarnwick-agent RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${TARNWICK_PACKAGING_DIR}/${TARNWICK_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
foreach(size ${TARNWICK_ICON_SIZES})
  install(FILES ${TARNWICK_STAGED_DIR}/icons/${size}x${size}/${TARNWICK_APP_ID}.png
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${TARNWICK_STAGED_DIR}/gz/tarnwick-agent.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${TARNWICK_PACKAGING_DIR}/copyright
              ${TARNWICK_STAGED_DIR}/gz/changelog.gz
        DESTINATION ${TARNWICK_PACKAGE_DOC_DIR})
if(EXISTS ${TARNWICK_PACKAGING_DIR}/lintian-overrides)
  install(FILES ${TARNWICK_PACKAGING_DIR}/lintian-overrides
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
          RENAME ${TARNWICK_PACKAGE_NAME})
endif()

# The unit names the program by its absolute path, which is only known when installing
# (--prefix may differ from the configured prefix), so it is written then.
install(CODE "
  set(TARNWICK_BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  configure_file(\"${TARNWICK_PACKAGING_DIR}/tarnwick-agent.service.in\"
                 \"${TARNWICK_STAGED_DIR}/unit/tarnwick-agent.service\" @ONLY)
")
install(FILES ${TARNWICK_STAGED_DIR}/unit/tarnwick-agent.service
        DESTINATION ${TARNWICK_SYSTEMD_USER_DIR})

# --- Debian package ---------------------------------------------------------------------------

execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE TARNWICK_DEB_ARCH
                OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${TARNWICK_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Brellum)
set(CPACK_PACKAGE_CONTACT "Brellum <support@brellum.app>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "print a web store's orders on local printers")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "The Tarnwick Local Print Agent pairs with a WooCommerce store's Tarnwick
plugin, polls the store for print jobs and prints each one on a network
receipt printer, a CUPS queue (raw bytes, or a PDF it lays out itself) or a
preview sink, acknowledging every job.

It is configured and watched through a small web page that it serves on the
loopback interface and opens in a browser app window, in English and
Simplified Chinese. On machines without a desktop it runs as a systemd user
service.")
# Installing into a staging root under the final prefix (not a prefix inside the staging root)
# keeps that prefix in the generated unit.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                                                GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${TARNWICK_DEB_ARCH})
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "cups-client, fonts-liberation2")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "chromium | xdg-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# xz has no time stamp in its header; one thread gives one block layout.
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_THREADS 1)
set(CPACK_OUTPUT_FILE_PREFIX ${PROJECT_BINARY_DIR})
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package-staging)
include(CPack)
