#pragma once
// One still image of a content filter at the configured size (the preview
// of a source before recording).
#include "CaptureTypes.h"

namespace pelorin::capture {

// Throws CaptureError.
VideoFrame captureImage(const ContentFilter& filter, const StreamConfiguration& configuration);

}  // namespace pelorin::capture
