/*
 * Turns what the audio system asks of a device into requests on one server node. Volume and mute
 * are built as Props pods on the stack and set on the node's proxy, while a unit's stream is
 * opened with the node's name as its target and wrapped for the unit. Each request takes the
 * loop's lock before it looks at the proxy, because setNode can change it on the loop's thread.
 */
#include "MirroredDevice.h"

#include <pipewire/pipewire.h>
#include <spa/param/props.h>
#include <spa/pod/builder.h>

#include "GraphStream.h"
#include "ServerConnection.h"
#include "SpaPods.h"
#include "PipeWireLog.h"

namespace pelorin::sim::pw {
namespace {

// A unit's stream as the unit sees it.
class DeviceStream : public UnitStream {
 public:
  explicit DeviceStream(std::unique_ptr<GraphStream> stream) : stream_(std::move(stream)) {}
  bool stop() override { return stream_->stop(); }
  bool cycleReturned() const override { return stream_->cycleReturned(); }
  std::uint64_t underruns() const override { return stream_->underruns(); }

 private:
  std::unique_ptr<GraphStream> stream_;
};

}  // namespace

MirroredDevice::MirroredDevice(ServerConnection& connection, std::string nodeName, NodeRole role)
    : connection_(connection), nodeName_(std::move(nodeName)), role_(role) {}

void MirroredDevice::setNode(pw_node* node, std::uint32_t channelVolumes) {
  node_ = node;
  channelVolumes_ = channelVolumes;
}

// The scalar is cubed into a linear gain first, so 0.5 reaches the node as 0.125; the node's count
// of channel volumes goes into the pod with it.
void MirroredDevice::requestVolume(float scalar) {
  pipewire::ThreadLoop::Lock lock(connection_.loop());
  if (!node_) return;
  std::uint8_t buffer[512];
  spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
  pw_node_set_param(node_, SPA_PARAM_Props, 0, buildVolumeProps(builder, gainFromScalar(scalar), channelVolumes_));
}

void MirroredDevice::requestMute(bool muted) {
  pipewire::ThreadLoop::Lock lock(connection_.loop());
  if (!node_) return;
  std::uint8_t buffer[256];
  spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
  pw_node_set_param(node_, SPA_PARAM_Props, 0, buildMuteProps(builder, muted));
}

std::unique_ptr<UnitStream> MirroredDevice::openStream(const UnitStreamRequest& request) {
  pipewire::ThreadLoop::Lock lock(connection_.loop());
  const bool output = request.direction == scope::kOutput;
  // The direction must match the node's role: an output request on an Input node gets null, as
  // does a request after the node is gone.
  if (!node_ || output != (role_ == NodeRole::Output)) return nullptr;
  auto stream = openUnitStream(connection_, request, nodeName_);
  if (!stream) return nullptr;
  return std::make_unique<DeviceStream>(std::move(stream));
}

}  // namespace pelorin::sim::pw
