# Release programs (and so the package) are built with the distribution's hardening: a stack
# protector, fortified C library calls, stack clash protection and control-flow protection. Each
# flag is used only where the compiler takes it for the target (-fcf-protection is x86 only).
# Debug builds leave them out: the sanitizers check more, and _FORTIFY_SOURCE needs optimising.

include(CheckCXXCompilerFlag)

if(CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
  # Clang only warns about a flag its target ignores (stack clash protection on macOS).
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    set(CMAKE_REQUIRED_FLAGS "-Werror=unused-command-line-argument")
  endif()
  foreach(flag -fstack-protector-strong -fstack-clash-protection -fcf-protection)
    string(MAKE_C_IDENTIFIER "TARNWICK_HAS${flag}" var)
    check_cxx_compiler_flag(${flag} ${var})
    if(${var})
      add_compile_options(${flag})
    endif()
  endforeach()
  unset(CMAKE_REQUIRED_FLAGS)
  # Replaces a level the toolchain may set already, so the compiler never sees two.
  add_compile_options(-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2)
endif()
