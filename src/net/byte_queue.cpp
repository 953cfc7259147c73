/*
 * Keeps the held bytes as the window between begin_ and end_ inside one heap block. Appends write
 * past end_ and consumes move begin_ forward. The held bytes are moved to the front only when the
 * tail lacks room, and PrepareAppend followed by Commit lets a caller fill the tail in place.
 */
#include "net/byte_queue.h"

#include <algorithm>
#include <cstring>

namespace launcher {

std::uint8_t* ByteQueue::PrepareAppend(std::size_t size) {
  if (capacity_ - end_ >= size) return storage_.get() + end_;
  const std::size_t held = Size();
  if (begin_ > 0 && capacity_ - held >= size && begin_ >= held) {
    // Enough room once the taken front is reclaimed, and moving what stays is cheap compared
    // with what was taken since the last move.
    std::memmove(storage_.get(), storage_.get() + begin_, held);
  } else {
    // Growing to at least double with a 4096-byte floor keeps appends cheap over time; holding 100
    // bytes in a 4096-byte block and asking for 5000 more gives max(5100, 8192, 4096) = 8192.
    const std::size_t wanted = std::max({held + size, capacity_ * 2, std::size_t{4096}});
    auto grown = std::unique_ptr<std::uint8_t[]>(new std::uint8_t[wanted]);
    if (held > 0) std::memcpy(grown.get(), storage_.get() + begin_, held);
    storage_ = std::move(grown);
    capacity_ = wanted;
  }
  begin_ = 0;
  end_ = held;
  return storage_.get() + end_;
}

void ByteQueue::Append(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return;
  std::memcpy(PrepareAppend(size), data, size);
  Commit(size);
}

void ByteQueue::Consume(std::size_t size) {
  begin_ += std::min(size, Size());
  // Once the queue is empty both ends go back to zero, so the next append starts at the front of
  // the block without a move.
  if (begin_ == end_) begin_ = end_ = 0;
}

Bytes ByteQueue::Take(std::size_t size, bool peek) {
  size = std::min(size, Size());
  Bytes out(Data(), Data() + size);
  if (!peek) Consume(size);
  return out;
}

void ByteQueue::Clear() {
  storage_.reset();
  capacity_ = begin_ = end_ = 0;
}

}  // namespace launcher
