// PCM buffers and the converter between formats.
#include <gtest/gtest.h>

#include <cmath>

#include "AudioConverter.h"
#include "MediaError.h"

using namespace pelorin::media;

// Checks how PCM buffers lay out their channels and how the converter changes sample type, channel
// count and rate. Samples go in through the channel pointers, the frame length marks how many
// count, and the converter adds its result to an output buffer that the tests compare with
// computed values.
TEST(PCMBuffer, PlanesFollowTheLayout) {
  PCMBuffer planar({SampleFormat::float32, 48000, 2, false}, 16);
  EXPECT_EQ(planar.planeCount(), 2);
  EXPECT_NE(planar.floatChannel(0), planar.floatChannel(1));
  PCMBuffer interleaved({SampleFormat::int16, 44100, 2, true}, 16);
  EXPECT_EQ(interleaved.planeCount(), 1);
  // Interleaved channels share one base pointer, so callers step themselves: frame i's right
  // sample is at 2 * i + 1.
  EXPECT_EQ(interleaved.int16Channel(1), interleaved.int16Channel(0));
  // A length beyond the capacity is clamped to it, here 100 to 16.
  interleaved.setFrameLength(100);
  EXPECT_EQ(interleaved.frameLength(), 16u);
}

TEST(AudioConverter, FloatToInterleavedInt16MonoToStereo) {
  PCMBuffer in({SampleFormat::float32, 48000, 1, false}, 4);
  const float values[] = {0.0f, 0.5f, -0.5f, 1.0f};
  std::copy(std::begin(values), std::end(values), in.floatChannel(0));
  in.setFrameLength(4);
  AudioConverter converter(in.format(), {SampleFormat::int16, 48000, 2, true});
  PCMBuffer out(converter.outputFormat(), 8);
  EXPECT_EQ(converter.convert(in, out), 4u);
  const std::int16_t* s = out.int16Channel(0);
  for (int i = 0; i < 4; ++i) {
    // The tolerance of 1 absorbs rounding: 0.5 * 32767 is 16383.5.
    EXPECT_NEAR(s[2 * i], values[i] * 32767, 1) << i;
    EXPECT_EQ(s[2 * i], s[2 * i + 1]) << "both sides carry the mono channel";
  }
}

TEST(AudioConverter, RateChangeKeepsTheLengthAndTheTone) {
  const AudioFormat from{SampleFormat::float32, 44100, 2, true};
  const AudioFormat to{SampleFormat::float32, 48000, 2, false};
  AudioConverter converter(from, to);
  PCMBuffer in(from, 4410);
  // Ten blocks of 4410 frames make 1 s, so 48000 frames are due. `out` is never reset: each
  // convert() appends to it, and flush() adds what the resampler still holds.
  PCMBuffer out(to, 48000 + 1024);
  for (int block = 0; block < 10; ++block) {
    for (int i = 0; i < 4410; ++i) {
      const float v = std::sin(2 * M_PI * 1000 * (block * 4410 + i) / 44100.0);
      in.floatChannel(0)[2 * i] = in.floatChannel(0)[2 * i + 1] = v;
    }
    in.setFrameLength(4410);
    converter.convert(in, out);
  }
  converter.flush(out);
  EXPECT_NEAR(out.frameLength(), 48000, 2);
  // The middle of the output is still a 1 kHz sine at the new rate.
  double err = 0;
  const float* left = out.floatChannel(0);
  int best = 0;
  double bestErr = 1e9;
  // One period is 48000 / 1000 = 48 samples, so these shifts try every whole-sample phase. A
  // constant delay is therefore tolerated, while a distorted tone is not; the window lies well
  // away from both ends.
  for (int shift = 0; shift < 48; ++shift) {
    err = 0;
    for (int i = 10000; i < 10480; ++i) err += std::abs(left[i] - std::sin(2 * M_PI * 1000 * (i + shift) / 48000.0));
    if (err < bestErr) bestErr = err, best = shift;
  }
  EXPECT_LT(bestErr / 480, 0.01) << "shift " << best;
}

TEST(AudioConverter, RefusesInvalidFormats) {
  // With an input rate of 0 the constructor itself throws.
  EXPECT_THROW(AudioConverter({SampleFormat::float32, 0, 2, false}, {}), MediaError);
}
