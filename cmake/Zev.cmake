# Build helpers shared by every folder.
#
# zev_module(NAME [SHARED|STATIC] [DIR dir] [DEPS libs...] [PUBLIC_DEPS libs...])
#   A library of all sources under DIR (default: the current folder).
#   Headers are included as "folder/header.h" from the root. Sub-folders
#   with a CMakeLists.txt of their own are left out. The kind, when
#   not given, is ZEV_MODULE_KIND of the folder (platform/ sets SHARED), else
#   STATIC.
function(zev_module name)
  cmake_parse_arguments(M "SHARED;STATIC" "DIR" "DEPS;PUBLIC_DEPS" ${ARGN})
  if(NOT M_DIR)
    set(M_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  if(NOT M_SHARED AND NOT M_STATIC AND ZEV_MODULE_KIND STREQUAL "SHARED")
    set(M_SHARED ON)
  endif()
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${M_DIR}/*.cpp ${M_DIR}/*.c)
  # A sub-folder with a CMakeLists.txt of its own builds something else (a
  # program beside its library).
  file(GLOB_RECURSE nested CONFIGURE_DEPENDS ${M_DIR}/*/CMakeLists.txt)
  foreach(list ${nested})
    get_filename_component(sub ${list} DIRECTORY)
    list(FILTER srcs EXCLUDE REGEX "^${sub}/")
  endforeach()
  if(M_SHARED)
    add_library(${name} SHARED ${srcs})
  else()
    add_library(${name} STATIC ${srcs})
  endif()
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${M_DEPS} PUBLIC ${M_PUBLIC_DEPS})
endfunction()

# zev_test(NAME [OWN_MAIN|GUI_MAIN] [DIR dir] [LIBS libs...] [LABELS labels...])
#   One GoogleTest executable of every *.cpp under DIR (default: current
#   folder, sub-folders with a CMakeLists.txt of their own excepted); each
#   TEST becomes a CTest test. Label GUI tests "gui", and the pure-logic
#   programs "logic" (scripts/test --sanitize --logic). OWN_MAIN
#   when a source defines main(); GUI_MAIN for the shared main of GUI tests
#   (tests/support/gui_main.h: one application object, offscreen, 96 dpi).
function(zev_test name)
  cmake_parse_arguments(T "OWN_MAIN;GUI_MAIN" "DIR" "LIBS;LABELS" ${ARGN})
  if(NOT T_DIR)
    set(T_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${T_DIR}/*.cpp)
  # A sub-folder with a CMakeLists.txt of its own is another test program.
  file(GLOB_RECURSE nested CONFIGURE_DEPENDS ${T_DIR}/*/CMakeLists.txt)
  foreach(list ${nested})
    get_filename_component(sub ${list} DIRECTORY)
    list(FILTER srcs EXCLUDE REGEX "^${sub}/")
  endforeach()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${T_LIBS} zev_test_support GTest::gtest GTest::gmock Threads::Threads)
  if(T_GUI_MAIN)
    target_link_libraries(${name} PRIVATE zev_test_gui_main)
  elseif(NOT T_OWN_MAIN)
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  set(props)
  if(T_LABELS)
    set(props LABELS "${T_LABELS}")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ${props} ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    DISCOVERY_TIMEOUT 30)
endfunction()

# Subsystem folders are added once they hold a CMakeLists.txt.
macro(zev_add_subsystems)
  foreach(dir calendar shell rt secdb app chart analysis studies systest secmaint filters
              Client Net newsctl realtime ticker taskbar portfolio download update dataserver)
    if(EXISTS ${PROJECT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endmacro()
