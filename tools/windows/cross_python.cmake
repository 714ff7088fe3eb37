# Python_add_library and Python::Module for the Windows cross-build: the build
# Python's headers with our Windows pyconfig.h, linked against an import library
# of python3XX.dll made from the symbols each module's objects use.
find_package(Python 3.12 EXACT REQUIRED COMPONENTS Interpreter)

execute_process(
  COMMAND "${Python_EXECUTABLE}" -c "import sysconfig; print(sysconfig.get_path('include'))"
  OUTPUT_VARIABLE vantorix_python_include OUTPUT_STRIP_TRAILING_WHITESPACE
  COMMAND_ERROR_IS_FATAL ANY)

# Python.h includes "pyconfig.h" by quotes, which looks beside Python.h first:
# the headers are copied without the build machine's pyconfig.h, and ours put
# in its place.
set(vantorix_windows_include "${CMAKE_BINARY_DIR}/python-include")
file(COPY "${vantorix_python_include}/" DESTINATION "${vantorix_windows_include}"
  PATTERN pyconfig.h EXCLUDE)
configure_file("${CMAKE_CURRENT_LIST_DIR}/pyconfig.h" "${vantorix_windows_include}/pyconfig.h"
  COPYONLY)

# FindPython's Python::Module: the headers, for the modules and for an object
# library of the code they share.
add_library(Python::Module INTERFACE IMPORTED)
set_target_properties(Python::Module PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${vantorix_windows_include}")

set(vantorix_python_dll "python${Python_VERSION_MAJOR}${Python_VERSION_MINOR}")
set(vantorix_import_lib_script "${CMAKE_CURRENT_LIST_DIR}/python_import_lib.py")
set(vantorix_pyd_suffix ".cp${Python_VERSION_MAJOR}${Python_VERSION_MINOR}-win_amd64.pyd")

# The signature of FindPython's, for the MODULE libraries this project makes.
function(Python_add_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "MODULE;WITH_SOABI" "" "")
  if(NOT arg_MODULE)
    message(FATAL_ERROR "Python_add_library(${name}): the Windows cross-build makes MODULE libraries only")
  endif()
  add_library(${name} MODULE ${arg_UNPARSED_ARGUMENTS})
  if(arg_WITH_SOABI)
    set(suffix "${vantorix_pyd_suffix}")
  else()
    set(suffix ".pyd")
  endif()
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX "${suffix}")
  target_link_libraries(${name} PRIVATE Python::Module)

  # Made just before the link, from this target's own objects and those of an
  # object library given among its sources.
  set(objects "$<TARGET_OBJECTS:${name}>")
  foreach(source IN LISTS arg_UNPARSED_ARGUMENTS)
    if(source MATCHES "^\\$<TARGET_OBJECTS:")
      list(APPEND objects "${source}")
    endif()
  endforeach()
  set(import_dir "${CMAKE_CURRENT_BINARY_DIR}/${name}.imports")
  add_custom_command(TARGET ${name} PRE_LINK
    COMMAND "${Python_EXECUTABLE}" "${vantorix_import_lib_script}"
      --nm "${CMAKE_NM}" --dlltool "${CMAKE_DLLTOOL}"
      --include-dir "${vantorix_windows_include}" --dll "${vantorix_python_dll}.dll"
      --out-dir "${import_dir}" ${objects}
    COMMAND_EXPAND_LISTS VERBATIM)
  # A flag, not a file: the library does not exist until the link step.
  target_link_libraries(${name} PRIVATE "-L${import_dir}" "-l${vantorix_python_dll}")
  # The C++ and GCC runtimes and winpthread (which the posix flavour's
  # libstdc++ needs) go into the module, so that it loads beside python312.dll
  # alone; system DLLs stay imported.
  target_link_options(${name} PRIVATE -static -static-libgcc -static-libstdc++)
endfunction()
