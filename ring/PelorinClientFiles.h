#pragma once
// Layout of the two per-application files between the side that sees the
// virtual device's clients and the program: the client file (one 276-byte
// record per client, no header, host byte order) and the volume file (one
// 8-byte record per client volume chosen in the program), both in the ring
// folder (RingFolder.h, which names them). Declarations only.
#include <cstddef>
#include <cstdint>

namespace pelorin::ring {

// Client record: id, process id, NUL-terminated UTF-8 name, linear volume,
// current linear level, mute flag.
inline constexpr std::size_t kClientRecordSize = 276;
inline constexpr std::size_t kClientIdOffset = 0;       // std::uint32_t
inline constexpr std::size_t kClientProcessOffset = 4;  // std::int32_t
inline constexpr std::size_t kClientNameOffset = 8;
inline constexpr std::size_t kClientNameSize = 256;
inline constexpr std::size_t kClientVolumeOffset = 264;  // float
inline constexpr std::size_t kClientPeakOffset = 268;    // float
inline constexpr std::size_t kClientMutedOffset = 272;   // std::int32_t, non-zero: muted

// Volume record: client id (std::uint32_t), then the linear volume (float).
inline constexpr std::size_t kVolumeRecordSize = 8;

static_assert(kClientNameOffset + kClientNameSize == kClientVolumeOffset);
static_assert(kClientMutedOffset + 4 == kClientRecordSize);

}  // namespace pelorin::ring
