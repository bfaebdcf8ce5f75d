# The engine as an installed package, as another program sees it: the component "engine" of the
# build is installed into a fresh prefix; examples/ is configured against that prefix alone,
# built and run, and its figures are those of the built-in example; engine_package/ (a program
# that searches a task through nk204::search and checks the answer against a brute force of its
# own) is built and run the same way; every installed header is compiled on its own through
# nk204::engine and nk204::search.
# The package answers find_package with the project's version (VERSION).
#   cmake -D BUILD_DIR=... -D SOURCE_DIR=... -D WORK_DIR=... -D GENERATOR=... -D MAKE_PROGRAM=...
#         -D CXX_COMPILER=... -D BUILD_TYPE=... -D CXX_FLAGS=... -D LINKER_FLAGS=... -D VERSION=...
#         -P engine_package_test.cmake
cmake_minimum_required(VERSION 3.25)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${ARGN}\nfailed (${status}):\n${out}")
  endif()
  set(output "${out}" PARENT_SCOPE)
endfunction()

# Configures and builds the project in `source` against the installed package.
function(build_against_prefix source binary)
  run(${CMAKE_COMMAND} -S ${source} -B ${binary} -G ${GENERATOR} -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}
      -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DCMAKE_BUILD_TYPE=${BUILD_TYPE} "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}"
      "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}" -DCMAKE_PREFIX_PATH=${prefix}
      -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF -DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF)
  run(${CMAKE_COMMAND} --build ${binary})
endfunction()

if(NOT VERSION MATCHES "^[0-9]+\\.[0-9]+")
  message(FATAL_ERROR "the project has no version: '${VERSION}'")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix} --component engine)
if(EXISTS ${prefix}/bin)
  message(FATAL_ERROR "the engine component installed programs: ${prefix}/bin")
endif()

# The example, against the installed package only.
build_against_prefix(${SOURCE_DIR}/examples ${WORK_DIR}/example)
run(${WORK_DIR}/example/design_example)
message(STATUS "design_example:\n${output}")
# The built-in example with C1 free, as the program shows it: L2 .484E-01 and C1 .470 to three
# figures, KPD = RH/(RH + RL2) = 0.97050 to five; every other element 0.
function(expect name low high)
  if(NOT output MATCHES "\n${name} = ([^\n]*)\n")
    message(FATAL_ERROR "design_example does not show ${name}")
  endif()
  if(CMAKE_MATCH_1 LESS ${low} OR CMAKE_MATCH_1 GREATER ${high})
    message(FATAL_ERROR "design_example shows ${name} = ${CMAKE_MATCH_1}, not within [${low}, ${high}]")
  endif()
endfunction()
if(NOT output MATCHES "^order 2, variant 0\n")
  message(FATAL_ERROR "design_example did not take the second order")
endif()
expect(L2 0.04835 0.04845)
expect(C1 0.4695 0.4705)
expect(KPD 0.970495 0.970505)
foreach(name L1 L3 L4 L5 L6 C2 C3 C4 C5 C6)
  expect(${name} 0 0)
endforeach()
# L2 carries the load current: under VSWR 2 with 1 W into the load at most sqrt(P S / RH) =
# sqrt(20) A.
expect("I_L2 under VSWR 2" 4.4721 4.4722)

# The search through the installed package: search_consumer checks its own answer (exit 0).
build_against_prefix(${SOURCE_DIR}/tests/engine_package ${WORK_DIR}/search)
run(${WORK_DIR}/search/search_consumer)
message(STATUS "search_consumer:\n${output}")

# Every installed header compiles on its own, through the package's two entry targets.
file(GLOB_RECURSE headers RELATIVE ${prefix}/include/nk204 ${prefix}/include/nk204/*.h)
list(LENGTH headers count)
if(count LESS 10)
  message(FATAL_ERROR "only ${count} headers installed: ${headers}")
endif()
set(sources "")
foreach(header ${headers})
  string(MAKE_C_IDENTIFIER ${header} name)
  file(WRITE ${WORK_DIR}/headers/${name}.cc "#include \"${header}\"\n")
  list(APPEND sources ${name}.cc)
endforeach()
file(WRITE ${WORK_DIR}/headers/CMakeLists.txt "cmake_minimum_required(VERSION 3.25)
project(nk204_headers LANGUAGES CXX)
find_package(nk204 ${VERSION} REQUIRED)
add_library(every_header OBJECT ${sources})
target_link_libraries(every_header PRIVATE nk204::engine nk204::search)
")
build_against_prefix(${WORK_DIR}/headers ${WORK_DIR}/headers/build)

file(REMOVE_RECURSE ${WORK_DIR})
