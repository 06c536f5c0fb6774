# nesk_add_test(<name> SOURCES <files...> LIBS <libs...> [QT] [HELPERS <filter>])
# One GoogleTest program per group of related cases; each case is a CTest test.
# QT marks tests that need the Qt windows (run offscreen, left out of the
# sanitizer build). HELPERS names (as a gtest filter) the cases that only the
# program's own tests start, in a process of their own: they are not CTest
# tests.
function(nesk_add_test name)
  cmake_parse_arguments(T "QT" "HELPERS" "SOURCES;LIBS" ${ARGN})
  if(T_QT AND NOT NESK_WITH_QT)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/common/include)
  target_compile_definitions(${name} PRIVATE NESK_TEST_DATA="${NESK_TEST_DATA}"
                                             NESK_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  set(props ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  set(filter)
  if(T_HELPERS)
    set(filter TEST_FILTER "-${T_HELPERS}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 ${filter}
                       PROPERTIES ${props})
endfunction()

# nesk_core_library(<name> <dir> LIBS <libs...>)
# A subsystem core: every .cpp under <dir> except forms/ (the Qt windows), with
# its public headers under <dir>/include.
function(nesk_core_library name)
  cmake_parse_arguments(L "" "" "LIBS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER srcs EXCLUDE REGEX "/forms/")
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_link_libraries(${name} PUBLIC ${L_LIBS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_link_libraries(${name} INTERFACE ${L_LIBS})
  endif()
endfunction()

# nesk_add_subfolders()
# Every sub-folder of the current source folder that has a CMakeLists.txt
# joins the build.
macro(nesk_add_subfolders)
  file(GLOB nesk_subfolders LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(nesk_subfolder ${nesk_subfolders})
    if(IS_DIRECTORY ${nesk_subfolder} AND EXISTS ${nesk_subfolder}/CMakeLists.txt)
      add_subdirectory(${nesk_subfolder})
    endif()
  endforeach()
endmacro()
