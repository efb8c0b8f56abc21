# tolmix_test(NAME name SOURCES ... LIBS ... [GUI])
# Builds one GoogleTest executable and registers its cases with CTest.
# Every test program links the test-support library (platform/testing).
# Tests marked GUI get the offscreen Qt platform and the label "gui";
# the others get the label "nodisplay".
function(tolmix_test)
  if(NOT TOLMIX_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "GUI" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} tolmix_testsupport GTest::gtest GTest::gtest_main GTest::gmock)
  if(T_GUI)
    set(label gui)
    set(env "QT_QPA_PLATFORM=offscreen")
  else()
    set(label nodisplay)
    set(env "LC_ALL=C.UTF-8")
  endif()
  # gtest_discover_tests cannot pass a list of variables through: one each.
  gtest_discover_tests(${T_NAME}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES LABELS ${label} ENVIRONMENT "${env}"
    DISCOVERY_TIMEOUT 60)
endfunction()

# tolmix_add_subfolders(): adds every sub-folder of the current source folder
# that has a CMakeLists.txt, in name order.
function(tolmix_add_subfolders)
  file(GLOB dirs LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT dirs)
  foreach(d ${dirs})
    if(IS_DIRECTORY ${d} AND EXISTS ${d}/CMakeLists.txt)
      add_subdirectory(${d})
    endif()
  endforeach()
endfunction()
