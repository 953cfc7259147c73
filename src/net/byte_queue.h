// A byte string that grows at the back and is taken from the front without copying what stays:
// the socket's receive and send buffers, which must not cost a copy of everything held on every
// append and every cut.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/types.h"

namespace launcher {

class ByteQueue {
 public:
  std::size_t Size() const { return end_ - begin_; }
  bool Empty() const { return begin_ == end_; }
  const std::uint8_t* Data() const { return storage_ ? storage_.get() + begin_ : nullptr; }

  void Append(const std::uint8_t* data, std::size_t size);
  // Room for `size` more bytes at the back, to be filled in place and then kept with Commit.
  std::uint8_t* PrepareAppend(std::size_t size);
  void Commit(std::size_t size) { end_ += size; }
  // Drops the first `size` bytes (at most all of them).
  void Consume(std::size_t size);
  // Removes (or, when peek, copies) the first `size` bytes.
  Bytes Take(std::size_t size, bool peek = false);
  void Clear();

 private:
  std::unique_ptr<std::uint8_t[]> storage_;  // not zero-filled: every byte is written before use
  std::size_t capacity_ = 0;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};

}  // namespace launcher
