/*
 * Splits text into lines and keeps a LineList's vector of them, loading and saving it through the
 * engine context. Plain loads strip a UTF-8 byte-order mark and convert the rest to Windows-1251
 * before splitting. Plain saves write text(), each line ended by CR LF. Rich loads and saves go
 * through the context's rich-file cache instead.
 */
#include "engine/store/line_list.h"

#include "engine/store/engine_context.h"
#include "engine/store/file_io.h"
#include "engine/text/cp1251.h"
#include "engine/text/line_breaks.h"

namespace tarsel {

std::vector<std::string> split_lines(std::string_view text)
{
    std::vector<std::string> lines;
    detail::for_each_line(text, [&lines](std::string_view line) { lines.emplace_back(line); });
    return lines;
}

std::vector<std::string> plain_file_lines(std::string_view bytes)
{
    constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
    if (bytes.starts_with(kUtf8Mark))
        return split_lines(document_utf8_to_cp1251(bytes.substr(kUtf8Mark.size())));
    return split_lines(bytes);
}

const std::string& LineList::line(std::ptrdiff_t i) const
{
    // A static object, so the reference returned for an out-of-range index stays valid after the
    // call.
    static const std::string empty;
    // The negative check comes first, so the cast to size_t cannot turn -1 into a huge
    // valid-looking index.
    if (i < 0 || static_cast<std::size_t>(i) >= lines_.size())
        return empty;
    return lines_[static_cast<std::size_t>(i)];
}

void LineList::add(std::string_view text)
{
    // split_lines("") yields no lines, so this case is handled apart to add the one empty line.
    if (text.empty()) {
        lines_.emplace_back();
        return;
    }
    // `text` may be one of this list's lines: the new lines are made apart
    // and moved in, so that no reallocation pulls it away mid-way.
    std::vector<std::string> pieces = split_lines(text);
    lines_.insert(lines_.end(), std::make_move_iterator(pieces.begin()),
                  std::make_move_iterator(pieces.end()));
}

void LineList::remove(std::ptrdiff_t i)
{
    if (i < 0 || static_cast<std::size_t>(i) >= lines_.size())
        return;
    lines_.erase(lines_.begin() + i);
}

std::string LineList::text() const
{
    // Each line needs two extra bytes for CR LF: lines "ab" and "" need 4 + 2 = 6.
    std::size_t size = 0;
    for (const auto& l : lines_)
        size += l.size() + 2;
    std::string out;
    out.reserve(size);
    for (const auto& l : lines_) {
        out += l;
        out += "\r\n";
    }
    return out;
}

void LineList::set_text(std::string_view text)
{
    lines_ = split_lines(text);
}

void LineList::load_plain(const EngineContext& context, std::string_view program_path)
{
    // read_file() throws before the assignment, so a failed load leaves the old lines in place.
    lines_ = plain_file_lines(read_file(context, program_path));
}

void LineList::save_plain(const EngineContext& context, std::string_view program_path) const
{
    write_file(context, program_path, text());
}

void LineList::load_rich(EngineContext& context, std::string_view program_path)
{
    lines_ = context.rich_files().take(program_path).to_vector();
}

void LineList::save_rich(EngineContext& context, std::string_view program_path) const
{
    context.rich_files().save_uncached(program_path, lines_);
}

}  // namespace tarsel
