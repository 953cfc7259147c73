#!/usr/bin/env python3
"""Writes wire_fixtures.tsv: password digests and whole request frames as Python's own gb18030
codec, hashlib and struct make them, so that the launcher's encoders are checked against an
independent implementation rather than against themselves.

Rows (tab-separated, UTF-8 texts, upper-case hex):
  digest    password  sha256-of-gb18030-bytes   (empty for the empty password: no digest is sent)
  login     version  id  password  frame
  register  version  id  password  nickname  gender  email  frame
Run from anywhere: python3 tests/account/data/make_wire_fixtures.py
"""
import hashlib
import os
import struct


def digest(password):
    if not password:
        return ""
    return hashlib.sha256(password.encode("gb18030")).hexdigest().upper()


def short_field(data):
    assert len(data) <= 255
    return bytes([len(data)]) + data


def text_field(text):
    return short_field(text.encode("gb18030"))


def frame(kind, body):
    return bytes([0xFF, kind]) + struct.pack("<H", len(body)) + body


def login(version, user, password):
    body = struct.pack("<i", 7) + text_field(version) + text_field(user)
    body += text_field(digest(password))
    return frame(1, body)


def register(version, user, password, nickname, gender, email):
    body = struct.pack("<i", 7) + text_field(version) + text_field(user)
    body += text_field(digest(password)) + text_field(nickname)
    body += struct.pack("<i", gender) + text_field(email)
    return frame(2, body)


PASSWORDS = [
    "",
    "secret",
    "密码测试",            # two-byte GB18030
    "价格€100",            # the Euro sign: A2 E3 in GB18030, 80 in Windows 936
    "𠀀𠀁ab",              # outside the two-byte range: four bytes each
    "ÀÉÎõü",              # Latin letters that GB18030 writes in four bytes
    "八个汉字的密码串",     # 16 bytes, the longest password the window sends
]

LOGINS = [
    ("3.2.1", "张伟", ""),                 # a Chinese ID and an empty password
    ("1.0.7\r\n", "player_01", "secret"),  # the version's line end is part of the field
    ("", "", ""),
    ("2.0", "abcdefghijklmnop", "密码€𠀀"),
]

REGISTRATIONS = [
    ("3.2.1", "player_1", "secret", "小明", 130901, ""),  # option 1 and an empty e-mail
    ("3.2.1", "a.b_c", "口令", "六个汉字昵称", 130900, "someone@example.com"),
]


def main():
    rows = []
    for p in PASSWORDS:
        rows.append(["digest", p, digest(p)])
    for v, u, p in LOGINS:
        rows.append(["login", v, u, p, login(v, u, p).hex().upper()])
    for v, u, p, n, g, e in REGISTRATIONS:
        rows.append(["register", v, u, p, n, str(g), e, register(v, u, p, n, g, e).hex().upper()])
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "wire_fixtures.tsv")
    with open(out, "w", encoding="utf-8", newline="\n") as f:
        for row in rows:
            # Line ends inside texts are written as the escapes \r and \n.
            f.write("\t".join(c.replace("\r", "\\r").replace("\n", "\\n") for c in row) + "\n")


if __name__ == "__main__":
    main()
