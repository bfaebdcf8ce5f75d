# Every compiler flag of our own code, in one place.
add_library(nk_warnings INTERFACE)
target_compile_options(nk_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow
  # g++ flags float-to-double promotions, which would be accidental here; clang flags every
  # float-to-long-double widening as well, which is the numeric rule itself.
  $<$<CXX_COMPILER_ID:GNU>:-Wdouble-promotion>
  # The numeric rule depends on each operation being rounded as written.
  -ffp-contract=off -fno-fast-math)

# Adds one subsystem library from the sources of its folder (tests and main excluded).
function(nk_subsystem_library name)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cc)
  list(FILTER sources EXCLUDE REGEX "(_test|main)\\.cc$")
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARGN} PRIVATE nk_warnings)
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARGN})
  endif()
endfunction()
