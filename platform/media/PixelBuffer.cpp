/*
 * Allocates zeroed BGRA images and recycles them through a pool. makeBuffer() takes a buffer off a
 * mutex-guarded shelf or allocates one, and the reference's deleter puts it back there. Deleters
 * hold the shelf only weakly, so buffers may outlive their pool and are then simply freed.
 */
#include "PixelBuffer.h"

#include <algorithm>
#include <stdexcept>

namespace pelorin::media {

PixelBuffer::PixelBuffer(int width, int height, std::size_t bytesPerRow)
    : width_(width), height_(height) {
  if (width <= 0 || height <= 0) throw std::invalid_argument("pixel buffer size must be positive");
  const std::size_t minimum = static_cast<std::size_t>(width) * kBytesPerPixel;
  // Width 100 needs 400 bytes, which the default rounds up to 448; an explicit stride is raised to
  // the minimum but not aligned.
  bytesPerRow_ = bytesPerRow == 0 ? (minimum + 63) / 64 * 64 : std::max(bytesPerRow, minimum);
  data_.assign(bytesPerRow_ * static_cast<std::size_t>(height), 0);
}

void PixelBuffer::fill(std::uint8_t b, std::uint8_t g, std::uint8_t r, std::uint8_t a) {
  for (int y = 0; y < height_; ++y) {
    std::uint8_t* p = row(y);
    for (int x = 0; x < width_; ++x, p += 4) {
      p[0] = b;
      p[1] = g;
      p[2] = r;
      p[3] = a;
    }
  }
}

PixelBufferPool::PixelBufferPool(int width, int height)
    : width_(width), height_(height), shelf_(std::make_shared<Shelf>()) {}

PixelBufferRef PixelBufferPool::makeBuffer() {
  std::unique_ptr<PixelBuffer> buffer;
  {
    std::lock_guard lock(shelf_->mutex);
    if (!shelf_->free.empty()) {
      buffer = std::move(shelf_->free.back());
      shelf_->free.pop_back();
    }
  }
  // Runs after the lock is dropped, so other threads can use the shelf during the allocation.
  if (!buffer) buffer = std::make_unique<PixelBuffer>(width_, height_);
  std::weak_ptr<Shelf> shelf = shelf_;
  return PixelBufferRef(buffer.release(), [shelf](PixelBuffer* returned) {
    std::unique_ptr<PixelBuffer> owned(returned);
    // `alive` is declared before the lock, so the mutex is unlocked before the last shelf
    // reference can go.
    if (const auto alive = shelf.lock()) {
      std::lock_guard lock(alive->mutex);
      alive->free.push_back(std::move(owned));
    }
  });
}

void PixelBufferPool::reserve(std::size_t count) {
  std::lock_guard lock(shelf_->mutex);
  while (shelf_->free.size() < count) shelf_->free.push_back(std::make_unique<PixelBuffer>(width_, height_));
}

std::size_t PixelBufferPool::freeCount() const {
  std::lock_guard lock(shelf_->mutex);
  return shelf_->free.size();
}

}  // namespace pelorin::media
