// The value-with-a-type-code that the socket object's data calls take and fill: a small model of
// the Variant of the socket's original language, holding the types those calls know.
#pragma once

#include <cstdint>
#include <optional>
#include <variant>

#include "base/types.h"

namespace launcher {

// VarType codes.
inline constexpr std::int32_t vbEmpty = 0;
inline constexpr std::int32_t vbInteger = 2;
inline constexpr std::int32_t vbLong = 3;
inline constexpr std::int32_t vbSingle = 4;
inline constexpr std::int32_t vbDouble = 5;
inline constexpr std::int32_t vbCurrency = 6;
inline constexpr std::int32_t vbDate = 7;
inline constexpr std::int32_t vbString = 8;
inline constexpr std::int32_t vbBoolean = 11;
inline constexpr std::int32_t vbByte = 17;
inline constexpr std::int32_t vbByteArray = 8209;  // vbArray | vbByte

// A 64-bit integer scaled by 10 000.
struct Currency {
  std::int64_t scaled = 0;
  bool operator==(const Currency&) const = default;
};
// Days since 30 December 1899, the day's time as the fraction.
struct Date {
  double serial = 0;
  bool operator==(const Date&) const = default;
};

class Variant {
 public:
  using Storage = std::variant<std::monostate, std::int16_t, std::int32_t, float, double, Currency,
                               Date, Text, bool, std::uint8_t, Bytes>;

  Variant() = default;
  Variant(Bytes bytes) : value_(std::move(bytes)) {}  // NOLINT: a byte array reads naturally
  Variant(Text text) : value_(std::move(text)) {}     // NOLINT
  Variant(const char16_t* text) : value_(Text(text)) {}  // NOLINT

  static Variant Integer(std::int16_t v) { return Variant(Storage(v)); }
  static Variant Long(std::int32_t v) { return Variant(Storage(v)); }
  static Variant Single(float v) { return Variant(Storage(v)); }
  static Variant Double(double v) { return Variant(Storage(v)); }
  static Variant Money(Currency v) { return Variant(Storage(v)); }
  static Variant DateValue(Date v) { return Variant(Storage(v)); }
  static Variant String(Text v) { return Variant(Storage(std::move(v))); }
  static Variant Boolean(bool v) { return Variant(Storage(v)); }
  static Variant Byte(std::uint8_t v) { return Variant(Storage(v)); }
  static Variant ByteArray(Bytes v) { return Variant(Storage(std::move(v))); }

  // The VarType code of the value held (vbEmpty when none).
  std::int32_t Type() const;
  bool IsEmpty() const { return std::holds_alternative<std::monostate>(value_); }
  // Integer, Long, Single, Double, Currency, Boolean and Byte count as numbers.
  bool IsNumeric() const;
  // The number held, for numeric values.
  std::optional<double> Number() const;
  // The value as text: numbers in their shortest decimal form, Boolean as True or False, a byte
  // array as the storage of the text (two bytes per code unit, least significant first).
  Text ToText() const;

  const Storage& Value() const { return value_; }
  template <typename T>
  const T& As() const { return std::get<T>(value_); }
  template <typename T>
  bool Holds() const { return std::holds_alternative<T>(value_); }

  bool operator==(const Variant&) const = default;

 private:
  explicit Variant(Storage v) : value_(std::move(v)) {}
  Storage value_;
};

// Size of the memory image of a fixed-size type (Integer 2, Long 4, Single 4, Double 8,
// Currency 8, Date 8, Boolean 2, Byte 1); 0 for every other code.
std::int32_t FixedTypeSize(std::int32_t varType);
// The little-endian memory image of a value; nullopt for Empty. Text gives its code units,
// a byte array its bytes.
std::optional<Bytes> MemoryImage(const Variant& value);
// The bytes of a String (its code units, least significant byte first) or a Byte array, in
// place; null data and size 0 for every other type.
struct ByteSpan {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
};
ByteSpan StoredBytes(const Variant& value);
// The fixed-size value of that type whose memory image is the given bytes (exactly
// FixedTypeSize(varType) of them).
Variant FromMemoryImage(std::int32_t varType, const std::uint8_t* bytes);
// Text whose storage is the bytes: two bytes per code unit, least significant first; an odd
// last byte becomes a unit of its own.
Text TextFromStorage(const std::uint8_t* bytes, std::size_t size);

}  // namespace launcher
