#pragma once
// main() for a GoogleTest program that needs a Qt application object (event
// loop, sockets, windows) alive for all its tests. A test compiled into a
// program with several tests (PELORIN_SHARED_TEST_MAIN) leaves main() to the
// program's own main file, which uses PELORIN_QT_TEST_MAIN_DEFINITION.
#include <gtest/gtest.h>

#define PELORIN_QT_TEST_MAIN_DEFINITION(ApplicationType) \
  int main(int argc, char** argv) {                      \
    ApplicationType app(argc, argv);                     \
    ::testing::InitGoogleTest(&argc, argv);              \
    return RUN_ALL_TESTS();                              \
  }

#ifdef PELORIN_SHARED_TEST_MAIN
#define PELORIN_QT_TEST_MAIN(ApplicationType)
#else
#define PELORIN_QT_TEST_MAIN(ApplicationType) PELORIN_QT_TEST_MAIN_DEFINITION(ApplicationType)
#endif
