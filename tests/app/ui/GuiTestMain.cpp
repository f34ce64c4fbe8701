// main() for view-model tests that need a GUI application (fonts, images).
#include <QGuiApplication>
#include <gtest/gtest.h>

#include "KitFonts.h"

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  pelorin::ui::KitFonts::install();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
