#include "QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <memory>

#include "log/Logger.h"

namespace pelorin::ui {

bool QtTranslations::install(const QString& folder) {
  static QTranslator* installed = nullptr;
  if (installed) return true;
  const QString from = folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
  // "qt_es" is the catalogue that pulls in the Spanish catalogues of every Qt
  // module (qtbase_es with the dialogs among them).
  auto translator = std::make_unique<QTranslator>(QCoreApplication::instance());
  if (!translator->load(QStringLiteral("qt_es"), from) || !QCoreApplication::installTranslator(translator.get())) {
    log::Logger("QtTranslations").error("Qt's Spanish translations not found in %s", qPrintable(from));
    return false;
  }
  installed = translator.release();
  return true;
}

}  // namespace pelorin::ui
