#include "ui/mnemonic_text.h"

namespace launcher {

namespace {

bool IsOpenBracket(QChar c) { return c == u'(' || c == u'（'; }
bool IsCloseBracket(QChar c) { return c == u')' || c == u'）'; }
bool IsShortcutKey(QChar c) { return c.isLetterOrNumber() && c.unicode() < 0x80; }

}  // namespace

QString StripMnemonic(const QString& caption) {
  QString text = caption;
  // "&C." before the words: the key letter and its dot are a prefix, not words.
  if (text.size() > 3 && text[0] == u'&' && IsShortcutKey(text[1]) &&
      (text[2] == u'.' || text[2] == u'．')) {
    text.remove(0, 3);
  }
  // "(&C)" anywhere, usually last: the bracketed key is no word either.
  for (qsizetype i = 0; i + 3 < text.size(); ++i) {
    if (IsOpenBracket(text[i]) && text[i + 1] == u'&' && IsShortcutKey(text[i + 2]) &&
        IsCloseBracket(text[i + 3])) {
      qsizetype end = i + 4;
      // The bracket's blank before it goes with it ("Start (&S)").
      while (i > 0 && text[i - 1] == u' ') --i;
      text.remove(i, end - i);
      break;
    }
  }
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == u'&') {
      if (i + 1 < text.size() && text[i + 1] == u'&') {
        out += u'&';
        ++i;
      }
      continue;
    }
    out += text[i];
  }
  return out;
}

QString LabelWords(const QString& caption) {
  QString words = StripMnemonic(caption).trimmed();
  while (!words.isEmpty() && (words.endsWith(u':') || words.endsWith(u'：')))
    words.chop(1);
  return words.trimmed();
}

}  // namespace launcher
