#!/usr/bin/env python3
"""Writes codec_table.tsv: real texts with their GB18030 and Windows-936 bytes, as Python's own
codecs produce them, so that the launcher's converters are checked against an independent
implementation rather than against themselves.

Columns (tab-separated, lower-case hex, no spaces):
  name      a short label for the row
  utf8      the text as UTF-8
  gb18030   the text encoded with Python's "gb18030"
  cp936     the text encoded as Windows code page 936, or "-" when 936 cannot represent it
            (the launcher then writes "?" or a best-fit substitute, so the text does not
            survive the round trip)

Python's "cp936" is GBK and differs from the Windows table in one code point that matters
here: Windows 936 has the Euro sign at byte 80, Python's cp936 has no Euro sign at all. The
WINDOWS_936_EXTRA table below adds it, so that the fixture states what Windows does.
Run from anywhere: python3 tests/lang/data/make_codec_table.py
"""
import codecs
import os

# Code points that Windows 936 maps and Python's cp936 does not.
WINDOWS_936_EXTRA = {"\u20ac": b"\x80"}

TEXTS = [
    ("simplified-sentence", "欢迎使用启动器，请输入账号和密码。"),
    ("simplified-long", "服务器正在维护中，预计将于今晚十点恢复；给您带来的不便，敬请谅解！"),
    ("traditional-sentence", "歡迎使用啟動器，請輸入帳號與密碼。"),
    ("traditional-mixed", "遊戲伺服器連線逾時，請稍後再試。"),
    ("names", "张伟 王芳 李娜 刘洋 陈静 欧阳修 司马光 诸葛亮"),
    ("rare-surnames", "乜 亓 佘 冼 訾 鄢 逄 竺 靳 闫"),
    ("punctuation", "“引号”‘单引号’《书名》【括号】（圆括号）……——、·"),
    ("full-width", "ＡＢＣａｂｃ０１２３！？＠＃＄％＆＊"),
    ("half-and-full-digits", "版本 1.0.3 / 版本 １．０．３"),
    ("euro-sign", "价格：€25，约合人民币195元"),
    ("yen-sign", "价格：¥195"),
    ("ext-b", "𠀀𠀁𠮷𡃁𪚥"),
    ("ext-b-in-name", "𠮷野家的牛丼"),
    ("emoji", "好玩😀🎮🎵"),
    ("mixed-ascii", "Player_01 已登录 server=192.168.1.10:8080 (OK)"),
    ("ascii-only", "The quick brown fox jumps over the lazy dog 0123456789"),
    ("japanese-kana", "ひらがな カタカナ 音楽ゲーム"),
    ("korean-hangul", "한국어 리듬 게임"),
    ("latin-accents", "café naïve Ångström"),
    ("greek-cyrillic", "αβγ ΔΣΩ абв ЖЩЯ"),
    ("box-and-math", "±×÷≤≥≠∞√∑∏①②③ⅠⅡⅢ"),
    ("one-char", "中"),
]


def windows_936_errors(error):
    """Encodes the code points Windows 936 has beyond Python's cp936; fails for the rest."""
    text = error.object[error.start:error.end]
    if all(ch in WINDOWS_936_EXTRA for ch in text):
        return b"".join(WINDOWS_936_EXTRA[ch] for ch in text), error.end
    raise error


codecs.register_error("windows936", windows_936_errors)


def cp936_hex(text):
    try:
        return text.encode("cp936", errors="windows936").hex()
    except UnicodeEncodeError:
        return "-"


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    lines = ["# name\tutf8\tgb18030\tcp936 (written by make_codec_table.py; do not edit)"]
    for name, text in TEXTS:
        gb = text.encode("gb18030")
        assert gb.decode("gb18030") == text, name
        lines.append("\t".join([name, text.encode("utf-8").hex(), gb.hex(), cp936_hex(text)]))
    with open(os.path.join(here, "codec_table.tsv"), "w", encoding="ascii", newline="\n") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
