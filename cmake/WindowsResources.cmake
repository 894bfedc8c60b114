# The Windows program's resources (packaging/windows/tarnwick-agent.rc.in): the icon, drawn at
# build time by tarnwick-icon-export, the version information and the application manifest.
# windres compiles them (CMake's RC language, which MinGW enables) into tarnwick-agent.exe.
# Included where the tarnwick-agent target is made.
if(NOT WIN32)
  return()
endif()
# In a cross build CMake starts the icon tool through the emulator (Wine).
if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
  message(FATAL_ERROR "Drawing the Windows icon runs tarnwick-icon-export at build time: a cross "
                      "build needs CMAKE_CROSSCOMPILING_EMULATOR (Wine) set by its toolchain file")
endif()

set(TARNWICK_WINDOWS_RESOURCE_DIR ${PROJECT_BINARY_DIR}/packaging/windows)
set(TARNWICK_ICO ${TARNWICK_WINDOWS_RESOURCE_DIR}/tarnwick-agent.ico)
set(TARNWICK_MANIFEST ${TARNWICK_WINDOWS_RESOURCE_DIR}/tarnwick-agent.manifest)
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/tarnwick-agent.manifest.in
               ${TARNWICK_MANIFEST} @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/tarnwick-agent.rc.in
               ${TARNWICK_WINDOWS_RESOURCE_DIR}/tarnwick-agent.rc @ONLY)

# A file name without a folder: a Windows program reads a Linux path only by Wine's mapping.
add_custom_command(
  OUTPUT ${TARNWICK_ICO}
  COMMAND tarnwick-icon-export --ico tarnwick-agent.ico
  WORKING_DIRECTORY ${TARNWICK_WINDOWS_RESOURCE_DIR}
  DEPENDS tarnwick-icon-export
  COMMENT "Drawing the Windows icon"
  VERBATIM)
# windres reports no dependencies, so the files it reads are named here.
set_source_files_properties(${TARNWICK_WINDOWS_RESOURCE_DIR}/tarnwick-agent.rc
                            PROPERTIES OBJECT_DEPENDS "${TARNWICK_ICO};${TARNWICK_MANIFEST}")
target_sources(tarnwick-agent PRIVATE ${TARNWICK_WINDOWS_RESOURCE_DIR}/tarnwick-agent.rc
                                      ${TARNWICK_ICO})
