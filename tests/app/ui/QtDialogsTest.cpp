// Qt's own dialogs as the program opens them: the recorder's save panel and
// the replace prompt Qt asks before it, and an alert's single button, read
// Spanish; the dialogs wear the program's palette in the light and the dark
// appearance, and an open dialog re-colours when the appearance changes.
#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <ostream>
#include <gtest/gtest.h>

#include "Alert.h"
#include "ApplicationPalette.h"
#include "KitFonts.h"
#include "Palette.h"
#include "QtTranslations.h"
#include "SavePanel.h"

// Failures show the texts, not their code units.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace pelorin::ui {
namespace {

using recording::runSavePanel;
using recording::SavePanelOptions;

// Runs `act` on the first visible modal window of type T once the event loop
// shows it; fails the test when none comes within `ms`.
template <typename T>
void whenShown(std::function<void(T&)> act, int ms = 5000) {
  auto* timer = new QTimer;
  auto started = std::make_shared<int>(0);
  QObject::connect(timer, &QTimer::timeout, [timer, started, act, ms] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* window = qobject_cast<T*>(w); window && window->isVisible()) {
        timer->deleteLater();
        timer->stop();
        return act(*window);
      }
    }
    if ((*started += 20) > ms) {
      timer->deleteLater();
      timer->stop();
      ADD_FAILURE() << "no " << T::staticMetaObject.className() << " shown";
      if (auto* modal = QApplication::activeModalWidget()) modal->close();
    }
  });
  timer->start(20);
}

QString plain(QString text) { return text.remove(QLatin1Char('&')); }

QStringList buttonTexts(const QMessageBox& box) {
  QStringList texts;
  for (QAbstractButton* button : box.buttons()) texts << plain(button->text());
  texts.sort();
  return texts;
}

class QtDialogsTest : public ::testing::Test {
 protected:
  ~QtDialogsTest() override { Palette::instance().setAppearanceOverride(Palette::Override::FollowDesktop); }
  QTemporaryDir folder;
};

TEST_F(QtDialogsTest, TheRecordersSavePanelAndItsReplacePromptReadSpanish) {
  const QString existing = folder.filePath(QStringLiteral("toma.wav"));
  ASSERT_TRUE(QFile(existing).open(QIODevice::WriteOnly));
  QString title, lookIn, nameLabel, promptText;
  QStringList promptButtons;
  whenShown<QFileDialog>([&](QFileDialog& dialog) {
    title = dialog.windowTitle();
    if (auto* label = dialog.findChild<QLabel*>(QStringLiteral("lookInLabel"))) lookIn = plain(label->text());
    if (auto* label = dialog.findChild<QLabel*>(QStringLiteral("fileNameLabel"))) nameLabel = plain(label->text());
    // Taking the name of a file that is there: Qt asks before replacing it.
    whenShown<QMessageBox>([&](QMessageBox& prompt) {
      promptText = prompt.text();
      promptButtons = buttonTexts(prompt);
      prompt.reject();
      whenShown<QFileDialog>([](QFileDialog& again) { again.reject(); });
    });
    static_cast<QDialog&>(dialog).accept();  // the Guardar button
  });
  EXPECT_FALSE(runSavePanel(SavePanelOptions{"toma.wav", {"Audio (*.wav)"}, true}, folder.path()));
  EXPECT_EQ(title, QStringLiteral("Guardar como"));
  EXPECT_EQ(lookIn, QStringLiteral("Ver en:"));
  EXPECT_EQ(nameLabel, QStringLiteral("Nombre de fichero:"));
  EXPECT_TRUE(promptText.contains(QStringLiteral("toma.wav ya existe"))) << promptText.toStdString();
  EXPECT_FALSE(promptText.contains(QStringLiteral("already exists"))) << promptText.toStdString();
  EXPECT_EQ(promptButtons, (QStringList{QStringLiteral("No"), QStringLiteral("Sí")}));
}

TEST_F(QtDialogsTest, AnAlertWithoutButtonsOffersAceptar) {
  QStringList shown;
  whenShown<QMessageBox>([&](QMessageBox& box) {
    shown = buttonTexts(box);
    box.accept();
  });
  appkit::MessageBoxAlertPresenter presenter;
  EXPECT_EQ(presenter.runModal({appkit::Alert::Style::informational, QStringLiteral("Driver reinstalado"), {}, {}}), 0);
  EXPECT_EQ(shown, QStringList{QStringLiteral("Aceptar")});
}

// The dialog's own colours and the colour it draws at its top-left corner.
struct Look {
  QColor window, base, text;
  QColor drawn;
};

Look lookOf(QFileDialog& dialog) {
  auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  const QImage picture = dialog.grab().toImage();
  return {dialog.palette().color(QPalette::Window), name ? name->palette().color(QPalette::Base) : QColor(),
          dialog.palette().color(QPalette::WindowText), picture.pixelColor(3, 3)};
}

TEST_F(QtDialogsTest, DialogsWearThePaletteOfEitherAppearanceAndFollowAChange) {
  Palette::instance().setAppearanceOverride(Palette::Override::Dark);
  Look dark, light;
  whenShown<QFileDialog>([&](QFileDialog& dialog) {
    dark = lookOf(dialog);
    Palette::instance().setAppearanceOverride(Palette::Override::Light);
    QApplication::processEvents();
    light = lookOf(dialog);
    dialog.reject();
  });
  EXPECT_FALSE(runSavePanel(SavePanelOptions{"toma.m4a", {}, true}, folder.path()));
  for (auto [look, appearance] : {std::pair{dark, Appearance::dark}, {light, Appearance::light}}) {
    SCOPED_TRACE(appearance == Appearance::dark ? "dark" : "light");
    EXPECT_EQ(look.window.rgb(), paletteColor(PaletteName::windowBackground, appearance).rgb());
    EXPECT_EQ(look.base.rgb(), paletteColor(PaletteName::surface, appearance).rgb());
    EXPECT_EQ(look.text.rgb(), paletteColor(PaletteName::ink, appearance).rgb());
    EXPECT_EQ(look.drawn.rgb(), paletteColor(PaletteName::windowBackground, appearance).rgb());
  }
}

}  // namespace
}  // namespace pelorin::ui

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  pelorin::ui::KitFonts::install();
  pelorin::ui::QtTranslations::install();
  pelorin::ui::ApplicationPalette::follow(pelorin::ui::Palette::instance());
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
