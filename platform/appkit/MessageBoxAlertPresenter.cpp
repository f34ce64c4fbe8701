// Alerts as modal message boxes.
#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>

#include "Alert.h"

namespace pelorin::appkit {

int MessageBoxAlertPresenter::runModal(const Alert& alert) {
  QMessageBox box;
  box.setTextFormat(Qt::PlainText);
  box.setWindowTitle(QStringLiteral("Pelorin"));
  box.setText(alert.message);
  box.setInformativeText(alert.informativeText);
  switch (alert.style) {
    case Alert::Style::informational: box.setIcon(QMessageBox::Information); break;
    case Alert::Style::warning: box.setIcon(QMessageBox::Warning); break;
    case Alert::Style::critical: box.setIcon(QMessageBox::Critical); break;
  }
  QList<QAbstractButton*> buttons;
  if (alert.buttons.isEmpty()) {
    // Qt's own button, whose text follows the program's language.
    buttons << box.addButton(QMessageBox::Ok);
  } else {
    for (qsizetype i = 0; i < alert.buttons.size(); ++i) {
      buttons << box.addButton(alert.buttons[i], i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
    }
  }
  box.setDefaultButton(qobject_cast<QPushButton*>(buttons.front()));
  box.exec();
  const int chosen = static_cast<int>(buttons.indexOf(box.clickedButton()));
  // Closed without a button (Escape): the last button, the "not now" one.
  return chosen >= 0 ? chosen : static_cast<int>(buttons.size()) - 1;
}

}  // namespace pelorin::appkit
