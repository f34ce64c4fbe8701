#pragma once
// How each block of the segmented level meter is drawn: a block lights once
// the level reaches its centre; the block nearest the limit is marked while
// the level is still below that block's centre (both neighbours when the
// limit lies exactly between two centres).
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace pelorin::ui {

enum class BlockLook { lit, empty, limit };

BlockLook blockLook(int index, int blocks, double fraction, std::optional<double> limitFraction);
// The outline width: 1 for empty blocks, 0 for lit and limit blocks.
inline int blockOutlineWidth(BlockLook look) { return look == BlockLook::empty ? 1 : 0; }

class BlockBarRule : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  enum Look { Lit, Empty, Limit };
  Q_ENUM(Look)

  using QObject::QObject;
  // limitFraction: NaN or undefined (read as NaN) for no limit.
  Q_INVOKABLE int look(int index, int blocks, double fraction, double limitFraction) const;
};

}  // namespace pelorin::ui
