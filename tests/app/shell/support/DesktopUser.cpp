/*
 * Plays the desktop user by running command-line tools and reading what they print.
 * DesktopUser::here() picks between an X11 user, which keeps no state and asks for the window's id
 * whenever it needs one, and a sway user, which holds one virtual pointer for its whole life.
 * run() waits for each tool, so the steps of a gesture happen in order. A tool that prints nothing
 * ends up as an empty rectangle or a null image.
 */
#include "DesktopUser.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>

#include "VirtualPointer.h"

namespace pelorin::testing {

QByteArray run(const QString& program, const QStringList& arguments) {
  QProcess tool;
  tool.start(program, arguments);
  // Also false when the program could not start; the caller then gets whatever was printed,
  // possibly nothing.
  if (!tool.waitForFinished(10000)) tool.kill();
  return tool.readAllStandardOutput();
}

namespace {

// The form grim's -g takes: x 10, y 20, 300 wide and 200 high give "10,20 300x200".
QString area(const QRect& r) {
  return QString("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

class X11User : public DesktopUser {
 public:
  QRect window(const QString& title) override {
    const QString id = windowId(title);
    if (id.isEmpty()) return {};
    QMap<QString, int> values;
    // The answer is lines such as WIDTH=800. A missing key reads as 0, so a window that closed
    // after the search gives an empty rectangle.
    for (const QString& line :
         QString::fromUtf8(run("xdotool", {"getwindowgeometry", "--shell", id})).split('\n', Qt::SkipEmptyParts))
      values[line.section('=', 0, 0)] = line.section('=', 1).toInt();
    return QRect(values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]);
  }
  void click(QPoint at) override {
    run("xdotool", {"mousemove", "--sync", QString::number(at.x() - 8), QString::number(at.y() - 8)});
    run("xdotool", {"mousemove", "--sync", QString::number(at.x()), QString::number(at.y()), "click", "1"});
  }
  void scrollDown(QPoint at, int notches) override {
    run("xdotool", {"mousemove", "--sync", QString::number(at.x()), QString::number(at.y())});
    // Button 5 is the wheel turned down, one click per notch; 60 notches at 20 ms take about 1.2 s
    // of run()'s ten.
    run("xdotool", {"click", "--repeat", QString::number(notches), "--delay", "20", "5"});
  }
  void typeLine(const QString& title, const QString& text) override {
    if (const QString id = windowId(title); !id.isEmpty()) run("xdotool", {"windowfocus", "--sync", id});
    run("xdotool", {"type", "--delay", "10", text});
    run("xdotool", {"key", "Return"});
  }
  QImage look(const QRect& r) override {
    // With DISPLAY ":0" and a corner at 10,20 the input is ":0+10,20". The pointer is left out of
    // the picture.
    const QByteArray ppm = run("ffmpeg", {"-v", "error", "-f", "x11grab", "-draw_mouse", "0", "-video_size",
                                          QString("%1x%2").arg(r.width()).arg(r.height()), "-i",
                                          qEnvironmentVariable("DISPLAY") + QString("+%1,%2").arg(r.x()).arg(r.y()),
                                          "-frames:v", "1", "-f", "image2pipe", "-c:v", "ppm", "-"});
    return QImage::fromData(ppm, "PPM");
  }

 private:
  static QString windowId(const QString& title) {
    // The first match, or an empty string when there is none.
    return QString::fromUtf8(run("xdotool", {"search", "--onlyvisible", "--name", title}))
        .split('\n', Qt::SkipEmptyParts)
        .value(0);
  }
};

class SwayUser : public DesktopUser {
 public:
  SwayUser() {
    const QJsonArray outputs = QJsonDocument::fromJson(run("swaymsg", {"-r", "-t", "get_outputs"})).array();
    const QJsonObject rect = outputs.at(0).toObject().value("rect").toObject();
    pointer_ = std::make_unique<VirtualPointer>(rect.value("width").toInt(), rect.value("height").toInt());
  }
  QRect window(const QString& title) override {
    const QRegularExpression pattern(title);
    QRect found;
    std::function<void(const QJsonObject&)> walk = [&](const QJsonObject& node) {
      // Workspaces and outputs have names too, but no pid; only a window's node passes.
      if (node.value("pid").toInt() > 0 && node.value("visible").toBool() &&
          pattern.match(node.value("name").toString()).hasMatch()) {
        const QJsonObject r = node.value("rect").toObject();
        // The walk goes on after a match, so the last one visited wins, a node's floating children
        // coming after its tiled ones.
        found = QRect(r.value("x").toInt(), r.value("y").toInt(), r.value("width").toInt(), r.value("height").toInt());
      }
      for (const char* children : {"nodes", "floating_nodes"})
        for (const QJsonValue& child : node.value(children).toArray()) walk(child.toObject());
    };
    walk(QJsonDocument::fromJson(run("swaymsg", {"-r", "-t", "get_tree"})).object());
    return found;
  }
  void click(QPoint at) override {
    pointer_->moveTo(at.x() - 8, at.y() - 8);
    pointer_->moveTo(at.x(), at.y());
    pointer_->click();
  }
  void scrollDown(QPoint at, int notches) override {
    pointer_->moveTo(at.x(), at.y());
    pointer_->scroll(notches);
  }
  void typeLine(const QString& title, const QString& text) override {
    // wtype types into whatever has the focus, so the window must get it first.
    run("swaymsg", {QString("[title=\"%1\"] focus").arg(title)});
    // The first key of a new keyboard can come before the window has taken
    // its keymap: a lone Shift goes first, harmless whether or not it counts.
    run("wtype", {"-d", "10", "-k", "Shift_L", text, "-k", "Return"});
  }
  QImage look(const QRect& r) override { return QImage::fromData(run("grim", {"-g", area(r), "-t", "ppm", "-"}), "PPM"); }

 private:
  std::unique_ptr<VirtualPointer> pointer_;
};

}  // namespace

std::unique_ptr<DesktopUser> DesktopUser::here() {
  // Asked first because a sway session with Xwayland sets DISPLAY as well.
  if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) return std::make_unique<SwayUser>();
  return std::make_unique<X11User>();
}

}  // namespace pelorin::testing
