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
#include "UnitParameterScale.h"
#include "UnitValueText.h"
#include "queue/ManualMainQueue.h"
#include "../../audio/support/ManualBackground.h"

namespace pelorin::ui {
namespace {

using units::ComponentRegistry;
using units::EffectComponent;

// Reads rows through the picker's NameRole, so pass it a picker model: the role number need not
// mean a name in another model.
std::vector<QString> names(const QAbstractListModel& model) {
  std::vector<QString> list;
  for (int i = 0; i < model.rowCount(); ++i) list.push_back(model.index(i).data(EffectPickerModel::NameRole).toString());
  return list;
}

// All components made here share the same identifiers and differ only in name and maker, which is
// what the filter looks at.
EffectComponent component(const char* name, const char* maker) {
  return {{units::kEffectType, 1, 1}, name, maker, name};
}

// Expected lists are compared as vectors, so a match in the wrong place fails as well as a missing
// one. For example "lama" finds Delay LAMA by its name, Reverb by Lamatronics and Compressor by
// the "lama" inside Llama Labs, while "LLAMA" needs the double l and leaves only Compressor.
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

using pelorin::test::ManualBackground;

const ComponentRegistry& registry() {
  // Built on the first call and shared by the tests of this program, so the plug-ins are looked up
  // once. Nothing deletes it, which keeps it valid for any host still alive, and callers get it as
  // const so that one test cannot change the list for the next.
  static ComponentRegistry* r = [] {
    auto* made = new ComponentRegistry();
    ComponentRegistry::addLv2Plugins(*made);
    // A unit whose factory returns an error makes a load fail before there is an instance. Test
    // Broken covers the later stage, where the instance exists but cannot be initialized.
    made->add({{units::kEffectType, 2, 2}, "Never Loads", "Nobody", "never"},
              [] { return ComponentRegistry::UnitResult(std::unexpected(units::Status::instantiationFailed)); });
    return made;
  }();
  return *r;
}

class EffectChainModelsTest : public ::testing::Test {
 protected:
  // Declaration order matters: the host is built from the queue and the background, and the models
  // are pointed at the host. Members are destroyed in reverse, so the models go first, then the
  // host, then what it runs on.
  ManualMainQueue queue;
  ManualBackground background;
  audio::AUHostManager host{registry(), queue, background.executor()};
  EffectPickerModel picker;
  EffectChainModel chain;
  void SetUp() override {
    picker.setAuHost(&host);
    chain.setAuHost(&host);
  }
  // Background jobs run before the main queue, so that what they post there is handled in the same
  // call. Until a test calls this, a picked unit stays in the loading state.
  void finishLoads() {
    background.runAll();
    queue.runPending();
  }
  // `wanted` in the order the host listed the components.
  std::vector<QString> inHostOrder(const std::vector<QString>& wanted) {
    // Walks the host's list rather than `wanted`, so the tests do not depend on the order in which
    // plug-ins are found. A wanted name the host does not list is dropped without a message;
    // comparing with the picker's rows or checking the size shows it.
    std::vector<QString> ordered;
    for (const auto& c : host.availableComponents()) {
      const QString name = QString::fromStdString(c.name);
      if (std::find(wanted.begin(), wanted.end(), name) != wanted.end()) ordered.push_back(name);
    }
    return ordered;
  }
  // `row` counts within the filtered list, not the host's, which is why the search is set first.
  // This only starts the load; finishLoads() has to follow before the chain is checked.
  void pick(const QString& search, int row = 0) {
    picker.setSearchText(search);
    picker.select(row);
  }
};

TEST_F(EffectChainModelsTest, PickerListsTheHostsComponentsAndFollowsTheSearch) {
  // The fixture bundle's effects, none of its instrument, generator,
  // oscillator or plug-ins this host cannot feed.
  ASSERT_EQ(host.availableComponents().size(), 7u);
  EXPECT_EQ(names(picker), inHostOrder({"Test Stereo Gain", "Test Mono Gain", "Test Broken", "Test Switches",
                                        "Test Lowpass", "Test Mono To Stereo", "Never Loads"}));
  // Attached after the first listing, so it counts only the changes made by the searches below.
  QSignalSpy count(&picker, &EffectPickerModel::countChanged);
  picker.setSearchText("gain");
  EXPECT_EQ(names(picker), inHostOrder({"Test Stereo Gain", "Test Mono Gain"}));
  // None of the names contains "lab", so these four rows are found by manufacturer alone, in
  // another case than it is written.
  picker.setSearchText("LAB");  // the makers' project
  EXPECT_EQ(names(picker), inHostOrder({"Test Stereo Gain", "Test Switches", "Test Lowpass", "Test Mono To Stereo"}));
  picker.setSearchText("nothing like it");
  EXPECT_EQ(picker.rowCount(), 0);
  EXPECT_EQ(count.count(), 3);  // 7 -> 2 -> 4 -> 0 rows
  // With no rows left, index(0) is an invalid index and must give an empty QVariant, not the data
  // of a row shown before.
  EXPECT_EQ(picker.index(0).data(EffectPickerModel::ManufacturerRole), QVariant());
}

TEST_F(EffectChainModelsTest, ASuccessfulPickAppendsTheUnitAndAnnouncesIt) {
  QSignalSpy loaded(&picker, &EffectPickerModel::loaded);
  // "stereo" also matches Test Mono To Stereo, so row 0 is the gain unit only while the host lists
  // that one first. The tests below that pick "stereo" rely on this too.
  pick("stereo");
  pick("switch");  // a second click before the first load has finished
  EXPECT_TRUE(host.isLoading());
  EXPECT_EQ(loaded.count(), 0);
  finishLoads();
  // The second pick neither replaces nor cancels the first: both units arrive, in the order they
  // were picked.
  EXPECT_EQ(loaded.count(), 2);
  ASSERT_EQ(chain.rowCount(), 2);
  EXPECT_EQ(chain.index(0).data(EffectChainModel::NameRole), "Test Stereo Gain");
  EXPECT_EQ(chain.index(0).data(EffectChainModel::ManufacturerRole), "Pelorin Test Lab");
  EXPECT_EQ(chain.index(1).data(EffectChainModel::NameRole), "Test Switches");
  EXPECT_EQ(chain.index(1).data(EffectChainModel::BypassRole), false);
  // Ids belong to the hosted unit, so two rows can be told apart even when positions shift.
  EXPECT_NE(chain.index(0).data(EffectChainModel::UnitIdRole), chain.index(1).data(EffectChainModel::UnitIdRole));
}

TEST_F(EffectChainModelsTest, AFailedPickChangesNothingButIsToldInTheChainAndOnStandardOutput) {
  QSignalSpy loaded(&picker, &EffectPickerModel::loaded);
  QSignalSpy failed(&chain, &EffectChainModel::failedUnitChanged);
  // Capturing has to begin before the first pick, since the messages are printed while the loads
  // finish, and it spans both failures. The two picks fail at different stages, hence the two
  // codes looked for below: -9 when no instance could be made, -5 when one was made but not
  // initialized.
  testing::internal::CaptureStdout();
  pick("never");
  finishLoads();
  EXPECT_EQ(chain.failedUnit(), "Never Loads");
  pick("broken");
  finishLoads();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(loaded.count(), 0);
  EXPECT_EQ(chain.rowCount(), 0);
  EXPECT_EQ(chain.failedUnit(), "Test Broken");  // the last failure
  // From empty to Never Loads, then straight to Test Broken: two signals. A name cleared and
  // announced when the second load starts would make it three.
  EXPECT_EQ(failed.count(), 2);
  EXPECT_EQ(picker.searchText(), "broken");
  EXPECT_NE(out.find("Failed to load AU: Error Domain=AUHost Code=-9 \"Failed to instantiate AU\"\n"), std::string::npos)
      << out;
  EXPECT_NE(out.find("Failed to load AU: Error Domain=AUHost Code=-5 \"Failed to initialize AU\"\n"), std::string::npos)
      << out;
}

TEST_F(EffectChainModelsTest, AFailureIsClearedByTheNextLoadOrWhenDismissed) {
  pick("broken");
  finishLoads();
  ASSERT_EQ(chain.failedUnit(), "Test Broken");
  chain.dismissFailure();
  EXPECT_EQ(chain.failedUnit(), "");
  // The same unit fails once more after the dismissal, so the name has to come back although it
  // equals the last one reported.
  pick("broken");
  finishLoads();
  ASSERT_EQ(chain.failedUnit(), "Test Broken");
  pick("stereo");
  finishLoads();
  EXPECT_EQ(chain.failedUnit(), "");
  pick("broken");
  finishLoads();
  // The stereo unit is the only row, because failed loads add none. Removing it empties the chain,
  // and the toggle after it then names a row that is gone; neither call may touch the failure.
  chain.removeUnit(0);  // other changes of the chain leave it
  chain.toggleBypass(0);
  EXPECT_EQ(chain.failedUnit(), "Test Broken");
}

// The same plug-in is picked twice on purpose: bypassing row 1 must leave its twin in row 0 alone,
// so rows are addressed by position and not by component.
TEST_F(EffectChainModelsTest, RowsBypassAndRemoveByPosition) {
  pick("stereo");
  pick("stereo");
  pick("switch");
  finishLoads();
  ASSERT_EQ(chain.count(), 3);
  QSignalSpy count(&chain, &EffectChainModel::countChanged);
  chain.toggleBypass(1);
  EXPECT_EQ(chain.index(1).data(EffectChainModel::BypassRole), true);
  // The model's role and the unit itself are both checked, since a row could show a bypass that
  // never reached the sound.
  EXPECT_TRUE(host.hostedUnits()[1].audioUnit->bypass());
  EXPECT_EQ(chain.index(0).data(EffectChainModel::BypassRole), false);
  chain.toggleBypass(1);
  EXPECT_EQ(chain.index(1).data(EffectChainModel::BypassRole), false);
  chain.toggleBypass(3);  // stale row: ignored
  chain.removeUnit(0);
  EXPECT_EQ(chain.count(), 2);
  // The toggles, including the one for the stale row, do not change the count; only the removal
  // signals. Test Switches then moves from row 2 to row 1.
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
  // Units stand in the order they were picked, so index 0 is the switches and index 1 the gain.
  UnitParameterModel switches(host.hostedUnits()[0].audioUnit);
  ASSERT_EQ(switches.rowCount(), 2);
  auto at = [](const QAbstractListModel& m, int row, int role) { return m.index(row).data(role); };
  EXPECT_EQ(at(switches, 0, UnitParameterModel::KindRole), "toggle");
  EXPECT_EQ(at(switches, 0, UnitParameterModel::NameRole), "Mute");
  EXPECT_EQ(at(switches, 1, UnitParameterModel::KindRole), "menu");
  EXPECT_EQ(at(switches, 1, UnitParameterModel::ChoicesRole), QStringList({"Both", "Left", "Right"}));
  EXPECT_EQ(at(switches, 1, UnitParameterModel::ChoiceIndexRole), 0);
  // Arguments are the row and the index of the menu entry. Entry 2 is "Right", which this port
  // stores as 2.0; the entries run from 0 to 2, so the 3 tried below must leave that value in
  // place.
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
  // The row has to be announced even though the unit took 4 instead of the requested 9; otherwise
  // a slider would go on showing a value the unit does not have.
  QSignalSpy changed(&gain, &QAbstractItemModel::dataChanged);
  gain.setValue(0, 9);  // the unit clamps to the port's range; the row shows what it took
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(at(gain, 0, UnitParameterModel::ValueRole).toDouble(), 4.0);
}

TEST_F(EffectChainModelsTest, ARateRelativeLogarithmicPortReadsInHertzOnALogSlider) {
  pick("lowpass");
  finishLoads();
  ASSERT_EQ(host.unitCount(), 1);
  const auto& unit = host.hostedUnits()[0].audioUnit;
  UnitParameterModel model(unit);
  ASSERT_EQ(model.rowCount(), 7);
  auto at = [&](int row, int role) { return model.index(row).data(role); };
  // Cutoff: 0.0001 to 0.45 of the rate, default 0.3375, at the chain's 48 kHz.
  EXPECT_EQ(at(0, UnitParameterModel::ValueTextRole), "16200 Hz");
  EXPECT_EQ(at(0, UnitParameterModel::UnitRole), "Hz");
  // The ends are 0.0001 x 48000 = 4.8 Hz and 0.45 x 48000 = 21600 Hz, and the default is 0.3375 x
  // 48000 = 16200 Hz. On the log scale that is ln 3375 / ln 4500, about 0.966, where a linear
  // slider would stand at 0.75.
  EXPECT_NEAR(at(0, UnitParameterModel::PositionRole).toDouble(), std::log(16200 / 4.8) / std::log(21600 / 4.8), 1e-6);
  model.setPosition(0, 0.5);  // the middle of a log slider is the geometric mean
  // The square root of 4.8 x 21600 = 103680 is about 321.99, which the text rounds to 322.
  EXPECT_NEAR(*unit->parameter(0), std::sqrt(4.8 * 21600), 0.01);
  EXPECT_EQ(at(0, UnitParameterModel::ValueTextRole), "322 Hz");
  // A step of 0 means the slider moves continuously.
  EXPECT_EQ(at(0, UnitParameterModel::PositionStepRole).toDouble(), 0.0);

  EXPECT_EQ(at(1, UnitParameterModel::ValueTextRole), "0.0 dB");
  EXPECT_EQ(at(2, UnitParameterModel::ValueTextRole), "1.00");  // the default of 50 clamped
  EXPECT_EQ(at(3, UnitParameterModel::ValueTextRole), "100 %");
  // Stages, 1 to 4 in whole steps: a slider of three steps.
  EXPECT_DOUBLE_EQ(at(4, UnitParameterModel::PositionStepRole).toDouble(), 1.0 / 3);
  // 1 + 0.4 x 3 = 2.2, which is rounded to 2 stages before it reaches the unit.
  model.setPosition(4, 0.4);
  EXPECT_EQ(*unit->parameter(4), 2.0f);
  EXPECT_EQ(at(4, UnitParameterModel::ValueTextRole), "2");
  EXPECT_EQ(at(5, UnitParameterModel::ValueTextRole), "440 Hz");
  EXPECT_EQ(at(6, UnitParameterModel::ValueTextRole), "0.0 st");
}

TEST(UnitParameterScale, PositionsAreLinearLogarithmicOrWholeSteps) {
  units::ParameterInfo linear{0, "x", "X", -6, 6, 0};
  units::ParameterInfo log{0, "f", "F", 20, 20000, 1000};
  log.logarithmic = true;
  units::ParameterInfo logFromZero = log;  // a ratio scale needs both ends above zero
  logFromZero.minimum = 0;
  units::ParameterInfo whole{0, "n", "N", 1, 10, 1};
  whole.integer = true;
  // With 1000 steps the slider gets no step marks, so its step is 0, but values are still rounded
  // to whole numbers.
  units::ParameterInfo manyWhole{0, "n", "N", 0, 1000, 0};
  manyWhole.integer = true;
  struct Case {
    const char* what;
    units::ParameterInfo info;
    double value, position, step;
  };
  // Linear: 3 lies 9 above -6 in a range of 12, so 0.75. Log: the root of 20 x 20000 is the
  // middle. Whole: 4 is three of nine steps above 1, so 1/3 with a step of 1/9.
  const Case cases[] = {
      {"linear", linear, 3, 0.75, 0},
      {"linear below the range", linear, -9, 0, 0},
      {"log", log, std::sqrt(20.0 * 20000), 0.5, 0},
      {"log low end", log, 20, 0, 0},
      {"log from zero", logFromZero, 10000, 0.5, 0},
      {"whole", whole, 4, 1.0 / 3, 1.0 / 9},
      {"many whole", manyWhole, 250, 0.25, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto scale = UnitParameterScale::of(c.info);
    EXPECT_NEAR(scale.position(c.value), c.position, 1e-9);
    // The way back gives the clamped value: -9 sits at position 0, and position 0 reads as -6.
    EXPECT_NEAR(scale.value(c.position), std::clamp<double>(c.value, c.info.minimum, c.info.maximum), 1e-6);
    EXPECT_DOUBLE_EQ(scale.step(), c.step);
  }
  EXPECT_EQ(UnitParameterScale::of(whole).value(0.45), 5);  // 5.05 rounds to a whole value
  // 0.0004 x 1000 = 0.4 rounds to 0, so rounding does not depend on the step being set.
  EXPECT_EQ(UnitParameterScale::of(manyWhole).value(0.0004), 0);
  EXPECT_EQ(UnitParameterScale::of(log).value(2), 20000);  // positions outside 0..1 stop at the ends
}

TEST(UnitParameterScale, SlidersWithoutBoundsGetARangeAroundTheDefault) {
  units::ParameterInfo open;
  // Infinite bounds stand for a port that gives none; a slider cannot be drawn over them, so
  // finite ends are derived from the default.
  open.minimum = -INFINITY;
  open.maximum = INFINITY;
  open.defaultValue = 3;
  auto range = [](const units::ParameterInfo& info) {
    const auto s = UnitParameterScale::of(info);
    return std::pair<float, float>{s.low, s.high};
  };
  EXPECT_EQ(range(open), (std::pair<float, float>{0, 3}));
  open.defaultValue = -2;
  // A negative default becomes the low end, and the range still has a width: -2 to -1.
  EXPECT_EQ(range(open), (std::pair<float, float>{-2, -1}));
  units::ParameterInfo bounded;
  bounded.minimum = -6;
  bounded.maximum = 6;
  EXPECT_EQ(range(bounded), (std::pair<float, float>{-6, 6}));
}

TEST(UnitValueText, DecimalsFollowTheUnitAndTheSize) {
  // The low end doubles as the default, which plays no part in the text.
  auto info = [](const char* unit, float lo, float hi, bool integer = false) {
    units::ParameterInfo p{0, "p", "P", lo, hi, lo};
    p.unit = unit;
    p.integer = integer;
    return p;
  };
  struct Case {
    units::ParameterInfo info;
    double value;
    const char* text;
  };
  // Range against size: 0.125 in 0 to 0.5 gets three decimals, 0.5 in 0 to 1 two, 2.26 in 0 to 10
  // one and 440 in 0 to 1000 none. Frequencies ignore the range, so 48 Hz keeps a decimal on an
  // axis reaching 21600. An empty unit leaves no trailing blank, and a value that is not a number
  // shows as a dash without its unit.
  const Case cases[] = {
      {info("Hz", 4.8f, 21600), 16201.2, "16201 Hz"},  // frequencies and times by their own size
      {info("Hz", 4.8f, 21600), 48, "48.0 Hz"},
      {info("Hz", 4.8f, 21600), 4.8, "4.80 Hz"},
      {info("ms", 0, 5000), 20, "20.0 ms"},
      {info("ms", 0, 5000), 1500, "1500 ms"},
      {info("s", 0, 30), 1.5, "1.50 s"},
      {info("dB", -70, 20), -6, "-6.0 dB"},  // dB with one decimal
      {info("dB", -70, 20), -0.04, "0.0 dB"},  // no "-0.0"
      {info("%", 0, 100), 50, "50 %"},  // the rest by the size of the range
      {info("", 0, 1), 0.5, "0.50"},
      {info("", 0, 10), 2.26, "2.3"},
      {info("", 0, 0.5f), 0.125, "0.125"},
      {info("", 0, 1000), 440, "440"},
      {info("", 1, 10, true), 3, "3"},  // whole numbers
      {info("semi", -12, 12, true), -7, "-7 semi"},
      {info("", -INFINITY, INFINITY), 12.5, "12.5"},
      {info("dB", -70, 20), NAN, "—"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(unitValueText(c.info, c.value), c.text);
  }
}

}  // namespace
}  // namespace pelorin::ui

// The application object is created before any test makes a model. Its event loop is never
// entered: the tests run queued work by hand through finishLoads().
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
