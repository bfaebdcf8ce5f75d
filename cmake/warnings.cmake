# Every warning flag of our own code, in one place. With NK_WERROR (the default and sanitize
# presets, which CI runs) a warning fails the build.
option(NK_WERROR "Treat compiler warnings as errors" OFF)

add_library(nk_warnings INTERFACE)
target_compile_options(nk_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow
  -Wconversion -Wsign-conversion -Wold-style-cast -Wnon-virtual-dtor -Woverloaded-virtual
  # g++ flags float-to-double promotions, which would be accidental here; clang flags every
  # float-to-long-double widening as well, which is the numeric rule itself.
  $<$<CXX_COMPILER_ID:GNU>:-Wdouble-promotion>
  $<$<BOOL:${NK_WERROR}>:-Werror>)

# The floating-point semantics that the numeric rule depends on: each operation rounded as
# written (no contraction into fused multiply-adds) and no value-changing optimisations. The
# rule's own library (numeric/) passes them on, and the libraries that compute (synthesis,
# analysis, rf, parts) are NUMERIC: they and every target of the tree that builds on them (whose
# code inlines their headers) compile with it.
add_library(nk_fp_semantics INTERFACE)
target_compile_options(nk_fp_semantics INTERFACE -ffp-contract=off -fno-fast-math)

# Adds one library target of the tree: its sources listed explicitly, headers beside them, and the
# targets it builds on. The flags above are our own: they stay out of what an installed target
# passes on (cmake/install.cmake).
#   nk_library(name [NUMERIC] SOURCES a.cc b.cc DEPENDS other_target ...)
function(nk_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "NUMERIC" "" "SOURCES;DEPENDS")
  add_library(${name} STATIC ${arg_SOURCES})
  target_include_directories(${name} PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>)
  target_link_libraries(${name} PUBLIC ${arg_DEPENDS} PRIVATE $<BUILD_INTERFACE:nk_warnings>)
  if(arg_NUMERIC)
    target_link_libraries(${name} PUBLIC $<BUILD_INTERFACE:nk_fp_semantics>)
  endif()
  # Linked into the Python module (a shared object) as well, when it is built: position-
  # independent, calls within a library still inlined and bound locally.
  if(NK_PYTHON_MODULE)
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    target_compile_options(${name} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-fno-semantic-interposition>)
  endif()
endfunction()
