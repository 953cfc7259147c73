// Small UTF-8 / UTF-16 helpers shared by the library's own sources (paths, entry names). The
// library is loaded by name and links none of the launcher's code, so it calls ICU here itself.
#pragma once

#include <string>
#include <string_view>

namespace kvl {

// Ill-formed sequences become U+FFFD, one per maximal ill-formed subpart.
std::u16string Utf8ToUtf16(std::string_view bytes);
// Unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);
// Replaces every unpaired surrogate by U+FFFD, in place.
void RepairSurrogates(std::u16string& text);
// Length of a NUL-terminated UTF-16 string.
std::size_t TerminatedLength(const char16_t* text);

}  // namespace kvl
