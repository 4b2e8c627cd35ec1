#!/usr/bin/env python3
"""Writes seed inputs of a given size for the file-reading fuzz targets.

Each target gets a few inputs of about SIZE bytes (default 64 KiB) shaped
like the files the program meets: knowledge bases and pools as the program
writes them (one \\par per line, \\uN with \\'xx fallbacks) and as a rich-edit
control writes them (font table, \\'xx escapes, \\par at line ends), plain
Windows-1251 text with mixed line ends, plain UTF-8 with a byte-order mark,
and for the Say turn whole Base/ folders in its input layout (see
fuzz/fuzz_checks.h).

Usage: scripts/fuzz-seeds.py OUTPUT_FOLDER [SIZE]
Writes OUTPUT_FOLDER/<target>/<name> for fuzz_rtf_reader, fuzz_plain_lines
and fuzz_say_turn. The same arguments always give the same files.
"""
import random
import sys
from pathlib import Path

WORDS = ("я ты он она мы это так как что где когда почему очень тоже уже ещё всегда сегодня завтра "
         "вчера дома на в с у о по за и а но или не да нет хорошо плохо весело грустно интересно "
         "думаю знаю люблю хочу могу буду читать гулять работать спать смотреть слушать говорить "
         "книгу фильм музыку погода солнце дождь снег лето зима город улица парк море лес друг мама "
         "папа кошка собака чай кофе обед ужин работа школа время день ночь жизнь мир слово вопрос "
         "ответ правда новый старый большой красивый быстро вместе опять немного много скоро").split()


def phrase(rng, lo=8, hi=60):
    target = rng.randint(lo, hi)
    s = ""
    while len(s) < target:
        s += (" " if s else "") + rng.choice(WORDS)
    s = s[0].upper() + s[1:] + rng.choice(".!?")
    return s


def cp(s):
    return s.encode("cp1251")


def kb_lines(rng, size):
    """Knowledge-base lines (header first) of about `size` bytes in all."""
    lines = ["База знаний"]
    total = len(lines[0])
    while total < size:
        line = phrase(rng).upper() + "^" + "".join(phrase(rng) + ";" for _ in range(rng.randint(0, 4)))
        lines.append(line)
        total += len(line) + 2
    return lines


def pool_lines(rng, size):
    lines = []
    total = 0
    while total < size:
        lines.append(phrase(rng))
        total += len(lines[-1]) + 2
    return lines


def rtf_escape_byte(b, unicode_too):
    if b in b"\\{}":
        return b"\\" + bytes([b])
    if b < 0x80:
        return bytes([b])
    fallback = b"\\'%02x" % b
    if unicode_too:
        code = bytes([b]).decode("cp1251", errors="replace")
        return b"\\u%d" % (ord(code) if ord(code) < 32768 else ord(code) - 65536) + fallback
    return fallback


def program_rtf(lines):
    """One paragraph per line, as the program writes it."""
    out = [b"{\\rtf1\\ansi\\ansicpg1251\\deff0\\uc1{\\fonttbl{\\f0\\fnil\\fcharset204 MS Sans Serif;}}\r\n"
           b"\\pard\\f0\\fs16 "]
    for line in lines:
        out.append(b"".join(rtf_escape_byte(b, True) for b in cp(line)) + b"\\par\r\n")
    out.append(b"}\r\n")
    return b"".join(out)


def rich_edit_rtf(lines):
    """As a rich-edit control saves a list: code-page escapes only."""
    out = [b"{\\rtf1\\ansi\\ansicpg1251\\deff0\\deflang1049{\\fonttbl{\\f0\\fnil\\fcharset204 MS Sans Serif;}}\r\n"
           b"\\viewkind4\\uc1\\pard\\f0\\fs16 "]
    for line in lines:
        out.append(b"".join(rtf_escape_byte(b, False) for b in cp(line)) + b"\\par\r\n")
    out.append(b"}\r\n\x00")
    return b"".join(out)


def word_processor_rtf(rng, lines):
    """Groups, styles, a colour table, a table row and Unicode text."""
    out = [b"{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman\\fcharset204 Times New Roman;}{\\f1\\fswiss Arial;}}"
           b"{\\colortbl;\\red0\\green0\\blue0;\\red255\\green0\\blue0;}{\\*\\generator Writer;}\r\n"]
    for i, line in enumerate(lines):
        text = b"".join(b"\\u%d?" % ord(c) if ord(c) > 127 else c.encode() for c in line)
        if i % 17 == 5:
            out.append(b"\\trowd\\cellx2000\\cellx4000 {\\pard\\intbl " + text + b"\\cell second\\cell\\row}\r\n")
        elif i % 7 == 3:
            out.append(b"{\\pard\\plain\\f1\\b\\cf2 " + text + b"\\par}\r\n")
        else:
            out.append(b"\\pard\\plain\\f0\\fs24 " + text + b"\\par\r\n")
    out.append(b"}")
    return b"".join(out)


def plain_mixed(lines, rng):
    ends = [b"\r\n", b"\r\n", b"\n", b"\r"]
    return b"".join(cp(l) + rng.choice(ends) for l in lines)


def fit(data, size):
    return data[:size]


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    out = Path(sys.argv[1])
    size = int(sys.argv[2]) if len(sys.argv) > 2 else 65536
    rng = random.Random(20240)

    rtf = out / "fuzz_rtf_reader"
    plain = out / "fuzz_plain_lines"
    say = out / "fuzz_say_turn"
    for d in (rtf, plain, say):
        d.mkdir(parents=True, exist_ok=True)

    # An RTF line costs roughly 4 to 8 bytes per Cyrillic letter: the text
    # size is chosen so that the document comes out near `size`, then cut.
    kb = kb_lines(rng, size // 4)
    (rtf / "program-words.rtf").write_bytes(fit(program_rtf(kb), size))
    (rtf / "rich-edit-words.rtf").write_bytes(fit(rich_edit_rtf(kb_lines(rng, size // 3)), size))
    (rtf / "rich-edit-pool.rtf").write_bytes(fit(rich_edit_rtf(pool_lines(rng, size // 3)), size))
    (rtf / "word-processor.rtf").write_bytes(fit(word_processor_rtf(rng, pool_lines(rng, size // 6)), size))

    (plain / "words.txt").write_bytes(fit(b"".join(cp(l) + b"\r\n" for l in kb_lines(rng, size)), size))
    (plain / "mixed-breaks.txt").write_bytes(fit(plain_mixed(pool_lines(rng, size), rng), size))
    utf8 = "\ufeff" + "".join(l + "\n" for l in pool_lines(rng, size // 2))
    (plain / "utf8-mark.txt").write_bytes(fit(utf8.encode("utf-8"), size))

    # Say turn: byte 0 picks RTF per file (bits 0-6) and Cpu\Cpu (bit 7),
    # four clock bytes, then Words, W1, W2, Povtor, X, BigString, Pause and
    # the phrases, separated by 0x1E.
    for name, mode in (("plain-user", 0x00), ("rtf-user", 0x07), ("rtf-cpu", 0x87), ("mixed-user", 0x05)):
        words = kb_lines(rng, int(size * 0.55))
        w1 = [p for p in pool_lines(rng, int(size * 0.18))]
        w2 = pool_lines(rng, int(size * 0.18))
        fixed = [pool_lines(rng, 300) for _ in range(4)]
        # Phrases: a pattern of the knowledge base, pool lines, new phrases
        # and an idle remark.
        phrases = [words[len(words) // 2].split("^")[0].capitalize(), w2[0], phrase(rng), w1[1],
                   "\x1f", phrase(rng)]
        sections = [b"\r\n".join(cp(l) for l in f) + b"\r\n" for f in [words, w1, w2] + fixed]
        body = b"\x1e".join(sections + [cp(p) for p in phrases])
        (say / (name + ".bin")).write_bytes(bytes([mode]) + b"\x00\x01\x02\x03" + body)
    return 0


if __name__ == "__main__":
    sys.exit(main())
