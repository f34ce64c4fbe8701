// Export settings: defaults, the enumerations' raw values, the presets, the
// output-size rule and which writes notify.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "ExportEnums.h"
#include "ExportSettings.h"
#include "GradientPreset.h"

using namespace pelorin::editor;

// These tests pin down values that other code can depend on: the defaults of a new ExportSettings,
// the order and contents of the gradient presets, and the raw values of the enumerations. They
// also check that a setter signals only when the value changes, and how the output size follows
// from resolution and source size.
TEST(ExportSettings, StartsFromTheDefaults) {
  ExportSettings settings;
  EXPECT_EQ(settings.backgroundType(), BackgroundType::gradient);
  EXPECT_EQ(settings.selectedGradient().id, "sunset");
  EXPECT_EQ(settings.solidColor(), srgb(0.1, 0.1, 0.3));
  // The default colour and the preset at index 7 must stay equal; changing one means changing the
  // other.
  EXPECT_EQ(settings.solidColor(), GradientPreset::all()[7].colors[0]);  // midnight's first colour
  EXPECT_TRUE(settings.backgroundImageURL().isEmpty());
  EXPECT_EQ(settings.padding(), 40);
  EXPECT_EQ(settings.cornerRadius(), 12);
  EXPECT_TRUE(settings.shadowEnabled());
  EXPECT_EQ(settings.resolution(), ExportResolution::native);
  EXPECT_EQ(settings.codec(), VideoCodec::h264);
  EXPECT_EQ(rawValue(settings.framerate()), 60);
  EXPECT_FALSE(settings.autoZoomEnabled());
  EXPECT_DOUBLE_EQ(settings.autoZoomLevel(), 1.6);
}

TEST(ExportSettings, OnlyRealChangesNotify) {
  ExportSettings settings;
  QSignalSpy padding(&settings, &ExportSettings::paddingChanged);
  // 40 is the default already, so this write must stay silent.
  settings.setPadding(40);
  EXPECT_EQ(padding.count(), 0);
  settings.setPadding(41);
  EXPECT_EQ(padding.count(), 1);

  QSignalSpy gradient(&settings, &ExportSettings::selectedGradientChanged);
  // Preset 0 is sunset, the default selection.
  settings.setSelectedGradient(GradientPreset::all()[0]);
  EXPECT_EQ(gradient.count(), 0);
  settings.setSelectedGradient(GradientPreset::all()[1]);
  EXPECT_EQ(gradient.count(), 1);

  QSignalSpy radius(&settings, &ExportSettings::cornerRadiusChanged);
  QSignalSpy shadow(&settings, &ExportSettings::shadowEnabledChanged);
  settings.setCornerRadius(12);
  settings.setShadowEnabled(true);
  // Counts can't be negative, so a sum of 0 means neither signal fired.
  EXPECT_EQ(radius.count() + shadow.count(), 0);
  settings.setCornerRadius(0);
  settings.setShadowEnabled(false);
  EXPECT_EQ(radius.count(), 1);
  EXPECT_EQ(shadow.count(), 1);
}

TEST(GradientPresets, TwelveInOrderWithTheirDirections) {
  const auto& all = GradientPreset::all();
  ASSERT_EQ(all.size(), 12u);
  // The order matters beyond display: tests here pick presets by index, such as 0 for the default
  // and 7 for midnight.
  const char* ids[] = {"sunset", "ocean", "lavender", "mint",   "aurora", "ember",
                       "forest", "midnight", "candy", "arctic", "storm",  "neon"};
  for (size_t i = 0; i < all.size(); ++i) {
    SCOPED_TRACE(ids[i]);
    EXPECT_EQ(all[i].id, ids[i]);
    ASSERT_EQ(all[i].colors.size(), 2u);
    const QString id = all[i].id;
    // Points are in unit coordinates with three directions in use: left to right here, top to
    // bottom next, and corner to corner for the rest.
    if (id == "aurora" || id == "neon") {
      EXPECT_EQ(all[i].startPoint, QPointF(0, 0.5));
      EXPECT_EQ(all[i].endPoint, QPointF(1, 0.5));
    } else if (id == "ocean" || id == "forest" || id == "midnight" || id == "arctic") {
      EXPECT_EQ(all[i].startPoint, QPointF(0.5, 0));
      EXPECT_EQ(all[i].endPoint, QPointF(0.5, 1));
    } else {
      EXPECT_EQ(all[i].startPoint, QPointF(0, 0));
      EXPECT_EQ(all[i].endPoint, QPointF(1, 1));
    }
  }
  EXPECT_EQ(all[0].colors[0], srgb(0.95, 0.4, 0.6));
  EXPECT_EQ(all[11].colors[1], srgb(0.0, 0.5, 1.0));
  // Compares addresses, not contents: a second call must return the same list.
  EXPECT_EQ(&GradientPreset::all(), &all);  // built once and shared

  GradientPreset other = all[0];
  EXPECT_EQ(other, all[0]);
  // The id stays the same, so this shows that equality looks at the colours too.
  other.colors[1] = srgb(0.3, 0.4, 0.91);
  EXPECT_FALSE(other == all[0]);
}

TEST(ExportEnums, RawValuesRoundTripAndStrangersGiveNothing) {
  // The raw value is the exact Spanish word: neither the English one nor the enumerator's own name
  // is accepted.
  EXPECT_EQ(backgroundTypeFromRaw("Gradiente"), BackgroundType::gradient);
  EXPECT_EQ(backgroundTypeFromRaw("Gradient"), std::nullopt);
  EXPECT_EQ(backgroundTypeFromRaw("gradient"), std::nullopt);
  EXPECT_EQ(backgroundTypeFromRaw("Oculto"), BackgroundType::hidden);
  EXPECT_EQ(rawValue(BackgroundType::solidColor), "Color");
  EXPECT_EQ(rawValue(BackgroundType::image), "Imagen");
  EXPECT_EQ(resolutionFromRaw("Nativa"), ExportResolution::native);
  EXPECT_EQ(rawValue(ExportResolution::p720), "720p");
  EXPECT_EQ(codecFromRaw("H.265"), VideoCodec::h265);
  EXPECT_EQ(rawValue(VideoCodec::h265), "H.265");
  EXPECT_EQ(framerateFromRaw(30), VideoFramerate::fps30);
  EXPECT_EQ(framerateFromRaw(25), std::nullopt);
}

// The width is fixed at 1920 or 1280 and the height follows the source's proportions with the
// fraction dropped: 1280 * 768 / 1366 is 719.65 and gives 719. Odd heights stay odd. For 1000x2050
// the exact height at 1920 is 3936, but 3935 is expected: the scale 1.92 is not exact in floating
// point, so the product can fall just short before the fraction goes. Reordering the arithmetic
// could change that row. The native resolution returns the source size untouched.
TEST(ExportEnums, OutputSizeTable) {
  struct Case {
    ExportResolution resolution;
    int width, height;
    int outWidth, outHeight;
  } cases[] = {
      {ExportResolution::p1080, 1280, 720, 1920, 1080}, {ExportResolution::p720, 1280, 720, 1280, 720},
      {ExportResolution::p1080, 1366, 768, 1920, 1079}, {ExportResolution::p720, 1366, 768, 1280, 719},
      {ExportResolution::p1080, 1080, 1920, 1920, 3413}, {ExportResolution::p720, 1080, 1920, 1280, 2275},
      {ExportResolution::p1080, 1000, 2050, 1920, 3935}, {ExportResolution::p720, 1000, 2050, 1280, 2624},
      {ExportResolution::native, 1001, 777, 1001, 777},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " " << rawValue(c.resolution).toStdString());
    const auto size = outputSize(c.resolution, c.width, c.height);
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(size->width(), c.outWidth);
    EXPECT_EQ(size->height(), c.outHeight);
  }
  // A width of 0 leaves no proportions to scale by, so there is no size.
  EXPECT_EQ(outputSize(ExportResolution::p1080, 0, 1080), std::nullopt);
  // Scaling by 1280 would make the height 2.56 million million, far beyond an int, so the result
  // is nothing and not an overflowed number.
  EXPECT_EQ(outputSize(ExportResolution::p720, 1, 2'000'000'000), std::nullopt);
}
