// The chain panel's and the picker's models over a real effect host, with
// the fixture LV2 plug-ins (LV2_PATH points at them) and units of a test
// registry.
#include <QCoreApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <deque>

#include "AUHostManager.h"
#include "EffectChainModel.h"
#include "EffectPickerModel.h"
#include "UnitParameterModel.h"
#include "queue/ManualMainQueue.h"

namespace pelorin::ui {
namespace {

using units::ComponentRegistry;
using units::EffectComponent;

std::vector<QString> names(const QAbstractListModel& model) {
  std::vector<QString> list;
  for (int i = 0; i < model.rowCount(); ++i) list.push_back(model.index(i).data(EffectPickerModel::NameRole).toString());
  return list;
}

EffectComponent component(const char* name, const char* maker) {
  return {{units::kEffectType, 1, 1}, name, maker, name};
}

TEST(EffectPickerFilter, MatchesNameElseManufacturerIgnoringCaseInTheHostsOrder) {
  const std::vector<EffectComponent> all{
      component("Delay LAMA", "Studio Uno"), component("Reverb", "Lamatronics"), component("Chorus", "Ondas"),
      component("Éco", "Señal"),             component("Two Words", "Maker"),     component("Compressor", "Llama Labs"),
  };
  struct Case {
    QString search;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"", {"Delay LAMA", "Reverb", "Chorus", "Éco", "Two Words", "Compressor"}},  // all, in order
      {"lama", {"Delay LAMA", "Reverb", "Compressor"}},  // upper-case name, makers in any case
      {"LLAMA", {"Compressor"}},
      {"zzz", {}},
      {" ", {"Delay LAMA", "Two Words", "Compressor"}},  // not trimmed: a blank matches blanks
      {"éco", {"Éco"}},                                 // case folding beyond ASCII
      {"eco", {}},                                      // accents are not ignored
      {"señal", {"Éco"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.search.toStdString());
    std::vector<std::string> got;
    for (const auto& m : filterComponents(all, c.search)) got.push_back(m.name);
    EXPECT_EQ(got, c.expected);
  }
}

// Background work that runs only when the test says so.
struct ManualBackground {
  std::deque<std::function<void()>> tasks;
  audio::AUHostManager::Executor executor() {
    return [this](std::function<void()> task) { tasks.push_back(std::move(task)); };
  }
  void runAll() {
    while (!tasks.empty()) {
      auto task = std::move(tasks.front());
      tasks.pop_front();
      task();
    }
  }
};

const ComponentRegistry& registry() {
  static ComponentRegistry* r = [] {
    auto* made = new ComponentRegistry();
    ComponentRegistry::addLv2Plugins(*made);
    made->add({{units::kEffectType, 2, 2}, "Never Loads", "Nobody", "never"},
              [] { return ComponentRegistry::UnitResult(std::unexpected(units::Status::instantiationFailed)); });
    return made;
  }();
  return *r;
}

class EffectChainModelsTest : public ::testing::Test {
 protected:
  ManualMainQueue queue;
  ManualBackground background;
  audio::AUHostManager host{registry(), queue, background.executor()};
  EffectPickerModel picker;
  EffectChainModel chain;
  void SetUp() override {
    picker.setAuHost(&host);
    chain.setAuHost(&host);
  }
  void finishLoads() {
    background.runAll();
    queue.runPending();
  }
  // `wanted` in the order the host listed the components.
  std::vector<QString> inHostOrder(const std::vector<QString>& wanted) {
    std::vector<QString> ordered;
    for (const auto& c : host.availableComponents()) {
      const QString name = QString::fromStdString(c.name);
      if (std::find(wanted.begin(), wanted.end(), name) != wanted.end()) ordered.push_back(name);
    }
    return ordered;
  }
  void pick(const QString& search, int row = 0) {
    picker.setSearchText(search);
    picker.select(row);
  }
};

TEST_F(EffectChainModelsTest, PickerListsTheHostsComponentsAndFollowsTheSearch) {
  ASSERT_EQ(host.availableComponents().size(), 5u);
  EXPECT_EQ(names(picker), inHostOrder({"Test Stereo Gain", "Test Mono Gain", "Test Broken", "Test Switches",
                                        "Never Loads"}));
  QSignalSpy count(&picker, &EffectPickerModel::countChanged);
  picker.setSearchText("gain");
  EXPECT_EQ(names(picker), inHostOrder({"Test Stereo Gain", "Test Mono Gain"}));
  picker.setSearchText("LAB");  // the makers of the stereo plug-ins
  EXPECT_EQ(names(picker), inHostOrder({"Test Stereo Gain", "Test Switches"}));
  picker.setSearchText("nothing like it");
  EXPECT_EQ(picker.rowCount(), 0);
  EXPECT_EQ(count.count(), 2);  // 5 -> 2 -> 2 -> 0 rows
  EXPECT_EQ(picker.index(0).data(EffectPickerModel::ManufacturerRole), QVariant());
}

TEST_F(EffectChainModelsTest, ASuccessfulPickAppendsTheUnitAndAnnouncesIt) {
  QSignalSpy loaded(&picker, &EffectPickerModel::loaded);
  pick("stereo");
  pick("switch");  // a second click before the first load has finished
  EXPECT_TRUE(host.isLoading());
  EXPECT_EQ(loaded.count(), 0);
  finishLoads();
  EXPECT_EQ(loaded.count(), 2);
  ASSERT_EQ(chain.rowCount(), 2);
  EXPECT_EQ(chain.index(0).data(EffectChainModel::NameRole), "Test Stereo Gain");
  EXPECT_EQ(chain.index(0).data(EffectChainModel::ManufacturerRole), "Pelorin Test Lab");
  EXPECT_EQ(chain.index(1).data(EffectChainModel::NameRole), "Test Switches");
  EXPECT_EQ(chain.index(1).data(EffectChainModel::BypassRole), false);
  EXPECT_NE(chain.index(0).data(EffectChainModel::UnitIdRole), chain.index(1).data(EffectChainModel::UnitIdRole));
}

TEST_F(EffectChainModelsTest, AFailedPickChangesNothingAndIsWrittenToStandardOutput) {
  QSignalSpy loaded(&picker, &EffectPickerModel::loaded);
  testing::internal::CaptureStdout();
  pick("never");
  finishLoads();
  pick("broken");
  finishLoads();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(loaded.count(), 0);
  EXPECT_EQ(chain.rowCount(), 0);
  EXPECT_EQ(picker.searchText(), "broken");
  EXPECT_NE(out.find("Failed to load AU: Error Domain=AUHost Code=-9 \"Failed to instantiate AU\"\n"), std::string::npos)
      << out;
  EXPECT_NE(out.find("Failed to load AU: Error Domain=AUHost Code=-5 \"Failed to initialize AU\"\n"), std::string::npos)
      << out;
}

TEST_F(EffectChainModelsTest, RowsBypassAndRemoveByPosition) {
  pick("stereo");
  pick("stereo");
  pick("switch");
  finishLoads();
  ASSERT_EQ(chain.count(), 3);
  QSignalSpy count(&chain, &EffectChainModel::countChanged);
  chain.toggleBypass(1);
  EXPECT_EQ(chain.index(1).data(EffectChainModel::BypassRole), true);
  EXPECT_TRUE(host.hostedUnits()[1].audioUnit->bypass());
  EXPECT_EQ(chain.index(0).data(EffectChainModel::BypassRole), false);
  chain.toggleBypass(1);
  EXPECT_EQ(chain.index(1).data(EffectChainModel::BypassRole), false);
  chain.toggleBypass(3);  // stale row: ignored
  chain.removeUnit(0);
  EXPECT_EQ(chain.count(), 2);
  EXPECT_EQ(count.count(), 1);
  EXPECT_EQ(chain.index(1).data(EffectChainModel::NameRole), "Test Switches");
  chain.removeUnit(5);
  EXPECT_EQ(chain.count(), 2);
}

TEST_F(EffectChainModelsTest, ParametersShowAsSlidersSwitchesAndMenusAndReachTheUnit) {
  pick("switch");
  pick("stereo");
  finishLoads();
  ASSERT_EQ(host.unitCount(), 2);
  UnitParameterModel switches(host.hostedUnits()[0].audioUnit);
  ASSERT_EQ(switches.rowCount(), 2);
  auto at = [](const QAbstractListModel& m, int row, int role) { return m.index(row).data(role); };
  EXPECT_EQ(at(switches, 0, UnitParameterModel::KindRole), "toggle");
  EXPECT_EQ(at(switches, 0, UnitParameterModel::NameRole), "Mute");
  EXPECT_EQ(at(switches, 1, UnitParameterModel::KindRole), "menu");
  EXPECT_EQ(at(switches, 1, UnitParameterModel::ChoicesRole), QStringList({"Both", "Left", "Right"}));
  EXPECT_EQ(at(switches, 1, UnitParameterModel::ChoiceIndexRole), 0);
  switches.setChoice(1, 2);
  EXPECT_EQ(*host.hostedUnits()[0].audioUnit->parameter(1), 2.0f);
  EXPECT_EQ(at(switches, 1, UnitParameterModel::ChoiceIndexRole), 2);
  switches.setChoice(1, 3);  // no such entry
  EXPECT_EQ(*host.hostedUnits()[0].audioUnit->parameter(1), 2.0f);

  UnitParameterModel gain(host.hostedUnits()[1].audioUnit);
  ASSERT_EQ(gain.rowCount(), 1);
  EXPECT_EQ(at(gain, 0, UnitParameterModel::KindRole), "slider");
  EXPECT_EQ(at(gain, 0, UnitParameterModel::MinimumRole).toDouble(), 0.0);
  EXPECT_EQ(at(gain, 0, UnitParameterModel::MaximumRole).toDouble(), 4.0);
  EXPECT_EQ(at(gain, 0, UnitParameterModel::ValueTextRole), "0.50");
  QSignalSpy changed(&gain, &QAbstractItemModel::dataChanged);
  gain.setValue(0, 9);  // the unit clamps to the port's range; the row shows what it took
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(at(gain, 0, UnitParameterModel::ValueRole).toDouble(), 4.0);
}

TEST(UnitParameterModel, SlidersWithoutBoundsGetARangeAroundTheDefault) {
  units::ParameterInfo open;
  open.minimum = -INFINITY;
  open.maximum = INFINITY;
  open.defaultValue = 3;
  EXPECT_EQ(UnitParameterModel::sliderRange(open), (std::pair<float, float>{0, 3}));
  open.defaultValue = -2;
  EXPECT_EQ(UnitParameterModel::sliderRange(open), (std::pair<float, float>{-2, -1}));
  units::ParameterInfo bounded;
  bounded.minimum = -6;
  bounded.maximum = 6;
  EXPECT_EQ(UnitParameterModel::sliderRange(bounded), (std::pair<float, float>{-6, 6}));
}

}  // namespace
}  // namespace pelorin::ui

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
