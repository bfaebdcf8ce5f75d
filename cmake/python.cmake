# The Python module nk204 is built when a Python with its development files, pybind11 and numpy
# are found (Debian: python3-dev or libpython3-dev, pybind11-dev, python3-numpy). The Python is
# Debian's /usr/bin/python3 unless Python_EXECUTABLE says otherwise: another python3 may come
# first on PATH. NK_PYTHON_MODULE says whether it is built. Under the sanitizers (the sanitize and
# fuzz presets) it is not: a sanitized module cannot be loaded into a Python that is not, and its
# tests are skipped there.
option(NK_BUILD_PYTHON "Build the Python module nk204 when pybind11 and numpy are found" ON)
set(NK_PYTHON_MODULE OFF)
if(CMAKE_CXX_FLAGS MATCHES "-fsanitize=")
  message(STATUS "Python module nk204: not built under the sanitizers")
elseif(NK_BUILD_PYTHON AND NOT EMSCRIPTEN)
  if(NOT DEFINED Python_EXECUTABLE AND EXISTS /usr/bin/python3)
    set(Python_EXECUTABLE /usr/bin/python3)
  endif()
  find_package(Python 3.8 COMPONENTS Interpreter Development.Module QUIET)
  if(Python_FOUND)
    find_package(pybind11 2.6 CONFIG QUIET)
    execute_process(COMMAND ${Python_EXECUTABLE} -c "import numpy" RESULT_VARIABLE numpy_status
      OUTPUT_QUIET ERROR_QUIET)
  endif()
  if(Python_FOUND AND pybind11_FOUND AND numpy_status EQUAL 0)
    set(NK_PYTHON_MODULE ON)
    message(STATUS "Python module nk204: built for ${Python_EXECUTABLE} (pybind11 ${pybind11_VERSION})")
  else()
    message(STATUS "Python module nk204: not built (needs Python's development files, pybind11 and numpy)")
  endif()
endif()
