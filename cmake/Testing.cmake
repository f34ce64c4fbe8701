# pelorin_add_test(name SOURCES ... LIBS ... [LABELS ...] [RESOURCE_LOCK ...]
#                  [ENVIRONMENT ...] [TIMEOUT s] [OWN_MAIN] [XVFB] [PIPEWIRE])
# One GoogleTest executable registered as one CTest test. OWN_MAIN: the test
# defines main() itself (for example to create a QCoreApplication first).
# XVFB: the test runs with DISPLAY on a private Xvfb server of its own.
# PIPEWIRE: the test runs against a private PipeWire server, WirePlumber and
# pipewire-pulse of its own, on a private session bus (tests/support/with-pipewire).
# DESKTOP: the test runs in a private desktop session (session bus, PipeWire;
# with WAYLAND_DESKTOP=sway in its ENVIRONMENT also a headless compositor
# and its ScreenCast portal).
find_package(GTest REQUIRED)

# The tests that run again under AddressSanitizer: those of code that reads
# what other programs or users control (the shared-memory rings and client
# file, stored files and settings, media and WAV files, plug-ins and their
# descriptions, HTTP peers, the engine's requests and models). The sanitizer
# build compiles only these and what they link.
set(PELORIN_UNTRUSTED_INPUT_TESTS
  # the driver and the shared rings
  DriverRingFilesTest DriverEntryTest DriverPropertiesTest DriverPropertySetTest DriverDeviceIOTest
  DriverHostileHeaderTest DriverUserFolderTest
  SharedRingFileTest OutputRendererTest OutputRendererHostileRingTest OutputRendererSoakTest
  MicInputRendererTest MicRingMappingTest DriverClientFileTest AudioAppListTest
  # plug-ins, their bundles and descriptions, the simulated system's configuration
  DriverBundleTest PluginHostTest PluginBridgeTest AudioHardwareConfigTest InputUnitTest
  Lv2EffectUnitTest ComponentRegistryTest
  # files and stores
  StoreFileTest UserDefaultsTest AutostartEntryTest ProcessWorkspaceTest CursorTrackTest PrivilegedShellTest
  AudioFileTest AssetReaderTest MediaReaderFuzzTest ReaderFormatChangeTest StreamDecoderTest
  # pictures and cursor images another program sends over PipeWire
  PipeWireCaptureTest
  # HTTP peers and the engine
  RequestListenerTest VeltrumClientTest
  AudioBufferTest WavFileSafetyTest WavToolFilesTest WavReaderFuzzTest OnnxSeparatorTest
  VeltrumProtocolTest VeltrumCommandLineTest VeltrumJobRunnerTest VeltrumServerTest VeltrumServerFramingTest
  VeltrumServerUnderAttackTest VeltrumServerJobsTest VeltrumRequestFuzzTest)
find_package(Threads REQUIRED)

# The wrappers a test's command runs in: a private audio server or a
# private desktop session, then a private X server (in that order, so the
# program sees both).
function(pelorin_test_wrappers out xvfb pipewire desktop)
  set(wrappers "")
  if(pipewire)
    list(APPEND wrappers ${PROJECT_SOURCE_DIR}/tests/support/with-pipewire)
  elseif(desktop)
    list(APPEND wrappers ${PROJECT_SOURCE_DIR}/tests/support/with-wayland-desktop)
  endif()
  if(xvfb)
    list(APPEND wrappers ${PROJECT_SOURCE_DIR}/tests/support/with-xvfb)
  endif()
  set(${out} ${wrappers} PARENT_SCOPE)
endfunction()

# Labels (untrusted, concurrency, sanitize, pipewire), locks, environment and
# timeout of one registered test.
function(pelorin_set_test_properties name)
  cmake_parse_arguments(T "OWN_MAIN;XVFB;PIPEWIRE;DESKTOP" "TIMEOUT" "SOURCES;LIBS;LABELS;RESOURCE_LOCK;ENVIRONMENT" ${ARGN})
  set(labels ${T_LABELS})
  if(name IN_LIST PELORIN_UNTRUSTED_INPUT_TESTS)
    list(APPEND labels untrusted)
  endif()
  if(PELORIN_SANITIZE)
    list(APPEND labels sanitize)
  endif()
  if(T_PIPEWIRE)
    list(APPEND labels pipewire)
  endif()
  set_tests_properties(${name} PROPERTIES LABELS "${labels}")
  if(T_RESOURCE_LOCK)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK "${T_RESOURCE_LOCK}")
  endif()
  if(T_ENVIRONMENT)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${T_ENVIRONMENT}")
  endif()
  if(T_TIMEOUT)
    set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT})
  else()
    set_tests_properties(${name} PROPERTIES TIMEOUT 300)
  endif()
endfunction()

function(pelorin_add_test name)
  cmake_parse_arguments(T "OWN_MAIN;XVFB;PIPEWIRE;DESKTOP" "TIMEOUT" "SOURCES;LIBS;LABELS;RESOURCE_LOCK;ENVIRONMENT" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock Threads::Threads)
  if(NOT T_OWN_MAIN)
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  pelorin_test_wrappers(wrappers "${T_XVFB}" "${T_PIPEWIRE}" "${T_DESKTOP}")
  add_test(NAME ${name} COMMAND ${wrappers} $<TARGET_FILE:${name}>)
  pelorin_set_test_properties(${name} ${ARGN})
endfunction()

# pelorin_add_test_group(group TESTS name[=source.cpp] ... [SOURCES ...] LIBS ...
#                        [INCLUDES ...] [DEFINES ...] [DEPENDS ...] [MAIN source]
#                        [LABELS ...] [RESOURCE_LOCK ...] [ENVIRONMENT ...] [TIMEOUT s] [XVFB] [PIPEWIRE])
# Tests that share their libraries and set-up, compiled into one program
# (and, as a unity build, into few translation units): each named test is
# still its own CTest test, running only the test suites its source defines.
# A test's source defaults to name.cpp; name=a.cpp,b.cpp gives it several. SOURCES are support files every test
# of the group uses; MAIN is the group's own main() (else GoogleTest's).
# The sanitizer builds keep one program per test, so that they compile only
# the tests they run.
# The group's include folders, definitions and build-order dependencies on
# one program (used inside pelorin_add_test_group, whose G_ variables it reads).
macro(pelorin_apply_group_setup target)
  target_include_directories(${target} PRIVATE ${G_INCLUDES})
  target_compile_definitions(${target} PRIVATE ${G_DEFINES})
  if(G_DEPENDS)
    add_dependencies(${target} ${G_DEPENDS})
  endif()
endmacro()

function(pelorin_add_test_group group)
  cmake_parse_arguments(G "XVFB;PIPEWIRE" "TIMEOUT;MAIN"
    "TESTS;SOURCES;LIBS;INCLUDES;DEFINES;DEPENDS;LABELS;RESOURCE_LOCK;ENVIRONMENT" ${ARGN})
  set(pass LIBS ${G_LIBS} LABELS ${G_LABELS} RESOURCE_LOCK ${G_RESOURCE_LOCK} ENVIRONMENT ${G_ENVIRONMENT})
  if(G_TIMEOUT)
    list(APPEND pass TIMEOUT ${G_TIMEOUT})
  endif()
  if(G_XVFB)
    list(APPEND pass XVFB)
  endif()
  if(G_PIPEWIRE)
    list(APPEND pass PIPEWIRE)
  endif()
  set(names "")
  set(sources "")
  foreach(entry IN LISTS G_TESTS)
    if(entry MATCHES "^([A-Za-z0-9_]+)=(.+)$")
      list(APPEND names ${CMAKE_MATCH_1})
      list(APPEND sources ${CMAKE_MATCH_2})  # several sources: a,b.cpp
    else()
      list(APPEND names ${entry})
      list(APPEND sources ${entry}.cpp)
    endif()
  endforeach()

  if(PELORIN_SANITIZE)
    foreach(name source IN ZIP_LISTS names sources)
      string(REPLACE "," ";" source "${source}")
      if(G_MAIN)
        pelorin_add_test(${name} SOURCES ${source} ${G_SOURCES} ${G_MAIN} OWN_MAIN ${pass})
      else()
        pelorin_add_test(${name} SOURCES ${source} ${G_SOURCES} ${pass})
      endif()
      pelorin_apply_group_setup(${name})
    endforeach()
    return()
  endif()

  string(REPLACE "," ";" all_sources "${sources}")
  add_executable(${group} ${all_sources} ${G_SOURCES} ${G_MAIN})
  target_link_libraries(${group} PRIVATE ${G_LIBS} GTest::gtest GTest::gmock Threads::Threads)
  if(NOT G_MAIN)
    target_link_libraries(${group} PRIVATE GTest::gtest_main)
  endif()
  pelorin_apply_group_setup(${group})

  # Each test runs the suites its own source defines, and no suite may be
  # defined by two sources of the group (one test would run the other's).
  set(taken "")
  foreach(name source IN ZIP_LISTS names sources)
    string(REPLACE "," ";" source "${source}")
    set(lines "")
    foreach(file IN LISTS source)
      cmake_path(ABSOLUTE_PATH file NORMALIZE)
      file(STRINGS ${file} found REGEX "^[ \t]*(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)\\([A-Za-z0-9_]+,")
      list(APPEND lines ${found})
      # A new suite in the file must reach the test's filter.
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
    endforeach()
    set(suites "")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*[A-Z_]+\\(([A-Za-z0-9_]+),.*" "\\1" suite "${line}")
      list(APPEND suites ${suite})
    endforeach()
    list(REMOVE_DUPLICATES suites)
    if(NOT suites)
      message(FATAL_ERROR "${source}: no test suite found for the group ${group}")
    endif()
    set(filter "")
    foreach(suite IN LISTS suites)
      if(suite IN_LIST taken)
        message(FATAL_ERROR "${source}: the suite ${suite} is defined by another source of the group ${group}")
      endif()
      list(APPEND taken ${suite})
      # Plain and fixture suites, parameterised (Prefix/Suite) and typed (Suite/N).
      string(APPEND filter "${suite}.*:*/${suite}.*:${suite}/*:")
    endforeach()
    pelorin_test_wrappers(wrappers "${G_XVFB}" "${G_PIPEWIRE}" "")
    add_test(NAME ${name} COMMAND ${wrappers} $<TARGET_FILE:${group}> --gtest_filter=${filter})
    pelorin_set_test_properties(${name} ${pass})
  endforeach()
endfunction()
