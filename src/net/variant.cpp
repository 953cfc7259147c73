/*
 * Converts Variant values to type codes, numbers, text and raw little-endian memory images, and
 * back. MemoryImage and FromMemoryImage are inverses for the fixed-size types, and FixedTypeSize
 * gives how many bytes FromMemoryImage reads. Text is stored as UTF-16 code units, low byte first,
 * both in MemoryImage and in StoredBytes, and TextFromStorage reads bytes back in the same layout.
 */
#include "net/variant.h"

#include <bit>
#include <charconv>
#include <cstring>

#include "base/number_text.h"

namespace launcher {

namespace {

template <typename T>
Bytes ImageOf(T value) {
  Bytes out(sizeof(T));
  std::memcpy(out.data(), &value, sizeof(T));  // the machines we run on are little-endian
  return out;
}

// Reads sizeof(T) bytes, so the caller must supply at least that many, which is the count
// FixedTypeSize gives for the matching type.
template <typename T>
T ValueOf(const std::uint8_t* bytes) {
  T value;
  std::memcpy(&value, bytes, sizeof(T));
  return value;
}

// Widens each char on its own, which is right only for ASCII input such as the output of to_chars.
Text Ascii(const std::string& s) { return Text(s.begin(), s.end()); }

template <typename T>
Text Shortest(T value) {
  char buffer[64];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
  return Ascii(std::string(buffer, r.ptr));
}

}  // namespace

static_assert(std::endian::native == std::endian::little, "memory images are little-endian");

// The code is picked by the index of the held alternative, so this table has to list the codes in
// the same order as the alternatives of value_.
std::int32_t Variant::Type() const {
  static constexpr std::int32_t kCodes[] = {vbEmpty,  vbInteger, vbLong,    vbSingle,
                                            vbDouble, vbCurrency, vbDate,   vbString,
                                            vbBoolean, vbByte,   vbByteArray};
  return kCodes[value_.index()];
}

bool Variant::IsNumeric() const { return Number().has_value(); }

// Boolean counts as -1 or 0. Currency divides its scaled integer by 10000, e.g. 12345 gives
// 1.2345. Date, String, Empty and byte arrays are not numeric, so a String "12" is not numeric
// either.
std::optional<double> Variant::Number() const {
  switch (Type()) {
    case vbInteger: return As<std::int16_t>();
    case vbLong: return As<std::int32_t>();
    case vbSingle: return As<float>();
    case vbDouble: return As<double>();
    case vbCurrency: return static_cast<double>(As<Currency>().scaled) / 10000.0;
    case vbBoolean: return As<bool>() ? -1.0 : 0.0;
    case vbByte: return As<std::uint8_t>();
    default: return std::nullopt;
  }
}

// A byte array is read as UTF-16 code units through TextFromStorage, and Empty gives empty text.
Text Variant::ToText() const {
  switch (Type()) {
    case vbInteger: return DecimalText(As<std::int16_t>());
    case vbLong: return DecimalText(As<std::int32_t>());
    case vbSingle: return Shortest(As<float>());
    case vbDouble: return Shortest(As<double>());
    case vbCurrency: return Shortest(static_cast<double>(As<Currency>().scaled) / 10000.0);
    case vbDate: return Shortest(As<Date>().serial);
    case vbString: return As<Text>();
    case vbBoolean: return As<bool>() ? u"True" : u"False";
    case vbByte: return DecimalText(As<std::uint8_t>());
    case vbByteArray: {
      const Bytes& b = As<Bytes>();
      return TextFromStorage(b.data(), b.size());
    }
    default: return Text();
  }
}

// Returns 0 for types without a fixed-size image, such as String and byte arrays.
std::int32_t FixedTypeSize(std::int32_t varType) {
  switch (varType) {
    case vbByte: return 1;
    case vbInteger: case vbBoolean: return 2;
    case vbLong: case vbSingle: return 4;
    case vbDouble: case vbCurrency: case vbDate: return 8;
    default: return 0;
  }
}

// Boolean becomes two bytes, FF FF for True. A String takes two bytes per code unit, low first, so
// u"A" gives 41 00. Empty gives nullopt.
std::optional<Bytes> MemoryImage(const Variant& value) {
  switch (value.Type()) {
    case vbInteger: return ImageOf(value.As<std::int16_t>());
    case vbLong: return ImageOf(value.As<std::int32_t>());
    case vbSingle: return ImageOf(value.As<float>());
    case vbDouble: return ImageOf(value.As<double>());
    case vbCurrency: return ImageOf(value.As<Currency>().scaled);
    case vbDate: return ImageOf(value.As<Date>().serial);
    case vbBoolean: return ImageOf<std::int16_t>(value.As<bool>() ? -1 : 0);
    case vbByte: return Bytes{value.As<std::uint8_t>()};
    case vbString: {
      const Text& t = value.As<Text>();
      Bytes out(t.size() * 2);
      for (std::size_t i = 0; i < t.size(); ++i) {
        out[2 * i] = static_cast<std::uint8_t>(t[i] & 0xFF);
        out[2 * i + 1] = static_cast<std::uint8_t>(t[i] >> 8);
      }
      return out;
    }
    case vbByteArray: return value.As<Bytes>();
    default: return std::nullopt;
  }
}

// The returned span points into the variant's own storage, so it is valid only while that value is
// alive and unchanged. Any other type gives an empty span.
ByteSpan StoredBytes(const Variant& value) {
  if (value.Holds<Bytes>()) return {value.As<Bytes>().data(), value.As<Bytes>().size()};
  if (value.Holds<Text>()) {
    // Code units are stored little-endian on the machines we run on (asserted above).
    const Text& t = value.As<Text>();
    return {reinterpret_cast<const std::uint8_t*>(t.data()), t.size() * 2};
  }
  return {};
}

// Any nonzero 16-bit value makes Boolean True. A type code not listed gives an Empty variant.
Variant FromMemoryImage(std::int32_t varType, const std::uint8_t* bytes) {
  switch (varType) {
    case vbInteger: return Variant::Integer(ValueOf<std::int16_t>(bytes));
    case vbLong: return Variant::Long(ValueOf<std::int32_t>(bytes));
    case vbSingle: return Variant::Single(ValueOf<float>(bytes));
    case vbDouble: return Variant::Double(ValueOf<double>(bytes));
    case vbCurrency: return Variant::Money(Currency{ValueOf<std::int64_t>(bytes)});
    case vbDate: return Variant::DateValue(Date{ValueOf<double>(bytes)});
    case vbBoolean: return Variant::Boolean(ValueOf<std::int16_t>(bytes) != 0);
    case vbByte: return Variant::Byte(bytes[0]);
    default: return Variant();
  }
}

// An odd size rounds up to one more unit that holds only a low byte, e.g. 41 00 42 gives the units
// 0x0041 and 0x0042.
Text TextFromStorage(const std::uint8_t* bytes, std::size_t size) {
  Text out((size + 1) / 2, u'\0');
  for (std::size_t i = 0; i < size; ++i)
    out[i / 2] = static_cast<char16_t>(out[i / 2] | (bytes[i] << (i % 2 ? 8 : 0)));
  return out;
}

}  // namespace launcher
