// main() for the recording views' C++ tests: a GUI application on the
// private X server, with the views' QML modules linked in.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QtQml/qqmlextensionplugin.h>

#include "KitFonts.h"

Q_IMPORT_QML_PLUGIN(Pelorin_KitPlugin)
Q_IMPORT_QML_PLUGIN(Pelorin_RecordingPlugin)

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  pelorin::ui::KitFonts::install();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
