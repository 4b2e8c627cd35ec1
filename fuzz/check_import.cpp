// The checks of the import's fuzz target; see console_checks.h.
#include <algorithm>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/rtf/rtf.h"
#include "engine/store/data_files.h"
#include "engine/store/engine_context.h"
#include "engine/store/errors.h"
#include "engine/store/line_list.h"
#include "engine/store/memory_file_system.h"
#include "engine/training/knowledge_export.h"
#include "fuzz/console_checks.h"
#include "fuzz/fuzz_checks.h"

namespace tarsel::fuzz {

namespace {

namespace fs = std::filesystem;

// The input is cut into sections at this byte. Because parse_input finds each section with find(),
// no file section can contain it.
constexpr char kSeparator = '\x1e';
// A section made of exactly this one byte leaves its file out of Base/. The same byte next to
// other bytes is ordinary file content.
constexpr char kAbsent = '\x1f';
// The files of Base/ in the order of the input's sections, by program path.
constexpr const char* kFiles[] = {files::kWords, files::kQuestions,  files::kStatements, files::kRepeat,
                                  files::kRude,  files::kLongPhrase, files::kIdle};
// Seven entries: bit i of rich_mask and section i of the input both refer to kFiles[i].
constexpr std::size_t kFileCount = std::size(kFiles);

// A broken property throws CheckFailure, prefixed with "import: ", which ends the check of this
// input.
void require(bool ok, const std::string& what)
{
    if (!ok)
        throw CheckFailure("import: " + what);
}

// Each field is decoded by parse_input. `document` views the caller's bytes, so an ImportInput
// must not outlive the data it was parsed from.
struct ImportInput {
    bool replace = false;
    unsigned rich_mask = 0;
    std::vector<std::optional<std::string>> files;
    std::string_view document;
};

// Example: bytes 0x03, "A", separator, absent marker, separator. Byte 0 gives replace true and
// rich_mask 1. Section 0 is the file "A" and section 1 is absent. Sections 2 to 6 find no data
// left, so they are absent too, and the document is empty.
ImportInput parse_input(std::string_view data)
{
    ImportInput in;
    // Empty input keeps the defaults: merge, plain files, every file absent, empty document.
    if (!data.empty()) {
        in.replace = (static_cast<unsigned char>(data[0]) & 1) != 0;
        in.rich_mask = static_cast<unsigned char>(data[0]) >> 1;
        data.remove_prefix(1);
    }
    for (std::size_t i = 0; i < kFileCount; ++i) {
        const std::size_t sep = data.find(kSeparator);
        const std::string_view section = data.substr(0, sep);
        // An empty section followed by a separator is an existing empty file. An empty section
        // with no separator left means the input ran out, so the file is absent.
        if (section == std::string_view(&kAbsent, 1) || (section.empty() && sep == std::string_view::npos))
            in.files.emplace_back(std::nullopt);
        else
            in.files.emplace_back(std::string(section));
        // Once no separator remains, data becomes empty, so every later section is absent and the
        // document is empty.
        data = sep == std::string_view::npos ? std::string_view() : data.substr(sep + 1);
    }
    // Everything after the seventh separator, further separators included, is the JSON document.
    in.document = data;
    return in;
}

// Every file in memory, by path, as bytes.
using Files = std::map<std::string, std::shared_ptr<const std::string>>;

class ImportRun {
public:
    // Base/ is created even when every section is absent, so the import always finds the folder.
    explicit ImportRun(const ImportInput& in)
    {
        memory_->make_folder(root_ / "Base");
        for (std::size_t i = 0; i < kFileCount; ++i) {
            if (!in.files[i])
                continue;
            const std::string& bytes = *in.files[i];
            // With the file's rich bit set, the section is split into lines and written with
            // write_rtf, so the engine reads those lines through its RTF path.
            memory_->put(path_of(kFiles[i]),
                         (in.rich_mask & (1u << i)) ? write_rtf(split_lines(bytes)) : bytes);
        }
    }

    fs::path path_of(const char* program_path) const { return context_.resolve(program_path); }

    // The map has one entry per kFiles path, absent files included, so two results of files()
    // always have the same keys.
    Files files() const
    {
        Files out;
        for (const char* f : kFiles)
            out[f] = memory_->get(path_of(f));
        return out;
    }

    // The import, or nullopt when it failed as the engine may fail (a file
    // that cannot be read or written).
    std::optional<ImportResult> import(const KnowledgeDocument& doc, ImportMode mode)
    {
        try {
            // Only FileError is turned into nullopt. Any other exception from import_knowledge
            // propagates out of check_import.
            return import_knowledge(context_, doc, mode);
        } catch (const FileError&) {
            return std::nullopt;
        }
    }

    // The lines of a file as the program reads it now.
    std::vector<std::string> lines_of(const char* file)
    {
        // The read goes through context_'s rich file cache, which gives the lines the program
        // itself would see, whether RTF or plain. They are copied so they can be compared with ==.
        const Lines& lines = context_.rich_files().read(file);
        return std::vector<std::string>(lines.begin(), lines.end());
    }

private:
    fs::path root_ = "/work";
    std::shared_ptr<MemoryFileSystem> memory_ = std::make_shared<MemoryFileSystem>();
    // Declared after root_ and memory_, so both are initialized before the context that uses them.
    // Drive folders live under /work/drives.
    EngineContext context_{root_, root_ / "drives", system_wall_clock, memory_};
};

bool same(const std::shared_ptr<const std::string>& a, const std::shared_ptr<const std::string>& b)
{
    // Pointer equality covers the same buffer and two null pointers. Otherwise both must exist and
    // hold equal bytes, so a missing file never equals an empty one.
    return a == b || (a && b && *a == *b);
}

bool same_files(const Files& a, const Files& b)
{
    // at() relies on b having every key of a, which holds for maps built by files().
    return std::all_of(a.begin(), a.end(),
                       [&](const auto& entry) { return same(entry.second, b.at(entry.first)); });
}

// The files the document gives, by program path.
std::vector<std::string> given_files(const KnowledgeDocument& doc)
{
    std::vector<std::string> out;
    // The knowledge part is written to Words.Dat, and each list to the file its list entry names.
    if (doc.has_knowledge)
        out.emplace_back(files::kWords);
    for (const auto& list : doc.lists)
        out.emplace_back(list.list->file);
    return out;
}

void check_written(const Files& before, const Files& after, const KnowledgeDocument& doc,
                   const ImportResult& result)
{
    const std::vector<std::string> given = given_files(doc);
    // Two rules: every reported file is one the document gives, and every file whose bytes changed
    // was reported. A reported file that kept its bytes passes.
    for (const std::string& f : result.files_written)
        require(std::find(given.begin(), given.end(), f) != given.end(), "wrote a file not given: " + f);
    for (const auto& [file, bytes] : after) {
        const bool written = std::find(result.files_written.begin(), result.files_written.end(), file) !=
            result.files_written.end();
        require(written || same(bytes, before.at(file)), "changed a file it did not report: " + file);
    }
}

// --replace: each given file holds the document's lines.
void check_replaced(ImportRun& run, const KnowledgeDocument& doc,
                    const std::optional<std::string>& old_header)
{
    for (const auto& list : doc.lists)
        require(run.lines_of(list.list->file) == list.lines, std::string("lines of ") + list.list->key);
    if (!doc.has_knowledge)
        return;
    std::vector<std::string> expected;
    // When the document gives a header, it is expected only if it holds a value. Otherwise the old
    // first line is kept, or "" when there was none. Example: old lines "H", "x" and one item give
    // "H" followed by item_line(item).
    if (doc.has_header ? doc.header.has_value() : true)
        expected.push_back(doc.has_header ? *doc.header : old_header.value_or(""));
    for (const KnowledgeItem& item : doc.knowledge)
        expected.push_back(item_line(item));
    require(run.lines_of(files::kWords) == expected, "lines of the knowledge base");
}

// --merge: each list holds every line the document gives it.
void check_merged(ImportRun& run, const KnowledgeDocument& doc)
{
    // Membership only. Order, duplicates and lines that were there before are not checked.
    for (const auto& list : doc.lists) {
        const std::vector<std::string> lines = run.lines_of(list.list->file);
        for (const std::string& line : list.lines)
            require(std::find(lines.begin(), lines.end(), line) != lines.end(),
                    std::string("a line missing from ") + list.list->key);
    }
}

}  // namespace

void check_import(std::string_view data)
{
    const ImportInput in = parse_input(data);
    ImportRun run(in);
    const Files before = run.files();

    KnowledgeDocument doc;
    try {
        doc = parse_knowledge_json(in.document);
    } catch (const ImportError&) {
        // A document that fails to parse must not have touched any file.
        require(same_files(before, run.files()), "a refused document changed a file");
        return;
    }
    std::optional<std::string> old_header;
    // The old header is read before the import runs, because afterwards lines_of would return the
    // rewritten file.
    if (before.at(files::kWords) && in.replace) {
        const std::vector<std::string> old = run.lines_of(files::kWords);
        if (!old.empty())
            old_header = old.front();
    }

    const ImportMode mode = in.replace ? ImportMode::Replace : ImportMode::Merge;
    const std::optional<ImportResult> result = run.import(doc, mode);
    const Files after = run.files();
    if (!result) {
        require(same_files(before, after), "a failed import changed a file");
        return;
    }
    // The written-files check runs first, so the content checks below only run on an import whose
    // writes match its report.
    check_written(before, after, doc, *result);
    if (in.replace)
        check_replaced(run, doc, old_header);
    else
        check_merged(run, doc);

    // The same document again changes nothing.
    const std::optional<ImportResult> again = run.import(doc, mode);
    // The second import must succeed, leave every byte as it was, and report no file written.
    require(again.has_value(), "a second import failed where the first one did not");
    require(same_files(after, run.files()), "a second import changed a file");
    require(again->files_written.empty(), "a second import wrote a file");
}

}  // namespace tarsel::fuzz
