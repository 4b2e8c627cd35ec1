#pragma once
// The knowledge base and the pools as UTF-8 text, and back: JSON (every line
// kept, so that an import reproduces the files) and TSV (for reading).
//
// JSON of the knowledge base: an array, one object per line after the
// header in file order. An entry line is {"phrase": PATTERN, "replies":
// [...]}: the pattern, then the pieces after its "^" that a ";" ends. Any
// other line (no pattern, or text after the last ";") is {"line": TEXT}.
// With every list the document is an object: {"header": LINE 0 or null,
// "knowledge": [...], "questions": [...], "statements": [...], "repeat":
// [...], "rude": [...], "long_phrase": [...], "idle": [...]}.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/text/line_table.h"

namespace tarsel {

class EngineContext;

// One line of the knowledge base as exported. Windows-1251.
struct KnowledgeItem {
    std::optional<std::string> line;   // a line that is no entry, as it stands
    std::string phrase;                // else: the pattern
    std::vector<std::string> replies;  // and the replies, each written with ";" after it
};

// The item of a knowledge-base line; item_line() gives the line back.
KnowledgeItem knowledge_item(std::string_view line);
std::string item_line(const KnowledgeItem& item);

// The lists of an exported document besides the knowledge base, in order.
struct ListFile {
    const char* key;   // "questions"
    const char* file;  // "Base\\W1.Dat"
};
const std::vector<ListFile>& exported_lists();

// The knowledge base (lines after the header) as a JSON array; ends with a
// line break.
std::string knowledge_json(const LineTable& words);
// The knowledge base (header included) and every list of exported_lists(),
// read from the working folder. Throws FileError.
std::string everything_json(EngineContext& context);
// The knowledge base as TSV: a heading line "phrase<TAB>reply", then one line
// per reply (an entry without replies gives one line with an empty reply);
// lines that are no entries are left out. Backslash, tab, CR and LF in the
// text are written as \\, \t, \r and \n.
std::string knowledge_tsv(const LineTable& words);

// A document that cannot be imported; what() names the place.
class ImportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What a JSON document holds, in Windows-1251.
struct KnowledgeDocument {
    bool has_knowledge = false;
    std::vector<KnowledgeItem> knowledge;
    bool has_header = false;            // the document gives line 0
    std::optional<std::string> header;  // null: the knowledge base had no line at all
    struct List {
        const ListFile* list;
        std::vector<std::string> lines;
    };
    std::vector<List> lists;
    // Characters that Windows-1251 lacks, each read as "?"; where the first was.
    std::size_t unmappable = 0;
    std::string first_unmappable;
};

// Reads either form of the JSON. Throws ImportError: not JSON (with the
// line and column), or a value of the wrong kind (with its place, such as
// "[3].replies[0]"), a phrase or reply that the files cannot hold (a line
// break; "^" in a phrase after its first character; ";" in a reply).
KnowledgeDocument parse_knowledge_json(std::string_view utf8);

enum class ImportMode {
    // Adds what is missing, as training would: a pattern line for each entry
    // whose pattern no line has, and each reply that no line of that pattern
    // holds, filed as a turn files it (under the first such line). Each pool
    // and fixed pool gets the lines it lacks. Lines that are no entries are
    // not merged. A second merge of the same document adds nothing.
    Merge,
    // Rewrites each file the document gives from it. Without a header the
    // knowledge base keeps its own line 0 (an empty one when it had none).
    Replace,
};

struct ImportResult {
    std::vector<std::string> files_written;  // program paths
    std::size_t new_patterns = 0;            // Merge
    std::size_t replies_filed = 0;           // Merge
    std::size_t pool_lines = 0;              // Merge: lines added to the pools and fixed pools
    std::size_t lines_not_merged = 0;        // Merge: lines that are no entries
};

// Applies a document to the working folder. Every file it needs is loaded
// before any is written; a file whose lines would not change is not
// rewritten. Throws FileError.
ImportResult import_knowledge(EngineContext& context, const KnowledgeDocument& document, ImportMode mode);

// --- stats -----------------------------------------------------------------

struct DataFileStats {
    const char* file = nullptr;  // program path
    std::filesystem::path path;  // where it is
    bool exists = false;
    bool rtf = false;
    std::uintmax_t bytes = 0;
    std::size_t lines = 0;
};

// The knowledge base counted as it is exported (knowledge_item()).
struct KnowledgeStats {
    DataFileStats words;
    std::size_t entries = 0;           // entry lines after the header
    std::size_t with_replies = 0;      // entries with at least one reply
    std::size_t replies = 0;           // replies of all entries
    std::size_t other_lines = 0;       // lines after the header that are no entries
    std::vector<DataFileStats> lists;  // exported_lists() in order, then the log
};

// Reads every data file that exists. Throws FileError for one that exists
// but cannot be read.
KnowledgeStats knowledge_stats(EngineContext& context);

}  // namespace tarsel
