#pragma once
// The one formatter for every number a view shows, with C printf semantics
// (2.5 with "%.0f" is "2"; -0.0 with "%+.1f" is "-0.0"), which JavaScript's
// toFixed and locale formatting do not follow. A format holds exactly one
// conversion: f F e E g G for reals, d i ld lld for whole numbers (the value
// truncated toward zero; NaN reads 0 and out-of-range values stop at the
// 64-bit limits). Any other format gives an empty text.
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <string>
#include <string_view>

namespace pelorin::ui {

std::string formatNumber(std::string_view format, double value);

// Truncation toward zero that never overflows: NaN gives 0.
long long truncateToInteger(double value);

// "%.0fk" of f / 1000 from 1000 Hz up, "%.0f" of f below: 1k, 16k, 500.
std::string frequencyLabel(double hertz);

class NumberFormat : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(Format)
  QML_SINGLETON

 public:
  using QObject::QObject;
  Q_INVOKABLE QString number(const QString& format, double value) const;
  Q_INVOKABLE QString frequency(double hertz) const;
};

}  // namespace pelorin::ui
