#pragma once
// The properties that the fuzz targets check, shared with the regression
// test that replays stored inputs (tests/engine/fuzz_regression_test.cpp).
// Each check takes the raw input bytes; a broken property throws
// CheckFailure. FileError is the one failure the engine may report; any
// other exception escapes to the caller as a finding.
#include <stdexcept>
#include <string_view>

namespace tarsel::fuzz {

class CheckFailure : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// RTF reader: the lines read never hold more text than the input, and (for
// inputs up to 4 KiB) the piece reader fed in two pieces, split where the
// input's last byte says, reads the same lines as the one-buffer reader; so
// do two readers of two parts, the second from a checkpoint that the first
// one reaches again.
void check_rtf_reading(std::string_view data);
// RTF round trip: what was read is written and read back unchanged.
void check_rtf_round_trip(std::string_view data);
// Both of the above (the regression inputs of either target).
void check_rtf_reader(std::string_view data);

// Plain lines: set_text(), text(), add(), line() and remove() agree with the
// line-break rules (CR LF, lone CR, lone LF) and with each other, and a
// plain file with the UTF-8 byte-order mark keeps its lines when converted.
void check_plain_lines(std::string_view data);

// Keyword scan. Byte 0 gives the keyword length; the keyword follows, the
// rest is the phrase. For the list scan the bytes after byte 0 are split at
// "\n": the last piece is the phrase, the others the list's lines; the pass
// that reads a long phrase once for all keywords must find the same line.
void check_keyword_scan(std::string_view data);

// Layout converter: length kept, sources converted, other bytes untouched,
// and a second run changes only what the first turned into sources.
void check_layout_converter(std::string_view data);

// Say turns and idle remarks on hostile Base/ files, in a fresh Base/ (and a
// drive folder for the exchange file) held in memory.
// Byte 0: bits 0-6 choose RTF for the file sections, bit 7 Cpu\Cpu mode.
// Bytes 1-4: the clock. Then sections separated by 0x1E: the seven files
// Words.Dat, W1.Dat, W2.Dat, Povtor.Dat, X.Dat, BigString.Dat, Pause.Dat (a
// missing section or one that is only 0x1F: no file), then up to six
// phrases; a phrase that starts with 0x1F asks for idle ticks until a remark
// instead. Cpu\User phrases are cut to the input line's 255 characters and
// lose their line breaks, as the window's input line would give them.
void check_say_turns(std::string_view data);
// The same in a Base/ on disk, made in the current directory; also checks
// that no temporary file is left behind.
void check_say_turns_on_disk(std::string_view data);

}  // namespace tarsel::fuzz
