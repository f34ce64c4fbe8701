// The gallery's fit check over small scenes: what it reports (an elided text,
// a control past the window's or a sidebar column's edge, a control past the
// end of a scroll view's content) and what it lets pass (content scrolled out
// of view, hidden and transparent items, texts that fit), and, drawn zoomed,
// outlines and lines off whole device pixels and module titles of one column
// at different sizes.
#include "FitCheck.h"

#include <QCoreApplication>
#include <QQuickView>
#include <gtest/gtest.h>

namespace pelorin::ui::gallery {
namespace {

std::vector<FitProblem> problemsIn(const char* qml) {
  QQuickView view;
  view.setResizeMode(QQuickView::SizeViewToRootObject);
  view.setSource(QUrl(QStringLiteral("data:text/plain,") + QString::fromUtf8(QUrl::toPercentEncoding(qml))));
  EXPECT_EQ(view.status(), QQuickView::Ready);
  view.show();
  QCoreApplication::processEvents();
  return fitProblems(view);
}

std::vector<QString> whats(const std::vector<FitProblem>& problems) {
  std::vector<QString> out;
  for (const auto& p : problems) out.push_back(p.what);
  return out;
}

TEST(FitCheck, ReportsAnElidedTextWithItsPlace) {
  const auto problems = problemsIn(R"(
    import QtQuick
    Item { width: 200; height: 40
      Item { objectName: "module"; width: 60; height: 40
        Text { width: 60; text: "Separación de stems"; elide: Text.ElideRight } } })");
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].what, "elided");
  EXPECT_TRUE(problems[0].item.contains("module")) << problems[0].item.toStdString();
  EXPECT_TRUE(problems[0].item.contains("\"Separación de stems\"")) << problems[0].item.toStdString();
}

TEST(FitCheck, ANameOfAnyLengthMayBeElidedButNotTheInterfacesOwnText) {
  const auto problems = problemsIn(R"(
    import QtQuick
    Column { width: 60
      Text { property bool freeText: true; width: 60; text: "AirPods Pro de Ana"; elide: Text.ElideRight }
      Text { property bool freeText: false; width: 60; text: "Dispositivo de salida"; elide: Text.ElideRight } })");
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_TRUE(problems[0].item.contains("Dispositivo de salida"));
}

TEST(FitCheck, TextsThatFitAndTextsShrunkToFitPass) {
  const auto problems = problemsIn(R"(
    import QtQuick
    Column { width: 200
      Text { width: 200; text: "Volumen maestro"; elide: Text.ElideRight }
      Text { width: 60; text: "Volumen maestro"; font.pixelSize: 40; minimumPixelSize: 4;
             fontSizeMode: Text.HorizontalFit; elide: Text.ElideRight } })");
  EXPECT_TRUE(problems.empty()) << problems.front().item.toStdString();
}

TEST(FitCheck, ReportsControlsPastTheWindowOrTheSidebarColumn) {
  const auto problems = problemsIn(R"(
    import QtQuick
    Item { width: 300; height: 100
      MouseArea { objectName: "pastWindow"; x: 280; width: 40; height: 20 }
      Rectangle { objectName: "sidebarColumn"; width: 100; height: 100
        MouseArea { objectName: "pastColumn"; x: 90; y: 40; width: 20; height: 20 }
        MouseArea { objectName: "inside"; x: 10; y: 70; width: 80; height: 20 } } })");
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_EQ(problems[0].what, "outside the window");
  EXPECT_TRUE(problems[0].item.contains("pastWindow"));
  EXPECT_EQ(problems[1].what, "outside the sidebar column");
  EXPECT_TRUE(problems[1].item.contains("pastColumn"));
}

TEST(FitCheck, ScrolledContentIsReachableButNotPastItsEnd) {
  const auto problems = problemsIn(R"(
    import QtQuick
    Item { width: 200; height: 60
      Flickable { width: 200; height: 60; contentWidth: 400; contentHeight: 60; clip: true
        flickableDirection: Flickable.HorizontalFlick
        MouseArea { objectName: "scrolledAway"; x: 300; width: 80; height: 20 }
        MouseArea { objectName: "pastTheEnd"; x: 380; y: 30; width: 40; height: 20 } } })");
  ASSERT_EQ(problems.size(), 1u) << problems.front().item.toStdString();
  EXPECT_EQ(problems[0].what, "outside its scroll area");
  EXPECT_TRUE(problems[0].item.contains("pastTheEnd"));
}

// A scroll bar belongs to the scroll view's frame, not to its content: it
// may reach past the end of a list shorter than the view.
TEST(FitCheck, TheScrollViewsOwnPartsAreBoundByItsFrame) {
  const auto problems = problemsIn(R"(
    import QtQuick
    Item { width: 200; height: 60
      Flickable { id: list; width: 200; height: 60; contentWidth: 200; contentHeight: 30
        flickableDirection: Flickable.VerticalFlick
        Component.onCompleted: bar.parent = list
        MouseArea { id: bar; x: 190; width: 10; height: 60 } } })");
  EXPECT_TRUE(problems.empty()) << problems.front().item.toStdString();
}

TEST(FitCheck, HiddenAndTransparentItemsAreSkippedAndScaledOnesMeasuredAsDrawn) {
  EXPECT_TRUE(problemsIn(R"(
    import QtQuick
    Item { width: 100; height: 40
      MouseArea { visible: false; x: 90; width: 40; height: 20 }
      Item { opacity: 0; Text { width: 10; text: "Ecualizador"; elide: Text.ElideRight } } })")
                  .empty());
  // Laid out inside the column, drawn 1.6 times larger past its edge.
  EXPECT_EQ(whats(problemsIn(R"(
    import QtQuick
    Item { width: 200; height: 100
      Rectangle { objectName: "controlPanel"; width: 100; height: 100
        Item { width: 100; height: 100; transform: Scale { xScale: 1.6; yScale: 1.6 }
          MouseArea { x: 60; width: 30; height: 20 } } } })")),
            std::vector<QString>{"outside the sidebar column"});
}


// A one-point outline or line drawn at 0.8 covers 0.8 of a device pixel; one
// of 1.25 points covers one. Circles and untouched borders are no outlines.
TEST(FitCheck, ReportsOutlinesAndLinesOffWholeDevicePixels) {
  EXPECT_EQ(whats(problemsIn(R"(
    import QtQuick
    Item { width: 200; height: 100
      Item { width: 200; height: 100; transform: Scale { xScale: 0.8; yScale: 0.8 }
        Rectangle { width: 40; height: 20; color: "transparent"; border.width: 1; border.color: "gray" }
        Rectangle { y: 30; width: 100; height: 1; color: "gray" }
        Rectangle { y: 40; width: 40; height: 20; color: "transparent"; border.width: 1.25; border.color: "gray" }
        Rectangle { y: 70; width: 100; height: 1.25; color: "gray" }
        Rectangle { x: 60; width: 10; height: 10; radius: 5; border.width: 1; border.color: "gray" }
        Rectangle { x: 80; width: 10; height: 10; color: "gray" } } })")),
            (std::vector<QString>{"outline off whole device pixels (0.80 px)", "line off whole device pixels (0.80 px)"}));
}

// Module titles are the texts named "title" of the module headers; within
// one column they must be drawn at one size.
TEST(FitCheck, ReportsAModuleTitleSizedUnlikeItsColumn) {
  const auto problems = problemsIn(R"(
    import QtQuick
    Column { objectName: "controlPanel"; width: 300
      component SwissModuleHeader: Item { width: 300; height: 30 }
      SwissModuleHeader { Text { objectName: "title"; text: "Ruteo"; font.pixelSize: 13 } }
      SwissModuleHeader { Text { objectName: "title"; text: "Preset"; font.pixelSize: 13 } }
      SwissModuleHeader { Text { objectName: "title"; width: 60; text: "Volumen maestro"; font.pixelSize: 13;
                                 minimumPixelSize: 4; fontSizeMode: Text.HorizontalFit } }
      SwissModuleHeader { Text { objectName: "caption"; text: "Límite"; font.pixelSize: 20 } } })");
  ASSERT_EQ(problems.size(), 1u) << problems[0].what.toStdString() << " " << problems[1].what.toStdString();
  EXPECT_TRUE(problems[0].what.startsWith("title size unlike its column's")) << problems[0].what.toStdString();
  EXPECT_TRUE(problems[0].item.contains("Volumen maestro")) << problems[0].item.toStdString();
}

}  // namespace
}  // namespace pelorin::ui::gallery
