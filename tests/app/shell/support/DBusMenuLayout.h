/*
 * Turns the nested structure of id, properties and child array into a tree of nodes by recursion,
 * one call per menu item.
 */
#pragma once
// Reads a dbusmenu layout (GetLayout's answer) into a tree of rows.
#include <QDBusArgument>
#include <QDBusVariant>
#include <QList>
#include <QVariantMap>

namespace pelorin::testing {

struct DBusMenuNode {
  int id = 0;
  QVariantMap properties;
  QList<DBusMenuNode> children;
};

inline DBusMenuNode readDBusMenuNode(const QDBusArgument& argument) {
  DBusMenuNode node;
  argument.beginStructure();
  argument >> node.id >> node.properties;
  argument.beginArray();
  while (!argument.atEnd()) {
    // Each child comes wrapped in a variant, which is opened before the recursion reads it.
    QDBusVariant child;
    argument >> child;
    node.children << readDBusMenuNode(child.variant().value<QDBusArgument>());
  }
  argument.endArray();
  argument.endStructure();
  return node;
}

}  // namespace pelorin::testing
