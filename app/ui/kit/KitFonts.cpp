/*
 * Registers the kit's font files with Qt and makes the system family, at 13 pixels, the
 * application's default font.
 */
#include "KitFonts.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QStringList>

namespace pelorin::ui {
namespace {

struct FontFile {
  const char* folder;  // under /usr/share/fonts
  const char* file;
};

constexpr FontFile kFiles[] = {
    {"opentype/inter", "Inter-Regular.otf"},
    {"opentype/inter", "Inter-Medium.otf"},
    {"opentype/inter", "Inter-SemiBold.otf"},
    {"opentype/inter", "Inter-Bold.otf"},
    {"truetype/jetbrains-mono", "JetBrainsMono-Regular.ttf"},
    {"truetype/jetbrains-mono", "JetBrainsMono-Medium.ttf"},
    {"truetype/jetbrains-mono", "JetBrainsMono-SemiBold.ttf"},
    {"truetype/jetbrains-mono", "JetBrainsMono-Bold.ttf"},
};

}  // namespace

bool KitFonts::install() {
  const QString override = qEnvironmentVariable("PELORIN_FONT_DIR");
  bool all = true;
  for (const FontFile& font : kFiles) {
    // The override folder is flat: Inter-Regular.otf is looked for directly in it, without the
    // opentype/inter subfolder.
    const QString path = override.isEmpty()
                             ? QStringLiteral("/usr/share/fonts/%1/%2").arg(font.folder, font.file)
                             : QStringLiteral("%1/%2").arg(override, font.file);
    // A negative id means the file failed to load; the loop continues so the remaining fonts are
    // still registered, and the default font is set either way.
    if (QFontDatabase::addApplicationFont(path) < 0) all = false;
  }
  QFont font(system());
  font.setPixelSize(13);
  QGuiApplication::setFont(font);
  return all;
}

}  // namespace pelorin::ui
