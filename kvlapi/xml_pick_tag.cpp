// XMLPickTagPosW: where the content of a named element lies in a text. A small tag scanner, not
// an XML parser: it understands start tags with attributes (quoted values may hold ">"), empty
// elements "<tag/>", end tags "</tag >", nesting of the same name, comments and CDATA sections
// (whose content is not searched). Every read stops at the text's terminator.
//
// The element found is the first one, in order of its start tag at or after the offset, that has
// a balancing end tag; an unclosed element is skipped in favour of a closed one inside or after it.
#include <cstddef>
#include <limits>
#include <vector>

#include "kvlapi.h"

namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

bool IsSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// A tag name holding markup characters could never match a tag the scanner recognises.
bool IsUsableTag(const char16_t* tag, std::size_t& length) {
  if (tag == nullptr || tag[0] == 0) return false;
  for (length = 0; tag[length] != 0; ++length) {
    const char16_t c = tag[length];
    if (c == u'<' || c == u'>' || c == u'/' || c == u'"' || c == u'\'' || c == u'=' || IsSpace(c))
      return false;
  }
  return true;
}

class TagScanner {
 public:
  TagScanner(const char16_t* text, const char16_t* tag, std::size_t tag_length)
      : text_(text), tag_(tag), tag_length_(tag_length) {}

  // Finds the content of the first closed element from index `from`; false when there is none.
  bool Find(std::size_t from, std::size_t& start, std::size_t& length) {
    std::vector<std::size_t> open;  // content starts of the elements not yet closed
    bool found = false;
    const auto record = [&](std::size_t s, std::size_t n) {
      if (!found || s < start) {
        start = s;
        length = n;
      }
      found = true;
      // With nothing still open, no earlier start tag can close any more.
      return open.empty();
    };
    std::size_t i = from;
    while (text_[i] != 0) {
      if (text_[i] != u'<') {
        ++i;
        continue;
      }
      const bool comment = StartsWith(i, u"<!--");
      if (comment || StartsWith(i, u"<![CDATA[")) {
        const std::size_t end = Search(i + (comment ? 4 : 9), comment ? u"-->" : u"]]>");
        if (end == kNone) break;  // an unterminated comment hides the rest of the text
        i = end + 3;
        continue;
      }
      if (text_[i + 1] == u'/' && MatchesName(i + 2)) {
        std::size_t j = i + 2 + tag_length_;
        while (IsSpace(text_[j])) ++j;
        if (text_[j] == u'>') {
          if (!open.empty()) {
            const std::size_t s = open.back();
            open.pop_back();
            if (record(s, i - s)) return true;
          }
          i = j + 1;
          continue;
        }
      } else if (MatchesName(i + 1)) {
        const std::size_t j = i + 1 + tag_length_;
        if (text_[j] == u'>' || text_[j] == u'/' || IsSpace(text_[j])) {
          bool empty_element = false;
          const std::size_t content = SkipStartTag(j, empty_element);
          if (content == kNone) break;  // an unterminated start tag ends the markup
          if (empty_element) {
            if (record(content, 0)) return true;
          } else {
            open.push_back(content);
          }
          i = content;
          continue;
        }
      }
      ++i;
    }
    return found;
  }

 private:
  // Each compare stops at the first differing unit, and the text's terminator differs from any
  // unit of the literal, so nothing past the terminator is read.
  bool StartsWith(std::size_t i, const char16_t* literal) const {
    for (std::size_t k = 0; literal[k] != 0; ++k)
      if (text_[i + k] != literal[k]) return false;
    return true;
  }
  bool MatchesName(std::size_t i) const {
    for (std::size_t k = 0; k < tag_length_; ++k)
      if (text_[i + k] != tag_[k]) return false;
    return true;
  }
  std::size_t Search(std::size_t i, const char16_t* literal) const {
    for (; text_[i] != 0; ++i)
      if (StartsWith(i, literal)) return i;
    return kNone;
  }
  // From just after the name to just after the closing ">"; quoted values may hold ">".
  std::size_t SkipStartTag(std::size_t i, bool& empty_element) const {
    char16_t quote = 0;
    char16_t previous = 0;
    for (; text_[i] != 0; ++i) {
      const char16_t c = text_[i];
      if (quote != 0) {
        if (c == quote) quote = 0;
        previous = c;
      } else if (c == u'"' || c == u'\'') {
        quote = c;
        previous = c;
      } else if (c == u'>') {
        empty_element = previous == u'/';
        return i + 1;
      } else {
        previous = c;
      }
    }
    return kNone;
  }

  const char16_t* text_;
  const char16_t* tag_;
  std::size_t tag_length_;
};

}  // namespace

extern "C" int32_t XMLPickTagPosW(int32_t* start, int32_t* length, const kvl_wchar* text,
                                  const kvl_wchar* tag, int32_t* value, int32_t offset) {
  if (start != nullptr) *start = -1;
  if (length != nullptr) *length = 0;
  if (value != nullptr) *value = 0;
  std::size_t tag_length = 0;
  if (text == nullptr || !IsUsableTag(tag, tag_length)) return 0;

  // The offset is a 1-based position; walk to it without passing the terminator.
  const std::size_t from = offset < 1 ? 0 : static_cast<std::size_t>(offset) - 1;
  for (std::size_t i = 0; i < from; ++i)
    if (text[i] == 0) return 0;

  std::size_t found_start = 0, found_length = 0;
  try {
    if (!TagScanner(text, tag, tag_length).Find(from, found_start, found_length)) return 0;
  } catch (...) {  // only an allocation failure of the nesting stack
    return 0;
  }
  constexpr auto kMax = static_cast<std::size_t>(std::numeric_limits<int32_t>::max());
  if (found_start > kMax || found_length > kMax) return 0;
  if (start != nullptr) *start = static_cast<int32_t>(found_start);
  if (length != nullptr) *length = static_cast<int32_t>(found_length);
  return 1;
}
