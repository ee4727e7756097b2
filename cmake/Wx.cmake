# Wraps the toolkit that find_package(wxWidgets) reports into one interface target per set of
# components, so that each library links only the parts it uses.
function(arc4_wx_target target)
  find_package(wxWidgets 3.2 REQUIRED COMPONENTS ${ARGN})
  # On Windows the toolkit's windows come with the flags that make a program a windowed one, which
  # has no console. Each program chooses that for itself (WIN32_EXECUTABLE): the tests stay console
  # programs, whose output CTest reads.
  set(libraries ${wxWidgets_LIBRARIES})
  list(FILTER libraries EXCLUDE REGEX "^(-mwindows|-Wl,--subsystem,windows)$")
  add_library(${target} INTERFACE)
  target_include_directories(${target} SYSTEM INTERFACE ${wxWidgets_INCLUDE_DIRS})
  target_compile_definitions(${target} INTERFACE ${wxWidgets_DEFINITIONS})
  target_compile_options(${target} INTERFACE ${wxWidgets_CXX_FLAGS})
  target_link_libraries(${target} INTERFACE ${libraries})
  # The Windows toolkit's wx-config names the image and XML libraries by -l alone, and for its base
  # library without their folders, which are those of the cross-built libraries.
  if(CMAKE_CROSSCOMPILING)
    list(TRANSFORM ARC4_WINDOWS_PREFIXES APPEND /lib OUTPUT_VARIABLE folders)
    target_link_directories(${target} INTERFACE ${folders})
  endif()
endfunction()
