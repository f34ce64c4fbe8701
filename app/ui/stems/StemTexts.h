#pragma once
// The texts of the stem views: play times, stem names, percentages and the
// song analysis values, each the same wherever it is shown. Also reachable
// from QML through the `StemText` singleton.
#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace pelorin::ui::stems {

// "m:ss" with minutes not wrapped at 60; "0:00" for negative or non-finite.
QString timeText(double seconds);
// The Spanish name of a known stem; any other name capitalised word by word.
QString displayName(const QString& stem);
// The whole part of fraction x 100, then " %": 0.999 shows 99 %.
QString progressPercentText(double fraction);
// A gain as a rounded percentage, "%.0f %%": 1.0 shows 100 %.
QString gainPercentText(double gain);
// Analysis values; an absent value shows "—".
QString bpmText(std::optional<double> bpm);
QString lufsText(std::optional<double> lufs);
QString peakText(std::optional<double> peakDb);
QString keyText(const std::optional<std::string>& key);
// Whether a new song may be imported in a phase ("idle", "preparing", ...):
// not while a run is under way.
bool importEnabledDuring(const QString& phase);
// The band colour index of a studio stem, -1 for a stem without one.
int studioStemColorIndex(const QString& stem);

class StemText : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;
  Q_INVOKABLE QString time(double seconds) const { return timeText(seconds); }
  Q_INVOKABLE QString name(const QString& stem) const { return displayName(stem); }
  Q_INVOKABLE QString progressPercent(double fraction) const { return progressPercentText(fraction); }
  Q_INVOKABLE QString gainPercent(double gain) const { return gainPercentText(gain); }
  Q_INVOKABLE int colorIndex(const QString& stem) const { return studioStemColorIndex(stem); }
  Q_INVOKABLE bool importEnabled(const QString& phase) const { return importEnabledDuring(phase); }
};

}  // namespace pelorin::ui::stems
