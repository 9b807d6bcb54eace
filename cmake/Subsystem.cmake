# vestarel_moc_follows_headers(TARGET FILES...): a file added to a folder joins its target at the
# next configure, but the Ninja rule of the target's moc step reruns only when a file it has
# already seen changes; without this a new Q_OBJECT class links without its meta-object code until
# the build's autogen folder is removed. So the list of the target's files is kept beside it, and
# when the list changes the moc step's stamp is removed, which makes Ninja run that step again.
function(vestarel_moc_follows_headers target)
  set(_list ${CMAKE_CURRENT_BINARY_DIR}/${target}_files.txt)
  string(REPLACE ";" "\n" _content "${ARGN}")
  set(_old "")
  if(EXISTS ${_list})
    file(READ ${_list} _old)
  endif()
  if(NOT _old STREQUAL _content)
    file(WRITE ${_list} "${_content}")
    file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
  endif()
endfunction()

# vestarel_library(NAME DIR LIBS...): one static library from the .cpp files of a folder
# (not its subfolders). New files of a subsystem are picked up without editing this list.
function(vestarel_library name dir)
  file(GLOB _srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
  file(GLOB _qrc CONFIGURE_DEPENDS ${dir}/*.qrc)
  add_library(${name} STATIC ${_srcs} ${_qrc})
  vestarel_moc_follows_headers(${name} ${_srcs})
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
  vestarel_moc_follows_headers(${name} ${_srcs})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE testsupport ${ARGN})
  # The test main sets the environment (offscreen platform, program and source folders).
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
endfunction()
