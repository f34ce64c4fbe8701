/*
 * Shows one QML page in eight fixed states that differ only in the initial properties handed to
 * it. Steps count from 0, while the picture names count from 1.
 */
#include "OnboardingPages.h"

namespace pelorin::ui::gallery {

std::vector<Page> onboardingPages() {
  const QUrl page("qrc:/Pelorin/Gallery/OnboardingPage.qml");
  // Returns a fixture that holds copies of the arguments, as it runs only when the page is loaded.
  // still(2, "success", {}, true) gives step 2, no error text and a detected device.
  auto still = [](int step, QString install = QStringLiteral("idle"), QString error = {}, bool detected = false) {
    return [=](QObject&) {
      return QVariantMap{{"step", step}, {"installState", install}, {"installError", error}, {"deviceDetected", detected}};
    };
  };
  return {
      {"onboarding-1-welcome", page, still(0)},
      {"onboarding-2-driver", page, still(1)},
      {"onboarding-2-driver-installing", page, still(1, "installing")},
      {"onboarding-2-driver-installed", page, still(1, "success")},
      {"onboarding-2-driver-error", page,
       still(1, "error", "No se pudo instalar el driver: Request dismissed by the user")},
      {"onboarding-3-device", page, still(2)},
      {"onboarding-3-device-detected", page, still(2, "success", {}, true)},
      {"onboarding-4-done", page, still(3)},
  };
}

}  // namespace pelorin::ui::gallery
