#pragma once
// What the editor's Quick Tests and gallery pages bind to: an editor view
// model over a timeline of real little movies, made on demand.
#include <QObject>
#include <QTemporaryDir>
#include <memory>

#include "EditorViewModel.h"
#include "queue/ManualMainQueue.h"

namespace pelorin::editor::test {

class EditorFixtures : public QObject {
  Q_OBJECT

 public:
  explicit EditorFixtures(QObject* parent = nullptr);
  ~EditorFixtures() override;

  // An editor whose timeline holds `clips` copies of a 4-second movie, its
  // preview built; `overlays` pictures laid over it.
  Q_INVOKABLE pelorin::editor::EditorViewModel* editor(int clips, int overlays = 0);
  // Clip lengths in seconds for a strip test: clips of those source lengths,
  // untrimmed, on a timeline without a player.
  Q_INVOKABLE pelorin::editor::TimelineModel* timeline(const QList<double>& lengths);
  Q_INVOKABLE QStringList clipNames(pelorin::editor::TimelineModel* timeline) const;
  Q_INVOKABLE double trimStart(pelorin::editor::TimelineModel* timeline, int index) const;
  Q_INVOKABLE double trimEnd(pelorin::editor::TimelineModel* timeline, int index) const;
  // Exports the editor's timeline into the fixtures' folder.
  Q_INVOKABLE void exportTo(pelorin::editor::EditorViewModel* editor, const QString& name);
  Q_INVOKABLE QRectF overlayRect(pelorin::editor::EditorViewModel* editor, int index) const;

 private:
  QString movie();
  QTemporaryDir dir_;
  ManualMainQueue queue_;
};

}  // namespace pelorin::editor::test
