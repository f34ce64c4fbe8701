#pragma once
// Pixel buffers: one image in 32-bit BGRA (blue, green, red, alpha bytes in
// that order), rows bytesPerRow apart (at least width * 4, rounded up to 64
// so rows stay aligned for the scalers). A pool hands out buffers of one size
// and takes them back when their last reference goes.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace pelorin::media {

class PixelBuffer {
 public:
  static constexpr int kBytesPerPixel = 4;
  // bytesPerRow 0 picks the aligned default; a smaller value than width * 4
  // is raised to it.
  PixelBuffer(int width, int height, std::size_t bytesPerRow = 0);

  int width() const { return width_; }
  int height() const { return height_; }
  std::size_t bytesPerRow() const { return bytesPerRow_; }
  std::uint8_t* baseAddress() { return data_.data(); }
  const std::uint8_t* baseAddress() const { return data_.data(); }
  std::uint8_t* row(int y) { return data_.data() + static_cast<std::size_t>(y) * bytesPerRow_; }
  const std::uint8_t* row(int y) const { return data_.data() + static_cast<std::size_t>(y) * bytesPerRow_; }
  // Fills every pixel with one colour.
  void fill(std::uint8_t b, std::uint8_t g, std::uint8_t r, std::uint8_t a = 255);

 private:
  int width_;
  int height_;
  std::size_t bytesPerRow_;
  std::vector<std::uint8_t> data_;
};

using PixelBufferRef = std::shared_ptr<PixelBuffer>;

class PixelBufferPool {
 public:
  PixelBufferPool(int width, int height);

  int width() const { return width_; }
  int height() const { return height_; }
  // A free buffer of the pool's size (a new one when none is free). Its
  // contents are whatever the last user left.
  PixelBufferRef makeBuffer();
  // Makes buffers until `count` wait for reuse, so that a live source's
  // first frames find them made instead of allocating on its thread.
  void reserve(std::size_t count);
  // Buffers waiting for reuse.
  std::size_t freeCount() const;

 private:
  struct Shelf {
    std::mutex mutex;
    std::vector<std::unique_ptr<PixelBuffer>> free;
  };
  int width_;
  int height_;
  std::shared_ptr<Shelf> shelf_;  // outlives the pool while buffers are out
};

}  // namespace pelorin::media
