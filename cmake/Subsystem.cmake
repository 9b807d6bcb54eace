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

# vestarel_resources(OUT QRC...): the C++ files rcc makes of the resource files QRC, into OUT, to
# be compiled into a library. They are made by Qt's own command rather than by AUTORCC, so that
# their paths are known when the build is configured: they are generated files, which keep their
# warnings as warnings (vestarel_warnings_as_errors).
function(vestarel_resources out)
  set(_files "")
  if(ARGN)
    qt_add_resources(_files ${ARGN})
    set_source_files_properties(${_files} PROPERTIES SKIP_AUTOGEN ON)
  endif()
  set(${out} ${_files} PARENT_SCOPE)
endfunction()

# vestarel_library(NAME DIR LIBS...): one static library from the .cpp files of a folder
# (not its subfolders). New files of a subsystem are picked up without editing this list.
function(vestarel_library name dir)
  file(GLOB _srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
  file(GLOB _qrc CONFIGURE_DEPENDS ${dir}/*.qrc)
  vestarel_resources(_rcc ${_qrc})
  add_library(${name} STATIC ${_srcs} ${_rcc})
  vestarel_moc_follows_headers(${name} ${_srcs})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARGN})
  # A library on core takes core's precompiled headers, one with widgets those of the widgets; the
  # tests' own libraries, built with other flags, take none.
  file(RELATIVE_PATH _rel ${CMAKE_SOURCE_DIR} ${dir})
  if(_rel MATCHES "^(tests|bench)(/|$)")
    return()
  endif()
  set(_kind "")
  foreach(_lib ${ARGN})
    if(TARGET ${_lib})
      get_target_property(_theirs ${_lib} VESTAREL_PCH_KIND)
    else()
      set(_theirs "")
    endif()
    if(_lib STREQUAL "Qt6::Widgets" OR _theirs STREQUAL "widgets")
      set(_kind widgets)
    elseif(_theirs STREQUAL "core" AND NOT _kind)
      set(_kind core)
    endif()
  endforeach()
  if(_kind)
    set_target_properties(${name} PROPERTIES VESTAREL_PCH_KIND ${_kind})
    vestarel_precompile(${name} ${_kind})
  endif()
endfunction()

# vestarel_model_library(NAME DIR LIBS...): code without widgets (queries, writers, file formats,
# rules) as a library of its own, which a program without windows can link: a subsystem's
# (<subsystem>/model/) or a shared design's (tablewindow/model/). The configuration stops when one
# of its files includes, by any form of include, a header of core/widgets, of a shared design or
# of a subsystem's windows, or when it is to link a library with widgets; Qt Widgets' own headers
# are not even on its include path. A subsystem's model may include a shared design's model and
# another subsystem's; a shared design's model stands below every subsystem and includes or links
# none of theirs.
function(vestarel_model_library name dir)
  file(RELATIVE_PATH _own ${CMAKE_SOURCE_DIR} ${dir})
  set(_shared FALSE)
  if(_own MATCHES "^(print|tablewindow|activity)/")
    set(_shared TRUE)
  endif()
  set(_subsystems "admin|inventory|items|borrowers|circulation|reports")
  set(_errors "")
  foreach(_lib ${ARGN})
    if(_lib MATCHES "^(Qt6::(Widgets|PrintSupport|Charts)|vcorewidgets|vprint|vtablewindow|vactivity)$")
      string(APPEND _errors "  ${name} is to link ${_lib}, a library with widgets\n")
    elseif(_shared AND _lib MATCHES "^v(${_subsystems})model$")
      string(APPEND _errors "  ${name} is to link ${_lib}, a subsystem's model above it\n")
    endif()
  endforeach()
  file(GLOB _files ${dir}/*.h ${dir}/*.cpp)
  foreach(f ${_files})
    file(RELATIVE_PATH _rel ${CMAKE_SOURCE_DIR} ${f})
    vestarel_include_paths(${f} _paths)
    foreach(_path ${_paths})
      if(_path MATCHES "^(core/widgets|websearch|transfer|monitor)/"
         OR (_path MATCHES "^(print|tablewindow|activity|${_subsystems})/" AND NOT _path MATCHES "^[a-z]+/model/")
         OR _path MATCHES "^Qt(Widgets|PrintSupport|Charts)/")
        string(APPEND _errors "  ${_rel} includes ${_path}, which has widgets\n")
      elseif(_shared AND _path MATCHES "^(${_subsystems})/")
        string(APPEND _errors "  ${_rel} includes ${_path}, a subsystem's model above it\n")
      endif()
    endforeach()
  endforeach()
  if(_errors)
    message(FATAL_ERROR "a model library holds no widgets and stands on the layers below it:\n${_errors}")
  endif()
  vestarel_library(${name} ${dir} ${ARGN})
endfunction()

# vestarel_tests(NAME DIR [EACH] LIBS...): one GoogleTest program from the test files of a folder.
#
# CTest runs a program's tests in shards, about a dozen tests to a process (GoogleTest's sharding
# variables; the test main gives each shard a run of neighbouring tests, so that a suite's tests
# share what their fixtures make once a process): every process of a test loads Qt and the Firebird
# engine again, and on a virtual machine that start-up contends across cores far more than the
# tests' work does (the suite took three times as long with one process per test). A shard is named
# "<program>/<i>"; its output names each test that failed. EACH, or -DVESTAREL_TESTS_EACH=ON for
# every program, makes each test a CTest test of its own, named by its GoogleTest name (for
# `ctest -R 'Suite.Test'`).
option(VESTAREL_TESTS_EACH "Every GoogleTest test a CTest test of its own (not shards)" OFF)
set(VESTAREL_TESTS_PER_SHARD 12 CACHE STRING "About how many tests CTest runs in one process")
function(vestarel_tests name dir)
  cmake_parse_arguments(_t "EACH" "" "" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
  if(NOT _srcs)
    return()
  endif()
  add_executable(${name} ${_srcs})
  vestarel_moc_follows_headers(${name} ${_srcs})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE testmain ${_t_UNPARSED_ARGUMENTS})
  vestarel_precompile(${name} tests)
  # The test main sets the environment (offscreen platform, program and source folders).
  if(_t_EACH OR VESTAREL_TESTS_EACH)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
    return()
  endif()
  # The shards are counted from the tests written (a parameterised test counts once).
  set(_count 0)
  foreach(_src ${_srcs})
    file(STRINGS ${_src} _tests REGEX "^(TEST|TEST_F|TEST_P|TYPED_TEST)\\(")
    list(LENGTH _tests _n)
    math(EXPR _count "${_count} + ${_n}")
  endforeach()
  math(EXPR _shards "(${_count} + ${VESTAREL_TESTS_PER_SHARD} - 1) / ${VESTAREL_TESTS_PER_SHARD}")
  if(_shards LESS 1)
    set(_shards 1)
  endif()
  math(EXPR _last "${_shards} - 1")
  foreach(_i RANGE ${_last})
    math(EXPR _number "${_i} + 1")
    add_test(NAME ${name}/${_number} COMMAND ${name})
    # Each shard leaves its tests' times in build/test-results (tools/slowest-tests reads them).
    set_tests_properties(${name}/${_number} PROPERTIES ENVIRONMENT
                         "GTEST_TOTAL_SHARDS=${_shards};GTEST_SHARD_INDEX=${_i};GTEST_OUTPUT=json:${CMAKE_BINARY_DIR}/test-results/${name}-${_number}.json")
  endforeach()
endfunction()

# vestarel_window_registration(TARGET DIRS...): TARGET links the library of windows of each folder
# in DIRS (a path below the source folder; its library is "v" + the folder's last name) that exists
# and has a registerwindows.h, and gets a generated RegisterSubsystemWindows() (declared in
# admin/subsystemwindows.h) that calls each one's Register<Name>Windows(). A subsystem joins the
# program by existing; the window libraries never learn of one another or of admin/.
function(vestarel_window_registration target)
  set(_includes "")
  set(_calls "")
  foreach(dir ${ARGN})
    get_filename_component(_name ${dir} NAME)
    if(TARGET v${_name} AND EXISTS ${CMAKE_SOURCE_DIR}/${dir}/registerwindows.h)
      string(SUBSTRING ${_name} 0 1 _first)
      string(TOUPPER ${_first} _first)
      string(SUBSTRING ${_name} 1 -1 _rest)
      target_link_libraries(${target} PRIVATE v${_name})
      string(APPEND _includes "#include \"${dir}/registerwindows.h\"\n")
      string(APPEND _calls "    Register${_first}${_rest}Windows();\n")
    endif()
  endforeach()
  set(_file ${CMAKE_BINARY_DIR}/generated/${target}_windows.cpp)
  file(CONFIGURE OUTPUT ${_file} CONTENT
"// Generated by the build: the libraries of windows linked into ${target}.
#include \"admin/subsystemwindows.h\"
${_includes}
void RegisterSubsystemWindows()
{
${_calls}}
")
  target_sources(${target} PRIVATE ${_file})
endfunction()

# vestarel_check_window_layers(TARGET DIRS...): stops the configuration when TARGET links a library
# of windows among DIRS (one with a registerwindows.h): admin/ and the shared designs reach windows
# of other subsystems only through the registry.
function(vestarel_check_window_layers target)
  get_target_property(_links ${target} LINK_LIBRARIES)
  foreach(dir ${ARGN})
    get_filename_component(_name ${dir} NAME)
    if(EXISTS ${CMAKE_SOURCE_DIR}/${dir}/registerwindows.h AND "v${_name}" IN_LIST _links)
      message(FATAL_ERROR "${target} links the library of windows v${_name}; open its windows through the registry")
    endif()
  endforeach()
endfunction()

# vestarel_include_paths(FILE OUT): the headers FILE includes, as paths below the source folder
# where they lie there, whatever the form of the include: "core/db/x.h", <core/db/x.h> and
# "../db/x.h" all name core/db/x.h. A header that is not the project's (<QString>) stays as written.
function(vestarel_include_paths file out)
  file(STRINGS ${file} _lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">]+[\">]")
  get_filename_component(_dir ${file} DIRECTORY)
  set(_paths "")
  foreach(line ${_lines})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]+)[\">].*" "\\1" _path "${line}")
    # Relative to the including file first, as the compiler looks for a quoted include.
    get_filename_component(_beside ${_path} ABSOLUTE BASE_DIR ${_dir})
    get_filename_component(_fromtop ${_path} ABSOLUTE BASE_DIR ${CMAKE_SOURCE_DIR})
    if(EXISTS ${_beside} AND NOT _path MATCHES "^[a-z]+/")
      file(RELATIVE_PATH _path ${CMAKE_SOURCE_DIR} ${_beside})
    elseif(EXISTS ${_fromtop})
      file(RELATIVE_PATH _path ${CMAKE_SOURCE_DIR} ${_fromtop})
    endif()
    list(APPEND _paths ${_path})
  endforeach()
  set(${out} ${_paths} PARENT_SCOPE)
endfunction()

# vestarel_check_core_layers(COREDIR LAYERS...): stops the configuration when a file of a core
# layer includes a header of a layer listed after its own, a file left at core/'s top level, or a
# subsystem's header, by any form of include. LAYERS go from the bottom up.
function(vestarel_check_core_layers coredir)
  set(_layers ${ARGN})
  set(_errors "")
  foreach(layer ${_layers})
    list(FIND _layers ${layer} _own)
    file(GLOB _files ${coredir}/${layer}/*.h ${coredir}/${layer}/*.cpp)
    foreach(f ${_files})
      file(RELATIVE_PATH _rel ${CMAKE_SOURCE_DIR} ${f})
      vestarel_include_paths(${f} _paths)
      foreach(_path ${_paths})
        if(_path MATCHES "^core/([a-z0-9_]+)/")
          list(FIND _layers ${CMAKE_MATCH_1} _theirs)
          if(_theirs GREATER _own)
            string(APPEND _errors "  ${_rel} (layer ${layer}) includes ${_path} of the higher layer ${CMAKE_MATCH_1}\n")
          elseif(_theirs LESS 0)
            string(APPEND _errors "  ${_rel} includes ${_path}, which is in no layer\n")
          endif()
        elseif(_path MATCHES "^core/")
          string(APPEND _errors "  ${_rel} includes ${_path}: core's headers live in its layer folders\n")
        elseif(_path MATCHES "^(admin|print|tablewindow|activity|inventory|items|borrowers|circulation|reports|websearch|transfer|monitor|tests|bench)/")
          string(APPEND _errors "  ${_rel} includes ${_path}: core includes no subsystem\n")
        endif()
      endforeach()
    endforeach()
  endforeach()
  if(_errors)
    message(FATAL_ERROR "core's layers are broken:\n${_errors}")
  endif()
endfunction()

# vestarel_compiled_targets(DIR OUT): the targets that compile sources (libraries and programs)
# made in DIR and the folders below it, into the variable OUT.
function(vestarel_compiled_targets dir out)
  set(_found)
  get_property(_targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${_targets})
    get_target_property(_type ${target} TYPE)
    if(_type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      list(APPEND _found ${target})
    endif()
  endforeach()
  get_property(_subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${_subdirs})
    vestarel_compiled_targets(${sub} _below)
    list(APPEND _found ${_below})
  endforeach()
  set(${out} ${_found} PARENT_SCOPE)
endfunction()

# vestarel_warnings_as_errors(DIR): in every target made in DIR and the folders below it, a
# warning in one of the project's own source files stops the build. The option is the target's, not
# each file's: a file with options of its own is compiled alone, outside the unity build's batches.
# Files the build generates (moc output, the window registration) keep their warnings as warnings,
# as do third-party headers (seen as system headers): a newer Qt or compiler must not break the
# build over code that is not ours. Walking the targets at the end of the configuration also covers
# programs, tests and benches made with a plain add_executable.
function(vestarel_warnings_as_errors dir)
  vestarel_compiled_targets(${dir} _targets)
  foreach(target ${_targets})
    target_compile_options(${target} PRIVATE -Werror)
    get_target_property(_srcs ${target} SOURCES)
    get_target_property(_srcdir ${target} SOURCE_DIR)
    set(_generated "")
    foreach(src ${_srcs})
      if(NOT src MATCHES "\\.(cpp|cc|cxx)$" OR src MATCHES "^\\$<")
        continue()
      endif()
      get_filename_component(_abs ${src} ABSOLUTE BASE_DIR ${_srcdir})
      # The build folder may lie inside the source folder: what it holds is generated.
      cmake_path(IS_PREFIX CMAKE_BINARY_DIR ${_abs} NORMALIZE _built)
      cmake_path(IS_PREFIX CMAKE_SOURCE_DIR ${_abs} NORMALIZE _ours)
      if(_built OR NOT _ours)
        list(APPEND _generated ${_abs})
      endif()
    endforeach()
    # The moc output of a target is compiled in one file that CMake adds when it writes the build;
    # a property set on its path beforehand is the one that file gets.
    get_target_property(_automoc ${target} AUTOMOC)
    if(_automoc)
      get_target_property(_autogen ${target} AUTOGEN_BUILD_DIR)
      if(NOT _autogen)
        get_target_property(_bindir ${target} BINARY_DIR)
        set(_autogen ${_bindir}/${target}_autogen)
      endif()
      list(APPEND _generated ${_autogen}/mocs_compilation.cpp)
    endif()
    foreach(_file ${_generated})
      set_property(SOURCE ${_file} TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_OPTIONS -Wno-error)
    endforeach()
  endforeach()
endfunction()

# vestarel_harden(DIR): every program and library made in DIR and the folders below it, the tests'
# and benchmarks' own targets excepted (they are never shipped), gets the flags Debian builds its
# packages with (dpkg-buildflags with hardening=+all): the stack protector, the checked forms of
# the C library's string and memory functions, format strings that cannot be a hole, and programs
# that load at a random address with their relocation tables read-only once started. They are
# written out here rather than read from dpkg-buildflags, whose prefix map names the source folder
# and so would give every checkout its own compiler cache. The checked functions need the
# optimiser, so a Debug or sanitizer build goes without them.
function(vestarel_harden dir)
  vestarel_compiled_targets(${dir} _targets)
  foreach(target ${_targets})
    get_target_property(_type ${target} TYPE)
    get_target_property(_srcdir ${target} SOURCE_DIR)
    file(RELATIVE_PATH _rel ${CMAKE_SOURCE_DIR} ${_srcdir})
    if(_rel MATCHES "^(tests|bench)(/|$)")
      continue()
    endif()
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    target_compile_options(${target} PRIVATE -fstack-protector-strong -Wformat -Werror=format-security)
    if(NOT VESTAREL_SANITIZE)
      # A compiler that defines the macro itself (as some distributions' do) is not told twice.
      target_compile_options(${target} PRIVATE
                             "$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
    endif()
    if(_type MATCHES "^(SHARED_LIBRARY|MODULE_LIBRARY|EXECUTABLE)$")
      target_link_options(${target} PRIVATE LINKER:-z,relro LINKER:-z,now)
    endif()
  endforeach()
endfunction()

# Precompiled headers. Most of a file's compile time went into reading the same headers of Qt, of
# GoogleTest and of the engine's API again; they are compiled once for each kind of library and
# reused by every library of that kind (the compile flags of one kind are the same, as a
# precompiled header requires):
#   core     Qt Core, the C++ library and the engine's API: core/, the models, the web search server;
#   widgets  the same with Qt Widgets: core/widgets, the shared designs and the libraries of windows;
#   tests    the same with Qt Test and GoogleTest: the test support library and the test programs.
# Only headers from outside the project are precompiled, so a change to the project's own headers
# rebuilds what it did before, and the layer checks still see each file's own includes. A file
# still includes what it uses: the build with -DVESTAREL_PCH=OFF must pass too. QApplication and
# QTest stay out: through Qt's native interfaces they declare X11's Display at the top level, a
# name every file would then share.
option(VESTAREL_PCH "Precompiled headers of Qt, GoogleTest and the engine's API" ON)
set(VESTAREL_PCH_core
    <algorithm> <atomic> <functional> <memory> <mutex> <optional> <utility> <vector>
    <QByteArray> <QCoreApplication> <QDate> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash> <QList>
    <QLocale> <QObject> <QRegularExpression> <QSaveFile> <QString> <QStringList> <QTimer> <QVariant>
    <firebird/Interface.h>)
set(VESTAREL_PCH_widgets
    <algorithm> <functional> <memory> <vector>
    <QByteArray> <QDate> <QDateTime> <QDir> <QFile> <QFileInfo> <QList> <QObject> <QPointer>
    <QString> <QStringList> <QTimer> <QVariant>
    <QCheckBox> <QComboBox> <QDialog> <QGridLayout> <QGroupBox> <QHBoxLayout>
    <QHeaderView> <QLabel> <QLineEdit> <QListWidget> <QMenu> <QPlainTextEdit> <QPushButton>
    <QRadioButton> <QSpinBox> <QStatusBar> <QTableView> <QTabWidget> <QVBoxLayout> <QWidget>)
set(VESTAREL_PCH_tests
    ${VESTAREL_PCH_widgets}
    <QElapsedTimer> <QProcess> <QTemporaryDir>
    <gtest/gtest.h>)

# vestarel_precompile(TARGET KIND): TARGET uses the precompiled headers of KIND (core, widgets or
# tests); the first target of a kind makes them.
function(vestarel_precompile target kind)
  if(NOT VESTAREL_PCH)
    return()
  endif()
  get_property(_maker GLOBAL PROPERTY VESTAREL_PCH_MAKER_${kind})
  if(_maker)
    target_precompile_headers(${target} REUSE_FROM ${_maker})
  else()
    target_precompile_headers(${target} PRIVATE ${VESTAREL_PCH_${kind}})
    set_property(GLOBAL PROPERTY VESTAREL_PCH_MAKER_${kind} ${target})
  endif()
endfunction()

# vestarel_sanitizer_defaults(DIR [TARGETS...]): every program made in DIR and the folders below
# it, and the TARGETS named, start with the sanitizers' options of the build
# (cmake/sanitizer_defaults.cpp.in): the leaks of Debian's libraries named in
# tools/sanitizers/lsan.supp suppressed, leak checking on for the rest, a fault ending the process.
# vestarel_preloadable(TARGET): a library that is also preloaded into programs of others (gbak, a
# user's tools) is built without the sanitizers even in the sanitizer build: a library that needs
# the sanitizers' runtime cannot be loaded into a program that was not linked with it. The
# programs of this build still reach it, through the sanitizers' interceptors.
function(vestarel_preloadable target)
  if(VESTAREL_SANITIZE)
    target_compile_options(${target} PRIVATE -fno-sanitize=all)
    target_link_options(${target} PRIVATE -fno-sanitize=all)
  endif()
endfunction()

function(vestarel_sanitizer_defaults dir)
  set(_supp ${CMAKE_SOURCE_DIR}/tools/sanitizers/lsan.supp)
  set(_out ${CMAKE_BINARY_DIR}/sanitizer_defaults.cpp)
  file(READ ${_supp} VESTAREL_LSAN_SUPPRESSIONS)
  set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_supp})
  configure_file(${CMAKE_SOURCE_DIR}/cmake/sanitizer_defaults.cpp.in ${_out} @ONLY)
  set(_targets ${ARGN})
  if(dir)
    vestarel_compiled_targets(${dir} _all)
    foreach(target ${_all})
      get_target_property(_type ${target} TYPE)
      if(_type STREQUAL "EXECUTABLE")
        list(APPEND _targets ${target})
      endif()
    endforeach()
  endif()
  list(REMOVE_DUPLICATES _targets)
  foreach(target ${_targets})
    target_sources(${target} PRIVATE ${_out})
    set_source_files_properties(${_out} TARGET_DIRECTORY ${target} PROPERTIES
                                SKIP_UNITY_BUILD_INCLUSION ON SKIP_PRECOMPILE_HEADERS ON)
  endforeach()
endfunction()
