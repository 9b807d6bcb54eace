# vestarel_library(NAME DIR LIBS...): one static library from the .cpp files of a folder
# (not its subfolders). New files of a subsystem are picked up without editing this list.
function(vestarel_library name dir)
  file(GLOB _srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
  file(GLOB _qrc CONFIGURE_DEPENDS ${dir}/*.qrc)
  add_library(${name} STATIC ${_srcs} ${_qrc})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARGN})
endfunction()

# vestarel_tests(NAME DIR LIBS...): one GoogleTest program from the test files of a folder.
function(vestarel_tests name dir)
  file(GLOB _srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
  if(NOT _srcs)
    return()
  endif()
  add_executable(${name} ${_srcs})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE testsupport ${ARGN})
  # The test main sets the environment (offscreen platform, program and source folders).
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
endfunction()
