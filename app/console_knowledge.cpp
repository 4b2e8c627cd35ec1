// tarsel-console export, import and stats: what the bot knows as text.
#include <unistd.h>

#include <cstdio>
#include <iomanip>
#include <sstream>

#include "app/console_commands.h"
#include "app/programs.h"
#include "app/terminal_text.h"
#include "engine/store/data_files.h"
#include "engine/store/engine_context.h"
#include "engine/store/errors.h"
#include "engine/store/file_io.h"
#include "engine/text/cp1251.h"
#include "engine/training/knowledge_export.h"

namespace tarsel::app {

namespace {

std::string size_text(std::uintmax_t bytes)
{
    char buffer[32];
    if (bytes < 1000)
        std::snprintf(buffer, sizeof buffer, "%ju B", bytes);
    else if (bytes < std::uintmax_t{1000} * 1000)
        std::snprintf(buffer, sizeof buffer, "%.1f kB", static_cast<double>(bytes) / 1e3);
    else
        std::snprintf(buffer, sizeof buffer, "%.1f MB", static_cast<double>(bytes) / 1e6);
    return buffer;
}

std::string joined_paths(const std::vector<std::string>& files)
{
    std::string out;
    for (const std::string& f : files)
        out += (out.empty() ? "" : ", ") + console::shown_path(f);
    return out;
}

}  // namespace

int run_export(EngineContext& context, const Arguments& args)
{
    const bool tsv = args.value("format") == "tsv";
    std::string text;
    try {
        if (args.has("all"))
            text = everything_json(context);
        else if (tsv)
            text = knowledge_tsv(context.rich_files().read(files::kWords));
        else
            text = knowledge_json(context.rich_files().read(files::kWords));
    } catch (const std::exception& e) {
        console::failure(e);
        return kExitFailure;
    }

    const std::string output = args.value("output").value_or("-");
    if (output == "-") {
        // Control characters are made visible on a terminal, as for replies.
        if (::isatty(STDOUT_FILENO) && !args.has("raw"))
            text = show_controls(text);
        console::print(text);
        return kExitOk;
    }
    try {
        write_file(
            context.files(), output, output, [&](const ByteSink& sink) { sink(text); }, nullptr);
    } catch (const FileError&) {
        // Named as the user gave it (no program path).
        console::error("Cannot create file " + console::input_excerpt(output));
        return kExitFailure;
    } catch (const std::exception& e) {
        console::error(e.what());
        return kExitFailure;
    }
    return kExitOk;
}

int run_import(EngineContext& context, const Arguments& args)
{
    const std::string& file = args.positionals().front();
    const ImportMode mode = args.has("replace") ? ImportMode::Replace : ImportMode::Merge;
    KnowledgeDocument document;
    try {
        document = parse_knowledge_json(console::read_input(file));
    } catch (const std::exception& e) {
        console::error(console::input_excerpt(file) + ": " + e.what() + "; nothing was written");
        return kExitFailure;
    }
    if (document.unmappable > 0) {
        console::note(console::input_excerpt(file) + ": " +
                      console::counted(document.unmappable, "character", "that Windows-1251 cannot hold") +
                      " replaced by \"?\" (the first in " + document.first_unmappable + ")");
    }

    ImportResult result;
    try {
        result = import_knowledge(context, document, mode);
    } catch (const std::exception& e) {
        console::failure(e);
        return kExitFailure;
    }

    std::string summary;
    if (mode == ImportMode::Merge) {
        using console::counted;
        summary = "Merged " + console::input_excerpt(file) + ": " +
            counted(result.new_patterns, "new pattern") + ", " +
            (result.replies_filed == 1 ? "1 reply" : std::to_string(result.replies_filed) + " replies") +
            " filed, " + counted(result.pool_lines, "pool line", "added");
        if (result.lines_not_merged > 0)
            summary += "; " + counted(result.lines_not_merged, "other line", "left out");
    } else {
        summary = "Replaced from " + console::input_excerpt(file);
    }
    if (result.files_written.empty())
        summary += "; no file changed.";
    else
        summary += "; wrote " + joined_paths(result.files_written) + '.';
    console::summary(summary);
    return kExitOk;
}

int run_stats(EngineContext& context, const Arguments&)
{
    KnowledgeStats stats;
    try {
        stats = knowledge_stats(context);
    } catch (const std::exception& e) {
        console::failure(e);
        return kExitFailure;
    }
    console::summary("Working folder: " + context.working_folder().string());
    if (stats.words.exists) {
        char average[32];
        std::snprintf(average, sizeof average, "%.2f",
                      stats.entries ? static_cast<double>(stats.replies) / static_cast<double>(stats.entries)
                                    : 0.0);
        std::ostringstream line;
        line << "Knowledge base: " << stats.entries << " entries (" << stats.with_replies
             << " with replies), " << stats.replies << " replies, " << average << " replies per entry";
        if (stats.other_lines > 0)
            line << "; " << stats.other_lines << " other lines";
        console::summary(line.str());
    }

    std::vector<DataFileStats> all = {stats.words};
    all.insert(all.end(), stats.lists.begin(), stats.lists.end());
    std::ostringstream heading;
    heading << std::left << std::setw(20) << "File" << std::setw(8) << "Format" << std::right << std::setw(10)
            << "Size" << std::setw(10) << "Lines";
    console::summary("");
    console::summary(heading.str());
    for (const DataFileStats& f : all) {
        std::string name = console::shown_path(f.file);
        if (f.exists) {
            std::error_code ec;
            const auto relative = std::filesystem::relative(f.path, context.working_folder(), ec);
            if (!ec && !relative.empty())
                name = relative.string();
        }
        std::ostringstream line;
        line << std::left << std::setw(20) << name;
        if (f.exists)
            line << std::setw(8) << (f.rtf ? "RTF" : "plain") << std::right << std::setw(10)
                 << size_text(f.bytes) << std::setw(10) << f.lines;
        else
            line << "missing";
        console::summary(line.str());
    }
    return kExitOk;
}

}  // namespace tarsel::app
