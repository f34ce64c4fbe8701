#pragma once
// main() for a GoogleTest program that needs a Qt application object (event
// loop, sockets, windows) alive for all its tests.
#include <gtest/gtest.h>

#define PELORIN_QT_TEST_MAIN(ApplicationType)    \
  int main(int argc, char** argv) {              \
    ApplicationType app(argc, argv);             \
    ::testing::InitGoogleTest(&argc, argv);      \
    return RUN_ALL_TESTS();                      \
  }
