# pelorin_add_test(name SOURCES ... LIBS ... [LABELS ...] [RESOURCE_LOCK ...]
#                  [ENVIRONMENT ...] [TIMEOUT s] [OWN_MAIN] [XVFB])
# One GoogleTest executable registered as one CTest test. OWN_MAIN: the test
# defines main() itself (for example to create a QCoreApplication first).
# XVFB: the test runs with DISPLAY on a private Xvfb server of its own.
find_package(GTest REQUIRED)

# The tests that run again under AddressSanitizer: those of code that reads
# what other programs or users control (the shared-memory rings and client
# file, stored files and settings, media and WAV files, plug-ins and their
# descriptions, HTTP peers, the engine's requests and models). The sanitizer
# build compiles only these and what they link.
set(PELORIN_UNTRUSTED_INPUT_TESTS
  # the driver and the shared rings
  DriverRingFilesTest DriverEntryTest DriverPropertiesTest DriverPropertySetTest DriverDeviceIOTest
  DriverHostileHeaderTest DriverFixedPathTest
  SharedRingFileTest OutputRendererTest OutputRendererHostileRingTest OutputRendererSoakTest
  MicInputRendererTest MicRingMappingTest DriverClientFileTest AudioAppListTest
  # plug-ins, their bundles and descriptions, the simulated system's configuration
  DriverBundleTest PluginHostTest PluginBridgeTest AudioHardwareConfigTest InputUnitTest
  Lv2EffectUnitTest ComponentRegistryTest
  # files and stores
  StoreFileTest UserDefaultsTest AutostartEntryTest ProcessWorkspaceTest CursorTrackTest PrivilegedShellTest
  AudioFileTest AssetReaderTest MediaReaderFuzzTest
  # HTTP peers and the engine
  RequestListenerTest VeltrumClientTest
  AudioBufferTest WavFileSafetyTest WavToolFilesTest WavReaderFuzzTest OnnxSeparatorTest
  VeltrumProtocolTest VeltrumCommandLineTest VeltrumJobRunnerTest VeltrumServerTest VeltrumServerFramingTest
  VeltrumServerUnderAttackTest VeltrumServerJobsTest VeltrumRequestFuzzTest)
find_package(Threads REQUIRED)

function(pelorin_add_test name)
  cmake_parse_arguments(T "OWN_MAIN;XVFB" "TIMEOUT" "SOURCES;LIBS;LABELS;RESOURCE_LOCK;ENVIRONMENT" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock Threads::Threads)
  if(NOT T_OWN_MAIN)
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  if(T_XVFB)
    add_test(NAME ${name} COMMAND ${PROJECT_SOURCE_DIR}/tests/support/with-xvfb $<TARGET_FILE:${name}>)
  else()
    add_test(NAME ${name} COMMAND ${name})
  endif()
  set(labels ${T_LABELS})
  if(name IN_LIST PELORIN_UNTRUSTED_INPUT_TESTS)
    list(APPEND labels untrusted)
  endif()
  if(PELORIN_SANITIZE)
    list(APPEND labels sanitize)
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
