/*
 * Turns times, stem names, percentages and analysis values into display strings, and maps stems to
 * colour indexes and phases to whether importing is allowed. The functions keep no changing state
 * and depend only on their arguments. An absent analysis value becomes a dash, and an unknown stem
 * gets a name derived from its id and the colour index -1.
 */
#include "StemTexts.h"

#include <cmath>
#include <map>

namespace pelorin::ui::stems {

namespace {
const QString kAbsent = QStringLiteral("\u2014");
}

QString timeText(double seconds) {
  // Converting a non-finite double to an integer is undefined, so this check must precede the
  // cast.
  if (!std::isfinite(seconds) || seconds < 0) return QStringLiteral("0:00");
  const auto whole = static_cast<long long>(seconds);
  // 125.9 is cut to 125 and shows "2:05"; 3725 shows "62:05".
  return QString::asprintf("%lld:%02lld", whole / 60, whole % 60);
}

QString displayName(const QString& stem) {
  static const std::map<QString, QString> known = {
      {"vocals", "Vocales"}, {"drums", "Batería"}, {"bass", "Bajo"},
      {"other", "Otros"},    {"guitar", "Guitarra"}, {"piano", "Piano"},
  };
  if (auto it = known.find(stem); it != known.end()) return it->second;
  // Lowered first, so "LEAD vocals" becomes "Lead Vocals".
  QString shown = stem.toLower();
  bool wordStart = true;
  // Words are separated by white space only, as in "lead vocals".
  for (QChar& c : shown) {
    if (wordStart && !c.isSpace()) c = c.toUpper();
    wordStart = c.isSpace();
  }
  return shown;
}

QString progressPercentText(double fraction) {
  const double percent = std::isfinite(fraction) ? std::trunc(fraction * 100) : 0;
  return QString::number(static_cast<long long>(percent)) + QStringLiteral(" %");
}

QString gainPercentText(double gain) { return QString::asprintf("%.0f %%", gain * 100); }

QString bpmText(std::optional<double> bpm) {
  if (!bpm || !std::isfinite(*bpm)) return kAbsent;
  // Halves round away from zero: 127.5 shows 128.
  return QString::number(static_cast<long long>(std::round(*bpm)));
}

QString lufsText(std::optional<double> lufs) { return lufs ? QString::asprintf("%.1f", *lufs) : kAbsent; }

QString peakText(std::optional<double> peakDb) { return peakDb ? QString::asprintf("%.1f dB", *peakDb) : kAbsent; }

QString keyText(const std::optional<std::string>& key) { return key ? QString::fromStdString(*key) : kAbsent; }

bool importEnabledDuring(const QString& phase) {
  // A phase name not listed here, even an unknown one, blocks importing.
  return phase == QLatin1String("idle") || phase == QLatin1String("ready") || phase == QLatin1String("failed");
}

int studioStemColorIndex(const QString& stem) {
  static const std::map<QString, int> colors = {
      {"vocals", 0}, {"drums", 3}, {"bass", 6}, {"other", 9}, {"guitar", 4}, {"piano", 7},
  };
  const auto it = colors.find(stem);
  return it == colors.end() ? -1 : it->second;
}

}  // namespace pelorin::ui::stems
