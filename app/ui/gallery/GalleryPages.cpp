#include "GalleryPages.h"

#include <cmath>
#include <random>
#include <vector>

#include "EffectsPages.h"
#include "EditorPages.h"
#include "Equalizer.h"
#include "MainViewSettings.h"
#include "OnboardingPages.h"
#include "SidebarPages.h"
#include "RecordingPages.h"
#include "SpectrumAnalyzer.h"
#include "StemPages.h"

namespace pelorin::ui::gallery {
namespace {

// Feeds the analyser a test signal (three tones over soft noise) long enough
// for its smoothing to settle, then publishes the spectrum.
audio::SpectrumAnalyzer* analyzerWithTestSignal(QObject& owner) {
  auto* analyzer = new audio::SpectrumAnalyzer(4096, &owner);
  std::mt19937 noise(7);
  std::normal_distribution<float> gauss(0.0f, 0.02f);
  std::vector<float> block(4096);
  std::size_t t = 0;
  for (int b = 0; b < 48; ++b) {
    for (float& s : block) {
      const double time = static_cast<double>(t++) / 48000.0;
      s = static_cast<float>(0.3 * std::sin(2 * M_PI * 110 * time) + 0.15 * std::sin(2 * M_PI * 1000 * time) +
                             0.05 * std::sin(2 * M_PI * 6000 * time)) +
          gauss(noise);
    }
    analyzer->process(block.data(), static_cast<std::uint32_t>(block.size()));
  }
  analyzer->publish();
  return analyzer;
}

std::function<QVariantMap(QObject&)> mainViewFixture(const QString& mode, bool floating, bool canDetach) {
  return [=](QObject& owner) {
    auto* equalizer = new audio::Equalizer(&owner);
    const double gains[] = {4.5, 3, 1.5, 0, -2, -3.5, -1, 2, 5, 6.5};
    for (int i = 0; i < equalizer->bandCount(); ++i) equalizer->setGain(i, gains[i % 10]);
    equalizer->setGlobalGain(-1.5);
    auto* settings = MainViewSettings::inMemory().release();
    settings->setParent(&owner);
    return QVariantMap{{"equalizer", QVariant::fromValue<QObject*>(equalizer)},
                       {"analyzer", QVariant::fromValue<QObject*>(analyzerWithTestSignal(owner))},
                       {"settings", QVariant::fromValue(settings)},
                       {"eqMode", mode},
                       {"isFloatingWindow", floating},
                       {"canDetach", canDetach}};
  };
}

}  // namespace

std::vector<Page> pages() {
  const QUrl mainView("qrc:/Pelorin/MainWindow/MainView.qml");
  std::vector<Page> list;
  list.push_back({"kit", QUrl("qrc:/Pelorin/Gallery/KitPage.qml"), {}});
  list.push_back({"main-basic", mainView, mainViewFixture("Básico", true, true)});
  list.push_back({"main-advanced", mainView, mainViewFixture("Avanzado", true, true)});
  list.push_back({"main-expert", mainView, mainViewFixture("Experto", true, true)});
  list.push_back({"main-popover", mainView, mainViewFixture("Avanzado", false, true)});
  appendSidebarPages(list);
  for (Page& page : recordingPages()) list.push_back(std::move(page));
  for (Page& page : onboardingPages()) list.push_back(std::move(page));
  for (auto& page : effectsPages()) list.push_back(std::move(page));
  addStemPages(list);
  for (Page& page : editorPages()) list.push_back(std::move(page));
  return list;
}

}  // namespace pelorin::ui::gallery
