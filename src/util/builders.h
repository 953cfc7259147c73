// Accumulators that keep their pieces apart and join them only on request: CArrayBuilder for
// byte blocks (the HTTP client collects a body with it), CStringBuilder for text pieces with
// conversions of the result to bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "base/types.h"

namespace launcher {

class CArrayBuilder {
 public:
  CArrayBuilder() = default;
  ~CArrayBuilder() { Reset(); }
  CArrayBuilder(const CArrayBuilder&) = default;
  CArrayBuilder& operator=(const CArrayBuilder&) = default;

  // Copies the first `length` bytes (-1: all of them) as a new chunk; 0 or less adds nothing.
  // A length beyond the array raises the invalid-argument error 5; a count or total beyond the
  // 32-bit range raises the overflow error 6. Returns the builder for chaining.
  CArrayBuilder& Append(const Bytes& bytes, std::int32_t length = -1);
  // All chunks in append order; no elements when nothing was appended.
  Bytes ToArray() const;
  // ToArray read as UTF-16LE, two bytes per code unit (an odd last byte is no code unit).
  Text ToString() const;
  void Reset();

  std::int32_t Count() const { return count_; }
  std::int32_t Total() const { return total_; }

 private:
  struct Chunk {
    Bytes data;
    std::int32_t length = 0;
  };
  std::vector<Chunk> chunks_;
  std::int32_t count_ = 0;
  std::int32_t total_ = 0;
};

class CStringBuilder {
 public:
  CStringBuilder() = default;
  ~CStringBuilder() { Reset(); }
  CStringBuilder(const CStringBuilder&) = default;
  CStringBuilder& operator=(const CStringBuilder&) = default;

  CStringBuilder& Append(TextView text);
  // The text, then "\r\n" as a part of its own.
  CStringBuilder& AppendLine(TextView text);
  Text ToString() const;
  // UTF-16LE bytes of ToString, no byte-order mark.
  Bytes ToArray() const;
  // ToString in the ANSI code page of the locale (its language ID, the low 16 bits).
  Bytes ToAnsiArray(std::int32_t lcid) const;
  // ToString in the code page, as WideCharToMultiByte converts it. An empty result (an empty
  // builder, an unknown code page) raises the invalid-argument error 5 instead of giving an
  // empty array.
  Bytes ToAnsiArrayByCP(std::int32_t codePage) const;
  void Reset();

  std::int32_t Count() const { return count_; }

 private:
  void AddPart(Text part);

  std::vector<Text> parts_;
  std::int32_t count_ = 0;
};

}  // namespace launcher
