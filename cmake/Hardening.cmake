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
  set(flags -fstack-protector-strong -fstack-clash-protection -fcf-protection)
  # Windows probes each new stack page itself (___chkstk_ms); mingw-w64's GCC 12 fails on the
  # unwind data of stack clash protection.
  if(MINGW)
    list(REMOVE_ITEM flags -fstack-clash-protection)
  endif()
  foreach(flag ${flags})
    string(MAKE_C_IDENTIFIER "TARNWICK_HAS${flag}" var)
    check_cxx_compiler_flag(${flag} ${var})
    if(${var})
      add_compile_options(${flag})
    endif()
  endforeach()
  unset(CMAKE_REQUIRED_FLAGS)
  # mingw-w64's stack protector and fortified calls live in libssp, which GCC links in only when
  # the link line has the flag too.
  if(MINGW AND TARNWICK_HAS_fstack_protector_strong)
    add_link_options(-fstack-protector-strong)
  endif()
  # Replaces a level the toolchain may set already, so the compiler never sees two.
  add_compile_options(-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2)
endif()
