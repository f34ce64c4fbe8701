#pragma once
// Shows files selected in the desktop's file manager through the
// org.freedesktop.FileManager1 D-Bus interface (no shell, no command line).
// Without a session bus or a file manager nothing happens.
#include <QList>
#include <QUrl>

namespace pelorin::recording {

void showInFileManager(const QUrl& file);
void showInFileManager(const QList<QUrl>& files);

}  // namespace pelorin::recording
