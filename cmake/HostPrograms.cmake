# The programs that the build runs (the generators of the carried image and of the window's
# pictures) run on the build machine. A cross build takes them from the native tree of this
# project that ARC4_HOST_BUILD names (scripts/build.sh --windows builds them there): CMake would
# run its own cross-built ones under the emulator.
if(CMAKE_CROSSCOMPILING)
  set(ARC4_HOST_BUILD "" CACHE PATH "A native build tree of this project that holds the build's generators")
endif()

# Sets `out` to what a custom command runs for the build's program `target` of the folder
# `folder`: the target itself in a native build, its file in the native tree in a cross build.
function(arc4_host_program out target folder)
  if(CMAKE_CROSSCOMPILING)
    set(program ${ARC4_HOST_BUILD}/${folder}/${target})
    if(NOT EXISTS ${program})
      message(FATAL_ERROR "ARC4_HOST_BUILD names no native build tree with ${folder}/${target}")
    endif()
    set(${out} ${program} PARENT_SCOPE)
  else()
    set(${out} ${target} PARENT_SCOPE)
  endif()
endfunction()
