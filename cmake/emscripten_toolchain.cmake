# The toolchain of the "web" preset: the emscripten toolchain file that
# EMSCRIPTEN_TOOLCHAIN names, from the environment or the cache
# (cmake --preset web -DEMSCRIPTEN_TOOLCHAIN=.../Emscripten.cmake), or
# Debian's package's when neither does.
if(DEFINED ENV{EMSCRIPTEN_TOOLCHAIN} AND NOT DEFINED EMSCRIPTEN_TOOLCHAIN)
  set(EMSCRIPTEN_TOOLCHAIN $ENV{EMSCRIPTEN_TOOLCHAIN})
endif()
if(NOT EMSCRIPTEN_TOOLCHAIN)
  set(EMSCRIPTEN_TOOLCHAIN /usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)
endif()
set(EMSCRIPTEN_TOOLCHAIN ${EMSCRIPTEN_TOOLCHAIN} CACHE FILEPATH "The emscripten toolchain file the web build uses")
if(NOT EXISTS ${EMSCRIPTEN_TOOLCHAIN})
  message(FATAL_ERROR "No emscripten toolchain at ${EMSCRIPTEN_TOOLCHAIN}: install Debian's emscripten, "
                      "or name its Emscripten.cmake in EMSCRIPTEN_TOOLCHAIN")
endif()
# The checks CMake compiles in projects of their own see the same one.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES EMSCRIPTEN_TOOLCHAIN)
include(${EMSCRIPTEN_TOOLCHAIN})
