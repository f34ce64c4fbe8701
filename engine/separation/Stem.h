#pragma once
// The six stems, in the separation network's output order. Results, stem file
// names ("{name}.wav") and the job protocol's stem lists follow this order.
#include <array>
#include <string_view>

namespace veltrum {

enum class Stem { Drums, Bass, Other, Vocals, Guitar, Piano };

inline constexpr std::array<Stem, 6> kStems{Stem::Drums, Stem::Bass,   Stem::Other,
                                            Stem::Vocals, Stem::Guitar, Stem::Piano};

// "drums", "bass", "other", "vocals", "guitar", "piano".
constexpr std::string_view stem_name(Stem stem) {
  constexpr std::array<std::string_view, 6> kNames{"drums", "bass", "other", "vocals", "guitar", "piano"};
  return kNames[static_cast<std::size_t>(stem)];
}

}  // namespace veltrum
