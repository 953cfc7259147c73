#include "testkit/log_reader.h"

namespace launcher::testing {

Text LogText(const ScratchDir& dir) {
  const Bytes bytes = dir.Read("Launcher/Launcher.log");
  Text text;
  text.reserve(bytes.size() / 2);
  for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
    text.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
  }
  return text;
}

std::vector<Text> LogLines(const ScratchDir& dir) {
  const Text text = LogText(dir);
  std::vector<Text> lines;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find(u"\r\n", start);
    if (end == Text::npos) end = text.size();
    const TextView line = TextView(text).substr(start, end - start);
    const std::size_t stamp = line.find(u"] ");
    lines.emplace_back(stamp == TextView::npos ? line : line.substr(stamp + 2));
    start = end + 2;
  }
  return lines;
}

}  // namespace launcher::testing
