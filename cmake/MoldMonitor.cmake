# Library helpers. Every folder builds from the sources it holds (globbed, so a new
# file needs no CMake edit), and a core library may never reach QtWidgets.

# Everything the executable links; folders append to it.
add_library(mm_all INTERFACE)

# mm_core_library(<name> [DEPENDS libs...] [SOURCES files...] [EXCLUDE files...])
# Logic without a screen (Qt Core/Gui/Sql/SerialPort/Network, OpenCV), from the
# folder's top-level sources. Never QtWidgets.
function(mm_core_library name)
  cmake_parse_arguments(ARG "" "" "DEPENDS;SOURCES;EXCLUDE" ${ARGN})
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    foreach(ex ${ARG_EXCLUDE})
      list(REMOVE_ITEM ARG_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/${ex})
    endforeach()
  endif()
  add_library(${name} STATIC ${ARG_SOURCES})
  mm_moc_follows_sources(${name} "${ARG_SOURCES}")
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
  set_property(TARGET ${name} PROPERTY MM_CORE TRUE)
  target_link_libraries(mm_all INTERFACE ${name})
  mm_check_core(${name})
endfunction()

# mm_widget_library(<name> [DEPENDS libs...] [SOURCES files...])
# Widgets live in the folder's ui/ sub-folder, so the split is visible in the tree.
function(mm_widget_library name)
  cmake_parse_arguments(ARG "" "" "DEPENDS;SOURCES;EXCLUDE" ${ARGN})
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/ui/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/ui/*.h)
  endif()
  add_library(${name} STATIC ${ARG_SOURCES})
  mm_moc_follows_sources(${name} "${ARG_SOURCES}")
  target_link_libraries(${name} PUBLIC Qt5::Widgets ${ARG_DEPENDS})
  target_link_libraries(mm_all INTERFACE ${name})
endfunction()

# moc must rescan a library when its globbed file list changes; on its own it only
# reruns when a CMakeLists.txt does, so a new Q_OBJECT file would link without its
# meta-object code. A changed list removes moc's stamp, which makes it run again.
function(mm_moc_follows_sources name sources)
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_sources.txt)
  set(previous "")
  if(EXISTS ${list_file})
    file(READ ${list_file} previous)
  endif()
  if(NOT previous STREQUAL "${sources}")
    file(WRITE ${list_file} "${sources}")
    file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/timestamp)
  endif()
endfunction()

# A core library that links QtWidgets, directly or through a dependency, is a build error.
function(mm_check_core name)
  set(seen "")
  set(queue ${name})
  while(queue)
    list(POP_FRONT queue current)
    if(current IN_LIST seen OR NOT TARGET ${current})
      continue()
    endif()
    list(APPEND seen ${current})
    if(current STREQUAL "Qt5::Widgets")
      message(FATAL_ERROR "core library '${name}' must not link QtWidgets")
    endif()
    get_target_property(deps ${current} INTERFACE_LINK_LIBRARIES)
    if(deps)
      list(APPEND queue ${deps})
    endif()
  endwhile()
endfunction()

# mm_test(<name> SOURCES... DEPENDS... [LABEL unit|system] [TIMEOUT s])
# One GoogleTest executable run as one ctest entry: starting a sanitized Qt process
# per test case would cost more than the cases themselves. The test main still
# gives every case its own fresh temporary working directory.
function(mm_test name)
  cmake_parse_arguments(ARG "" "LABEL;TIMEOUT" "SOURCES;DEPENDS" ${ARGN})
  if(NOT ARG_LABEL)
    set(ARG_LABEL unit)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 600)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} mm_testsupport GTest::gtest GTest::gmock)
  if(MM_SANITIZE)
    # The test files themselves (GoogleTest macros, fixtures) are most of the
    # sanitized build's compile time and gain nothing from -O2; the code they
    # test keeps it.
    target_compile_options(${name} PRIVATE -O1)
  endif()
  add_test(NAME ${name} COMMAND ${name} --gtest_color=no)
  set_tests_properties(${name} PROPERTIES
    LABELS ${ARG_LABEL} TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;MM_BINARY_DIR=${CMAKE_BINARY_DIR};MM_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
endfunction()
