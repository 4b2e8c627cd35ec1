#include "engine/training/knowledge_export.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <unordered_set>

#include "engine/dialogue/knowledge_base.h"
#include "engine/rtf/rtf.h"
#include "engine/store/data_files.h"
#include "engine/store/engine_context.h"
#include "engine/text/cp1251.h"
#include "engine/text/phrase.h"
#include "engine/training/training.h"

namespace tarsel {

namespace {

using Json = nlohmann::ordered_json;

std::string json_string(std::string_view cp1251)
{
    // dump() of a string gives a quoted, escaped JSON literal, ready to paste into the hand-built
    // text.
    return Json(cp1251_to_utf8(cp1251)).dump();
}

Json item_json(const KnowledgeItem& item)
{
    Json j = Json::object();
    // Raw lines round-trip as a lone "line" key; entries always get "replies", as [] when they
    // have none.
    if (item.line) {
        j["line"] = cp1251_to_utf8(*item.line);
        return j;
    }
    j["phrase"] = cp1251_to_utf8(item.phrase);
    Json replies = Json::array();
    for (const std::string& r : item.replies)
        replies.push_back(cp1251_to_utf8(r));
    j["replies"] = std::move(replies);
    return j;
}

// "[\n<indent>  a,\n<indent>  b\n<indent>]": one element a line.
template <class LineSeq, class Element>
void append_array(std::string& out, const LineSeq& lines, std::size_t first, std::string_view indent,
                  Element element)
{
    if (first >= lines.size()) {
        out += "[]";
        return;
    }
    out += "[\n";
    for (std::size_t i = first; i < lines.size(); ++i) {
        out.append(indent).append("  ");
        out += element(lines[i]);
        if (i + 1 < lines.size())
            out += ',';
        out += '\n';
    }
    out.append(indent) += ']';
}

std::string entry_json(std::string_view line)
{
    // A compact dump, so each entry stays on its own output line.
    return item_json(knowledge_item(line)).dump();
}

std::string tsv_field(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        // The backslash is escaped too, so an escaped tab can be told from a backslash followed by
        // t; escaping before the UTF-8 conversion works because all four characters are ASCII.
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\n':
            out += "\\n";
            break;
        default:
            out += c;
            break;
        }
    }
    return cp1251_to_utf8(out);
}

// --- reading JSON --------------------------------------------------------

class DocumentReader {
public:
    explicit DocumentReader(KnowledgeDocument& doc) : doc_(doc) {}

    [[noreturn]] static void fail(const std::string& where, const std::string& what)
    {
        // Messages read like "knowledge[2].phrase: empty"; an empty where gives the message alone.
        throw ImportError((where.empty() ? std::string() : where + ": ") + what);
    }

    std::string text(const Json& j, const std::string& where)
    {
        if (!j.is_string())
            fail(where, "not a string");
        CheckedCp1251 converted = utf8_to_cp1251_checked(j.get_ref<const std::string&>());
        // Only the first field with unmappable characters is named; the count covers every field
        // this reader converts.
        if (converted.unmappable > 0 && doc_.unmappable == 0)
            doc_.first_unmappable = where;
        doc_.unmappable += converted.unmappable;
        // Checked after conversion: a CR or LF would split the value into two lines of the file.
        if (converted.text.find_first_of("\r\n") != std::string::npos)
            fail(where, "a line break cannot be stored in a line");
        return std::move(converted.text);
    }

    KnowledgeItem item(const Json& j, const std::string& where)
    {
        if (!j.is_object())
            fail(where, "not an object");
        KnowledgeItem item;
        if (j.contains("line")) {
            if (j.size() != 1)
                fail(where, "\"line\" stands alone in its object");
            item.line = text(j["line"], where + ".line");
            return item;
        }
        for (const auto& [key, value] : j.items()) {
            if (key != "phrase" && key != "replies")
                fail(where, "unknown key \"" + key + "\"");
        }
        if (!j.contains("phrase"))
            fail(where, "no \"phrase\"");
        item.phrase = text(j["phrase"], where + ".phrase");
        if (item.phrase.empty())
            fail(where + ".phrase", "empty");
        // Searched from index 1, so a '^' as the first byte is accepted.
        if (item.phrase.find('^', 1) != std::string::npos)
            fail(where + ".phrase", "\"^\" after the first character would end the phrase early");
        if (j.contains("replies")) {
            const Json& replies = j["replies"];
            if (!replies.is_array())
                fail(where + ".replies", "not an array");
            for (std::size_t i = 0; i < replies.size(); ++i) {
                const std::string place = where + ".replies[" + std::to_string(i) + "]";
                std::string reply = text(replies[i], place);
                if (reply.find(';') != std::string::npos)
                    fail(place, "\";\" ends a reply; it cannot stand inside one");
                item.replies.push_back(std::move(reply));
            }
        }
        return item;
    }

    void knowledge(const Json& j, const std::string& where)
    {
        if (!j.is_array())
            fail(where, "not an array");
        // Set even for an empty array, so Replace then writes a knowledge file without entries.
        doc_.has_knowledge = true;
        doc_.knowledge.reserve(j.size());
        for (std::size_t i = 0; i < j.size(); ++i)
            doc_.knowledge.push_back(item(j[i], where + "[" + std::to_string(i) + "]"));
    }

    std::vector<std::string> lines(const Json& j, const std::string& where)
    {
        if (!j.is_array())
            fail(where, "not an array");
        std::vector<std::string> out;
        out.reserve(j.size());
        for (std::size_t i = 0; i < j.size(); ++i)
            out.push_back(text(j[i], where + "[" + std::to_string(i) + "]"));
        return out;
    }

private:
    KnowledgeDocument& doc_;
};

// Lines of a data file, or nullopt when there is no such file.
std::optional<Lines> existing_lines(EngineContext& context, const char* file)
{
    // Asked of the context's file system, which may hold the files in memory.
    const std::filesystem::path path = context.resolve(file);
    // Each entry sets exists afresh; the callback returns false at the first entry that has the
    // file's name.
    const std::string name = path.filename().string();
    bool exists = false;
    context.files().list(path.parent_path(), [&](std::string_view entry) {
        exists = entry == name;
        return !exists;
    });
    // This tells a missing file from an empty one, so Replace writes an absent list even when the
    // document gives it no lines.
    if (!exists)
        return std::nullopt;
    return context.rich_files().take(file);
}

}  // namespace

KnowledgeItem knowledge_item(std::string_view line)
{
    KnowledgeItem item;
    const auto end = pattern_end(line);
    const std::string_view rest = end ? line.substr(*end + 1) : std::string_view();
    // When pattern_end gives 2 for "HI^A;B;", the phrase is HI and the replies are A and B; a rest
    // of "A", lacking the final ';', keeps the whole line raw.
    if (!end || (!rest.empty() && rest.back() != ';')) {
        item.line = std::string(line);
        return item;
    }
    item.phrase = std::string(line.substr(0, *end));
    std::size_t start = 0;
    // rest ends with ';' here, so find() always succeeds inside the loop; "A;;" yields A and an
    // empty reply.
    while (start < rest.size()) {
        const std::size_t stop = rest.find(';', start);
        item.replies.emplace_back(rest.substr(start, stop - start));
        start = stop + 1;
    }
    return item;
}

std::string item_line(const KnowledgeItem& item)
{
    // The inverse of knowledge_item: the phrase, '^', then each reply followed by ';', so an entry
    // without replies ends in '^'.
    if (item.line)
        return *item.line;
    std::string line = item.phrase;
    line += '^';
    for (const std::string& r : item.replies) {
        line += r;
        line += ';';
    }
    return line;
}

const std::vector<ListFile>& exported_lists()
{
    // Built once; doc.lists keeps pointers into this vector, which lasts for the program's life.
    // The order here is the key order of everything_json.
    static const std::vector<ListFile> lists = {
        {"questions", files::kQuestions}, {"statements", files::kStatements},  {"repeat", files::kRepeat},
        {"rude", files::kRude},           {"long_phrase", files::kLongPhrase}, {"idle", files::kIdle},
    };
    return lists;
}

std::string knowledge_json(const LineTable& words)
{
    std::string out;
    append_array(out, words, 1, "", entry_json);
    out += '\n';
    return out;
}

std::string everything_json(EngineContext& context)
{
    std::string out = "{\n  \"header\": ";
    {
        const Lines& words = context.rich_files().read(files::kWords);
        // null only for a file with no lines at all; an empty header line gives "".
        out += words.empty() ? "null" : json_string(words[0]);
        out += ",\n  \"knowledge\": ";
        append_array(out, words, 1, "  ", entry_json);
    }
    for (const ListFile& list : exported_lists()) {
        out.append(",\n  \"").append(list.key).append("\": ");
        // Lists start at 0, so every line of a list is exported, its first included.
        append_array(out, context.rich_files().read(list.file), 0, "  ", json_string);
    }
    out += "\n}\n";
    return out;
}

std::string knowledge_tsv(const LineTable& words)
{
    std::string out = "phrase\treply\n";
    for (std::size_t i = 1; i < words.size(); ++i) {
        const KnowledgeItem item = knowledge_item(words[i]);
        if (item.line)
            continue;
        const std::string phrase = tsv_field(item.phrase);
        // An entry with no replies still gets a row with an empty reply column; an entry with
        // replies A and B gives two rows.
        if (item.replies.empty())
            out.append(phrase).append("\t\n");
        for (const std::string& r : item.replies)
            out.append(phrase).append("\t").append(tsv_field(r)).append("\n");
    }
    return out;
}

KnowledgeDocument parse_knowledge_json(std::string_view utf8)
{
    Json j;
    try {
        j = Json::parse(utf8);
    } catch (const Json::parse_error& e) {
        // "[json.exception.parse_error.101] parse error at line 2, column 3: ..."
        std::string what = e.what();
        // Only the bracketed exception tag is cut; a message without it passes whole.
        if (const auto p = what.find("] "); what.starts_with("[json.") && p != std::string::npos)
            what.erase(0, p + 2);
        throw ImportError(what);
    }

    KnowledgeDocument doc;
    DocumentReader reader(doc);
    // A bare array is the knowledge_json form: entries only, with no header or lists.
    if (j.is_array()) {
        reader.knowledge(j, "");
        return doc;
    }
    if (!j.is_object())
        DocumentReader::fail("", "neither an array of entries nor an object of lists");
    for (const auto& [key, value] : j.items()) {
        if (key == "header") {
            doc.has_header = true;
            if (!value.is_null())
                doc.header = reader.text(value, "header");
        } else if (key == "knowledge") {
            reader.knowledge(value, "knowledge");
        } else {
            const auto& lists = exported_lists();
            const auto list = std::find_if(lists.begin(), lists.end(),
                                           [&key = key](const ListFile& l) { return key == l.key; });
            if (list == lists.end())
                DocumentReader::fail("", "unknown key \"" + key + "\"");
            doc.lists.push_back({&*list, reader.lines(value, key)});
        }
    }
    if (doc.has_header && !doc.has_knowledge)
        DocumentReader::fail("header", "given without \"knowledge\"");
    return doc;
}

ImportResult import_knowledge(EngineContext& context, const KnowledgeDocument& doc, ImportMode mode)
{
    RichFileCache& cache = context.rich_files();
    ImportResult result;
    // Everything is loaded and worked out first; then the changed files are
    // written, the lists before the knowledge base.
    std::vector<std::pair<const char*, Lines>> writes;

    if (mode == ImportMode::Replace) {
        for (const auto& list : doc.lists) {
            // Queued only when the file is missing or its lines differ, so replacing with
            // unchanged data writes nothing.
            const std::optional<Lines> old = existing_lines(context, list.list->file);
            if (!old || *old != list.lines)
                writes.emplace_back(list.list->file, list.lines);
        }
        if (doc.has_knowledge) {
            const std::optional<Lines> old = existing_lines(context, files::kWords);
            Lines lines;
            lines.reserve(doc.knowledge.size() + 1);
            if (doc.has_header) {
                if (doc.header)
                    lines.push_back(*doc.header);
            } else {
                lines.push_back(old && !old->empty() ? (*old)[0] : std::string_view());
            }
            for (const KnowledgeItem& item : doc.knowledge)
                lines.push_back(item_line(item));
            if (!old || *old != lines)
                writes.emplace_back(files::kWords, std::move(lines));
        }
    } else {
        // A list gets the lines it lacks, anywhere in it (line 0 included):
        // a second merge of the same document adds nothing.
        for (const auto& list : doc.lists) {
            Lines lines = cache.take(list.list->file);
            // Lines are inserted as they are added, so a line repeated in the document is added
            // once.
            std::unordered_set<std::string_view> present(lines.begin(), lines.end());
            const std::size_t before = lines.size();
            for (const std::string& line : list.lines) {
                if (present.insert(line).second)
                    lines.push_back(line);
            }
            result.pool_lines += lines.size() - before;
            if (lines.size() != before)
                writes.emplace_back(list.list->file, std::move(lines));
        }
        if (doc.has_knowledge) {
            KnowledgeStore base(cache.take(files::kWords).to_vector());
            for (const KnowledgeItem& item : doc.knowledge) {
                if (item.line) {
                    ++result.lines_not_merged;
                    continue;
                }
                // Keyed by the upper-cased phrase, the form to_upper gives.
                const std::string key = to_upper(item.phrase);
                result.new_patterns += learn_pattern(base, key, key);
                for (const std::string& reply : item.replies) {
                    // A reply that any line of the pattern holds is there.
                    bool filed = false;
                    // Replies are compared byte for byte, so a reply that differs only in case is
                    // filed again.
                    for (const std::size_t at : base.with_pattern(key)) {
                        const KnowledgeItem line = knowledge_item(base.at(at));
                        filed = filed ||
                            std::find(line.replies.begin(), line.replies.end(), reply) != line.replies.end();
                    }
                    if (!filed)
                        result.replies_filed += file_reply(base, reply, key);
                }
            }
            if (base.changed())
                writes.emplace_back(files::kWords, base.lines());
        }
    }

    for (auto& [file, lines] : writes) {
        // Nothing is saved until every change is known, so an exception while working them out
        // leaves all files as they were.
        cache.save_uncached(file, lines);
        result.files_written.emplace_back(file);
    }
    return result;
}

KnowledgeStats knowledge_stats(EngineContext& context)
{
    const auto file_stats = [&](const char* file, const Lines** lines_out) {
        DataFileStats s;
        s.file = file;
        s.path = context.resolve(file);
        std::error_code ec;
        // Asked of the real file system with an error code, so a missing or unreadable path gives
        // exists false instead of throwing.
        s.exists = std::filesystem::is_regular_file(s.path, ec);
        if (!s.exists)
            return s;
        s.bytes = std::filesystem::file_size(s.path, ec);
        {
            std::ifstream in(s.path, std::ios::binary);
            std::string head(64, '\0');
            in.read(head.data(), static_cast<std::streamsize>(head.size()));
            // gcount() trims the buffer for files shorter than 64 bytes, so is_rtf sees only the
            // bytes read.
            head.resize(static_cast<std::size_t>(in.gcount()));
            s.rtf = is_rtf(head);
        }
        const Lines& lines = context.rich_files().read(file);
        s.lines = lines.size();
        // The pointer refers to lines the cache holds; they are counted below before file_stats
        // reads any other file.
        if (lines_out)
            *lines_out = &lines;
        return s;
    };

    KnowledgeStats stats;
    const Lines* words = nullptr;
    stats.words = file_stats(files::kWords, &words);
    if (words) {
        for (std::size_t i = 1; i < words->size(); ++i) {
            const KnowledgeItem item = knowledge_item((*words)[i]);
            if (item.line) {
                ++stats.other_lines;
                continue;
            }
            ++stats.entries;
            stats.with_replies += !item.replies.empty();
            stats.replies += item.replies.size();
        }
    }
    for (const ListFile& list : exported_lists())
        stats.lists.push_back(file_stats(list.file, nullptr));
    // The log file is reported with the lists, though it is not exported.
    stats.lists.push_back(file_stats(files::kLog, nullptr));
    return stats;
}

}  // namespace tarsel
