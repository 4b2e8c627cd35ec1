// The checks of the transcript readers' fuzz target; see console_checks.h.
#include <string>
#include <vector>

#include "engine/rtf/rtf.h"
#include "engine/store/line_list.h"
#include "engine/text/cp1251.h"
#include "engine/text/line_breaks.h"
#include "engine/training/training.h"
#include "fuzz/console_checks.h"
#include "fuzz/fuzz_checks.h"

namespace tarsel::fuzz {

namespace {

// Every broken property throws CheckFailure, prefixed with "transcript: ".
void require(bool ok, const std::string& what)
{
    if (!ok)
        throw CheckFailure("transcript: " + what);
}

bool same(const Transcript& a, const Transcript& b)
{
    // Compares the phrase count, each conversation's line numbers and phrases, and each problem's
    // line, message and skipped flag. Any size difference returns false before the elements are
    // looked at.
    if (a.phrases != b.phrases || a.conversations.size() != b.conversations.size() ||
        a.problems.size() != b.problems.size())
        return false;
    for (std::size_t i = 0; i < a.conversations.size(); ++i) {
        const auto& x = a.conversations[i];
        const auto& y = b.conversations[i];
        if (x.size() != y.size())
            return false;
        for (std::size_t k = 0; k < x.size(); ++k) {
            if (x[k].number != y[k].number || x[k].phrase != y[k].phrase)
                return false;
        }
    }
    for (std::size_t i = 0; i < a.problems.size(); ++i) {
        if (a.problems[i].line != b.problems[i].line || a.problems[i].message != b.problems[i].message ||
            a.problems[i].skipped != b.problems[i].skipped)
            return false;
    }
    return true;
}

// The lines of the file as the reader numbers them, in Windows-1251.
std::vector<std::string> numbered_lines(std::string_view bytes, bool log, bool cp1251)
{
    // For a log, lines come from read_rtf when the bytes are RTF, and from plain_file_lines
    // otherwise.
    if (log)
        return is_rtf(bytes) ? read_rtf(bytes) : plain_file_lines(bytes);
    // A leading UTF-8 byte-order mark overrides the Windows-1251 flag. The mark is dropped and
    // every line is converted with utf8_to_cp1251, so phrases and lines are compared in the same
    // encoding.
    const bool bom = bytes.starts_with("\xEF\xBB\xBF");
    if (bom)
        bytes.remove_prefix(3);
    std::vector<std::string> out;
    detail::for_each_line(bytes, [&](std::string_view line) {
        out.push_back(cp1251 && !bom ? std::string(line) : utf8_to_cp1251(line));
    });
    return out;
}

bool blank(std::string_view s)
{
    // Only spaces and tabs count as blank, and an empty string is blank.
    return s.find_first_not_of(" \t") == std::string_view::npos;
}

}  // namespace

void check_transcript(std::string_view data)
{
    // Only bits 0 and 1 are used; the other bits of byte 0 are ignored.
    const unsigned flags = data.empty() ? 0 : static_cast<unsigned char>(data[0]);
    if (!data.empty())
        data.remove_prefix(1);
    const bool cp1251 = (flags & 1) != 0;
    const bool log = (flags & 2) != 0;
    // The same bytes are read twice to check that reading depends on nothing but its input.
    const auto read = [&] {
        return log ? read_conversation_log(data)
                   : read_plain_transcript(data, cp1251 ? TextEncoding::Cp1251 : TextEncoding::Utf8);
    };
    const Transcript t = read();
    require(same(t, read()), "a second read differs");

    const std::vector<std::string> lines = numbered_lines(data, log, cp1251);
    std::size_t phrases = 0;
    std::size_t last = 0;
    for (const auto& conversation : t.conversations) {
        require(!conversation.empty(), "an empty conversation");
        for (const TranscriptLine& line : conversation) {
            ++phrases;
            // Numbers rise strictly across all conversations, starting from last = 0, so every
            // number is at least 1. Together with the check below, this keeps line.number - 1 a
            // valid index.
            require(line.number > last, "line numbers do not rise");
            require(line.number <= lines.size(), "a line number past the end");
            last = line.number;
            require(line.phrase.find_first_of("\r\n") == std::string::npos, "a line break in a phrase");
            // A logged turn may be empty; a blank line of a plain transcript ends a conversation.
            require(log || !blank(line.phrase), "a blank phrase");
            require(lines[line.number - 1].find(line.phrase) != std::string::npos,
                    "a phrase not in the line it names: " + std::to_string(line.number));
        }
    }
    // Every phrase of every conversation is counted, so t.phrases must equal the total.
    require(phrases == t.phrases, "the phrase count differs from the conversations");
    std::size_t last_problem = 0;
    for (const TranscriptProblem& p : t.problems) {
        // Problem lines may repeat but never go back, and each must name a line between 1 and the
        // line count.
        require(p.line >= last_problem && p.line >= 1 && p.line <= lines.size(), "a problem's line is off");
        require(!p.message.empty(), "a problem without a message");
        last_problem = p.line;
    }
}

}  // namespace tarsel::fuzz
