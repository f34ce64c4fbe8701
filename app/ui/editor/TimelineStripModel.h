/*
 * Holds the view-side state of a clip track and offers the gestures that change it. Scale, blocks,
 * playhead position and split state are computed on each read from the timeline, the current time
 * and the layout sizes, so nothing derived can go stale, but layoutChanged must follow any change
 * of those inputs. Trim and reorder each keep their own drag state between the first changed call
 * and the ended call. Observer registration is tied to the current player.
 */
#pragma once
// The timeline strip's state and edits: the scale that fits the clips' full
// source lengths into the track, the blocks, the playhead that follows the
// preview player, seeking, and the split, trim and reorder gestures. The
// strip owns no clips: it edits the timeline's list in place and tells the
// editor through its signals.
#include <QObject>
#include <QPointer>
#include <QUuid>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>

#include "CompositionPlayer.h"
#include "EditorRules.h"
#include "TimelineModel.h"

namespace pelorin::editor {

class TimelineStripModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(pelorin::editor::TimelineModel* timeline READ timeline WRITE setTimeline NOTIFY timelineChanged)
  Q_PROPERTY(pelorin::editor::CompositionPlayer* player READ player WRITE setPlayer NOTIFY playerChanged)
  Q_PROPERTY(int compositionVersion READ compositionVersion WRITE setCompositionVersion NOTIFY compositionVersionChanged)
  Q_PROPERTY(double contentWidth READ contentWidth WRITE setContentWidth NOTIFY layoutChanged)
  Q_PROPERTY(double minDuration MEMBER minDuration_ NOTIFY layoutChanged)
  Q_PROPERTY(double blockSpacing MEMBER blockSpacing_ NOTIFY layoutChanged)
  Q_PROPERTY(double addButtonWidth MEMBER addButtonWidth_ NOTIFY layoutChanged)
  Q_PROPERTY(double currentTime READ currentTime NOTIFY currentTimeChanged)
  Q_PROPERTY(double pixelsPerSecond READ pixelsPerSecond NOTIFY layoutChanged)
  Q_PROPERTY(double playheadX READ playheadX NOTIFY layoutChanged)
  Q_PROPERTY(QVariantList blocks READ blocks NOTIFY layoutChanged)
  Q_PROPERTY(bool canSplit READ canSplit NOTIFY layoutChanged)
  Q_PROPERTY(QString reorderClipId READ reorderClipId NOTIFY layoutChanged)
  Q_PROPERTY(double reorderOffset READ reorderOffset NOTIFY layoutChanged)

 public:
  // Passed as an int by trimDragChanged, where a value other than Leading counts as Trailing.
  enum Edge { Leading, Trailing };
  Q_ENUM(Edge)

  explicit TimelineStripModel(QObject* parent = nullptr);
  ~TimelineStripModel() override;

  TimelineModel* timeline() const { return timeline_; }
  void setTimeline(TimelineModel* timeline);
  CompositionPlayer* player() const { return player_; }
  void setPlayer(CompositionPlayer* player);
  int compositionVersion() const { return compositionVersion_; }
  void setCompositionVersion(int version);
  double contentWidth() const { return contentWidth_; }
  void setContentWidth(double width);
  double currentTime() const { return currentTime_; }
  double pixelsPerSecond() const;
  double playheadX() const { return pixelsPerSecond() * currentTime_; }
  QVariantList blocks() const;
  bool canSplit() const { return splitTarget().has_value(); }
  QString reorderClipId() const { return reorderClipID_ ? reorderClipID_->toString(QUuid::WithoutBraces) : QString(); }
  double reorderOffset() const { return reorderOffset_; }

  // Empty without a timeline or when the rules find no place to split at the current time;
  // canSplit and splitAtPlayhead both rely on it.
  std::optional<rules::SplitTarget> splitTarget() const;

  // A click or drag on the track at x points from its leading edge.
  Q_INVOKABLE void seekToLocation(double x);
  Q_INVOKABLE void splitAtPlayhead();
  // translation is the whole distance since the drag began, not the step since the last call. pps
  // counts on the first call for a clip and is ignored until trimDragEnded.
  Q_INVOKABLE void trimDragChanged(const QString& clipId, int edge, double translation, double pps);
  Q_INVOKABLE void trimDragEnded();
  // Here pps is used on each call, to work out how far a neighbour's slot reaches.
  Q_INVOKABLE void reorderDragChanged(const QString& clipId, double translation, double pps);
  Q_INVOKABLE void reorderDragEnded();
  // Does nothing without a player or while an observer is already registered.
  Q_INVOKABLE void registerTimeObserver();
  Q_INVOKABLE void removeTimeObserver();
  bool observing() const { return timeObserver_ != 0; }

 signals:
  void timelineChanged();
  void playerChanged();
  void compositionVersionChanged();
  void layoutChanged();
  void currentTimeChanged();
  // Sent once an edit is complete: after a split, at the end of a trim and at the end of a reorder
  // that had begun, not for each drag step.
  void trimChanged();
  void addClipRequested();
  void deleteClipRequested(const QString& clipId);

 private:
  std::optional<std::size_t> indexOf(const QString& clipId) const;
  void setCurrentTime(double seconds);
  void swap(std::size_t a, std::size_t b);

  // Neither object is owned; both pointers turn null when their object is destroyed.
  QPointer<TimelineModel> timeline_;
  QPointer<CompositionPlayer> player_;
  int compositionVersion_ = 0;
  double contentWidth_ = 0;
  double minDuration_ = 0.5;
  double blockSpacing_ = 4;
  double addButtonWidth_ = 56;
  double currentTime_ = 0;
  // 0 means that no observer is registered.
  CompositionPlayer::ObserverId timeObserver_ = 0;
  // Set together with dragPPS_ and the two original ends by a drag's first event; trimDragEnded
  // resets the id and the scale.
  std::optional<QUuid> dragClipID_;
  double dragOrigStart_ = 0;
  double dragOrigEnd_ = 0;
  std::optional<double> dragPPS_;
  std::optional<QUuid> reorderClipID_;
  double reorderOffset_ = 0;
  // Signed distance already turned into swaps: positive after moves towards the end, negative
  // towards the start.
  double reorderConsumed_ = 0;
};

}  // namespace pelorin::editor
