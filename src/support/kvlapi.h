// The launcher's side of the support library: the library is loaded by name from the program's
// own folder on first use, and each operation is called through the table below.
#pragma once

#include <array>
#include <cstdint>

// The library's own C header (kvlapi/kvlapi.h); angle brackets, as a quoted name would find
// this file itself.
#include <kvlapi.h>
#include "base/types.h"

namespace launcher {

// The operations of libkvlapi.so, resolved once. A library that cannot be loaded raises error 48
// ("Error in loading DLL"), a missing operation error 453, both with source "mAPI".
struct KvlApi {
  kvl_version_fn Version;  // the operation "_"
  kvl_get_file_from_pak_fn GetFileFromPakW;
  kvl_enum_file_from_pak_fn EnumFileFromPak2W;
  kvl_utf_to_utf16_fn UTF8ToUTF16;
  kvl_utf_to_utf16_fn UTF16BEToUTF16;
  kvl_utf_to_utf16_fn UTF32ToUTF16;
  kvl_utf_to_utf16_fn UTF32BEToUTF16;
  kvl_make_tr_code_fn cpMakeTrCode;
  kvl_convert_encoding_fn cpConvertEncoding;
  kvl_sha256_fn SHA256;
  kvl_xml_pick_tag_pos_fn XMLPickTagPosW;
  kvl_inet_ntop_fn inet_ntop;
};

// The loaded table; loads the library on the first call.
const KvlApi& Kvl();

// The version the library reports through "_".
std::int32_t KvlApiVersion();

// SHA-256 of the bytes through the library. The library loads the system's digest library on
// the first digest; when it cannot, error 48 ("Error in loading DLL") with source "mAPI.SHA256".
std::array<std::uint8_t, 32> KvlSha256(const Bytes& data);

}  // namespace launcher
