#pragma once
// The properties that the fuzz targets of tarsel-console's input surfaces
// check: the JSON import, the transcript readers, the terminal escaping.
// Shared with the regression test that replays stored inputs
// (tests/engine/fuzz_regression_test.cpp), as those of fuzz_checks.h are;
// a broken property throws CheckFailure.
#include <string_view>

namespace tarsel::fuzz {

// JSON import into a Base/ held in memory. Byte 0: bit 0 chooses --replace
// (else --merge), bits 1-7 write the file sections as RTF documents. Then
// sections separated by 0x1E: the seven files Words.Dat, W1.Dat, W2.Dat,
// Povtor.Dat, X.Dat, BigString.Dat, Pause.Dat (a section that is only 0x1F:
// no file), and after the seventh separator the JSON document, to its end.
// A document that is refused, or an import that fails, leaves every file as
// it was. An import that succeeds writes only files the document gives and
// leaves the others alone; --replace leaves each given file with exactly the
// document's lines, --merge with every line of the document's lists, and a
// second import of the same document writes nothing. A write that fails
// after others succeeded is not provoked: the files are written one by one.
void check_import(std::string_view data);

// Transcript readers. Byte 0: bit 0 reads as Windows-1251 (else UTF-8), bit 1
// as the conversation log (else as a plain transcript); the rest is the
// file. The phrase count and the conversations agree, no conversation is
// empty, line numbers rise and lie in the file, each phrase is one line of
// text (no line break, not blank) found in the line it names, and a second
// read gives the same.
void check_transcript(std::string_view data);

// Terminal escaping. Byte 0 gives the excerpt's length; the rest is the
// text. What a message shows (show_message_text()) holds no control
// character and is well-formed UTF-8; show_controls() leaves only tab (and
// line feed, when kept) of them; text with nothing to escape comes out
// unchanged; an excerpt is at most that many characters, the text's
// beginning and end, and cuts no UTF-8 sequence.
void check_terminal_text(std::string_view data);

}  // namespace tarsel::fuzz
