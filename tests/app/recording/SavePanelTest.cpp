// The recorder's save panel driven as a user would: the proposed name is
// filled in, accepting returns the file, cancelling returns none.
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include "SavePanel.h"

using namespace pelorin::recording;

namespace {

// Runs `act` on the panel once it is shown.
void whenShown(std::function<void(QFileDialog&)> act) {
  QTimer::singleShot(0, [act] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* dialog = qobject_cast<QFileDialog*>(w); dialog && dialog->isVisible()) return act(*dialog);
    ADD_FAILURE() << "no save panel shown";
  });
}

TEST(SavePanel, ProposesTheNameAndReturnsTheAcceptedFile) {
  QTemporaryDir dir;
  SavePanelOptions options{"Pelorin_2024-05-01_14-03-09.wav", {"Audio (*.wav *.m4a *.aiff)"}, true};
  QString shownName;
  whenShown([&](QFileDialog& dialog) {
    auto* name = dialog.findChild<QLineEdit*>("fileNameEdit");
    ASSERT_TRUE(name);
    shownName = name->text();
    static_cast<QDialog&>(dialog).accept();  // the OK button
  });
  const auto chosen = runSavePanel(options, dir.path());
  EXPECT_EQ(shownName, options.proposedFileName);
  ASSERT_TRUE(chosen);
  EXPECT_EQ(*chosen, QUrl::fromLocalFile(dir.filePath(options.proposedFileName)));
}

TEST(SavePanel, CancelReturnsNothing) {
  QTemporaryDir dir;
  whenShown([](QFileDialog& dialog) { dialog.reject(); });
  EXPECT_FALSE(runSavePanel({"take.m4a", {}, true}, dir.path()));
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
