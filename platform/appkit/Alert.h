#pragma once
// Modal alerts: a message, an informative text, a style and buttons in
// order. Presenting one returns the index of the button that was chosen
// (0 = the first). Tests present alerts through a scripted presenter.
#include <QString>
#include <QStringList>

namespace pelorin::appkit {

struct Alert {
  enum class Style { informational, warning, critical };
  Style style = Style::informational;
  QString message;
  QString informativeText;
  QStringList buttons;  // empty: the platform's single default button
};

class AlertPresenter {
 public:
  virtual ~AlertPresenter() = default;
  virtual int runModal(const Alert& alert) = 0;
};

// QMessageBox on the desktop; texts are shown as plain text.
class MessageBoxAlertPresenter final : public AlertPresenter {
 public:
  int runModal(const Alert& alert) override;
};

}  // namespace pelorin::appkit
