#pragma once
// The main view's numbers: the equalizer modes, the sidebar width in each
// host, the divider drag, the zoom keys and the drawn interface scale.
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace pelorin::ui {

enum class EQMode { basic, advanced, expert };
QString eqModeText(EQMode mode);
// Exactly "Básico", "Avanzado" or "Experto"; no mode for any other text.
std::optional<EQMode> eqModeFromText(const QString& text);

inline constexpr double kPopoverSidebarWidth = 260;
inline constexpr double kMinSidebarWidth = 220;
inline constexpr double kMaxSidebarWidth = 520;
// The narrowest the main column gets: what the widest of its headers (the
// expert editor's, its captions shrunk) needs in the kit's fonts. The
// divider stops where the column would get narrower; in the floating
// window's smallest size (860) that still leaves the default 280.
inline constexpr double kMainColumnMinimum = 572;

// `room`: the most the sidebar may take and leave the main column its
// minimum; the sidebar never gets narrower than 220 for it.
double shownSidebarWidth(bool floatingWindow, double stored, double room = kMaxSidebarWidth);
// The room for the sidebar in a main view `viewWidth` wide.
double sidebarRoom(bool floatingWindow, double viewWidth);
double dividerStripWidth(bool floatingWindow);
// The first change of a drag takes the stored width as its base; a stored
// width that is not finite seeds as 220.
double sidebarDragBase(double stored);
double draggedSidebarWidth(double base, double translation, double room = kMaxSidebarWidth);
// The scale the control panel is drawn at: the stored one, or 1.0 when it is
// not finite or not positive.
double drawnUiScale(double stored);
// The new "uiScale" for command with `characters`, or none when the key is
// not a zoom key (the event is then passed on).
std::optional<double> zoomedUiScale(double stored, const QString& characters);

class MainViewLayout : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(QString basic READ basic CONSTANT)
  Q_PROPERTY(QString advanced READ advanced CONSTANT)
  Q_PROPERTY(QString expert READ expert CONSTANT)
  Q_PROPERTY(QVariantList modeOptions READ modeOptions CONSTANT)

 public:
  using QObject::QObject;
  static QString basic() { return eqModeText(EQMode::basic); }
  static QString advanced() { return eqModeText(EQMode::advanced); }
  static QString expert() { return eqModeText(EQMode::expert); }
  // {value, label} for the mode picker, in order.
  static QVariantList modeOptions();

  Q_PROPERTY(double mainColumnMinimum READ mainColumnMinimum CONSTANT)
  static double mainColumnMinimum() { return kMainColumnMinimum; }
  Q_INVOKABLE double sidebarWidth(bool floatingWindow, double stored, double viewWidth) const {
    return shownSidebarWidth(floatingWindow, stored, sidebarRoom(floatingWindow, viewWidth));
  }
  Q_INVOKABLE double dividerWidth(bool floatingWindow) const { return dividerStripWidth(floatingWindow); }
  Q_INVOKABLE double dragBase(double stored) const { return sidebarDragBase(stored); }
  Q_INVOKABLE double dragged(double base, double translation, double viewWidth) const {
    return draggedSidebarWidth(base, translation, sidebarRoom(true, viewWidth));
  }
  Q_INVOKABLE double drawnScale(double stored) const { return drawnUiScale(stored); }
};

}  // namespace pelorin::ui
