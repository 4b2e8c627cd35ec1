// tarsel-console export, import and stats: what the bot knows as text.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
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

// Uses decimal units: 999 gives "999 B", 1536 gives "1.5 kB", and 2500000 gives "2.5 MB".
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

// Joins the paths as the user sees them, separated by ", ", with no separator before the first
// path.
std::string joined_paths(const std::vector<std::string>& files)
{
    std::string out;
    for (const std::string& f : files)
        out += (out.empty() ? "" : ", ") + console::shown_path(f);
    return out;
}

// The exported text as a terminal shows it: its own line breaks kept, the
// control characters inside its strings made visible, as for replies.
std::string shown_export(std::string text, bool terminal, bool raw)
{
    return terminal && !raw ? show_controls(text, LineBreaks::Kept) : text;
}

// The descriptor of this process that `path` names (/dev/stdout, /dev/fd/N,
// /proc/self/fd/N, or a link to one of them), or -1. Such a file is written
// through the descriptor as the shell opened it (appending, say); a name
// under /proc cannot be replaced the crash-safe way anyway.
int own_descriptor(const std::string& path)
{
    // The numeric /proc/<pid>/fd/ form is checked as well, because a link can lead there instead
    // of to /proc/self/fd/.
    const std::string self = "/proc/" + std::to_string(::getpid()) + "/fd/";
    std::filesystem::path p = path;
    // At most eight links are followed, so a cycle of links ends with -1.
    for (int hop = 0; hop < 8; ++hop) {
        const std::string s = p.lexically_normal().string();
        for (const std::string& folder : {std::string("/dev/fd/"), std::string("/proc/self/fd/"), self}) {
            // The min keeps substr from throwing when the path is shorter than the folder prefix.
            const std::string_view n = std::string_view(s).substr(std::min(s.size(), folder.size()));
            // Only non-empty all-digit names of up to nine characters are accepted, so stoi cannot
            // overflow an int.
            if (s.starts_with(folder) && !n.empty() && n.size() < 10 &&
                std::all_of(n.begin(), n.end(), [](char c) { return c >= '0' && c <= '9'; }))
                return std::stoi(std::string(n));
        }
        std::error_code ec;
        const std::filesystem::path target = std::filesystem::read_symlink(p, ec);
        // A path that is not a link, or cannot be read, names no descriptor of this process.
        if (ec)
            return -1;
        // A relative link target is resolved against the folder of the link itself.
        p = target.is_absolute() ? target : p.parent_path() / target;
    }
    return -1;
}

// Writes the whole text to a descriptor that is no regular file (a device, a
// pipe); returns the exit status.
int write_plainly(int fd, const std::string& name, const std::string& text, bool raw)
{
    // Control characters are made visible only when this descriptor is a terminal and --raw was
    // not given.
    const std::string shown = shown_export(text, ::isatty(fd) == 1, raw);
    // The loop handles partial writes, retries writes cut short by a signal, and treats a write of
    // zero bytes as an I/O error.
    for (std::string_view rest = shown; !rest.empty();) {
        const ssize_t n = ::write(fd, rest.data(), rest.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            console::error("cannot write " + console::input_excerpt(name) + ": " +
                           std::strerror(n < 0 ? errno : EIO));
            return kExitFailure;
        }
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
    return kExitOk;
}

// A device, a FIFO or a socket: a file that is written, not replaced.
bool is_special_file(const std::string& path)
{
    struct stat st {};
    // stat follows links, so a link to a FIFO counts as special too.
    return ::stat(path.c_str(), &st) == 0 &&
        (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));
}

int write_special_file(const std::string& path, const std::string& text, bool raw)
{
    // There is no O_CREAT or O_TRUNC, so the file must already exist. O_NOCTTY stops a terminal
    // opened here from becoming the controlling terminal.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        console::error("cannot open " + console::input_excerpt(path) + ": " + std::strerror(errno));
        return kExitFailure;
    }
    const int code = write_plainly(fd, path, text, raw);
    // A failure to close is reported only when the write itself succeeded, so the first error is
    // the one shown.
    if (::close(fd) != 0 && code == kExitOk) {
        console::error("cannot write " + console::input_excerpt(path) + ": " + std::strerror(errno));
        return kExitFailure;
    }
    return code;
}

}  // namespace

int run_export(EngineContext& context, const Arguments& args)
{
    // The comparison is false when no format was given, so JSON is the default. --all takes
    // precedence over the format.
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
    const bool raw = args.has("raw");
    // The output is chosen in order: standard output, including a path that resolves to descriptor
    // 1; another descriptor this process already holds; an existing device, FIFO or socket; and
    // otherwise a file written through the working folder's files.
    if (const int fd = output == "-" ? STDOUT_FILENO : own_descriptor(output); fd == STDOUT_FILENO) {
        console::print(shown_export(text, console::output_is_terminal(), raw));
        return kExitOk;
    } else if (fd >= 0) {
        return write_plainly(fd, output, text, raw);
    }
    if (is_special_file(output))
        return write_special_file(output, text, raw);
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
    // front() requires at least one positional argument to be present.
    const std::string& file = args.positionals().front();
    // Merge is the default; only --replace selects Replace.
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
        // For example: "2 new patterns, 1 reply filed, 3 pool lines added". Replies are counted by
        // hand because counted() would append a plain "s".
        summary = "Merged " + console::input_excerpt(file) + ": " +
            counted(result.new_patterns, "new pattern") + ", " +
            (result.replies_filed == 1 ? "1 reply" : std::to_string(result.replies_filed) + " replies") +
            " filed, " + counted(result.pool_lines, "pool line", "added");
        if (result.lines_not_merged > 0)
            summary += "; " + counted(result.lines_not_merged, "other line", "left out");
    } else {
        summary = "Replaced from " + console::input_excerpt(file);
    }
    // Lists the files written as paths the user sees, or says that none changed.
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
        // With no entries the average is 0.00 rather than a division by zero. For example, 10
        // replies over 4 entries gives "2.50".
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

    // The words file comes first, followed by the list files.
    std::vector<DataFileStats> all = {stats.words};
    all.insert(all.end(), stats.lists.begin(), stats.lists.end());
    std::ostringstream heading;
    // The name and format columns are left-aligned in widths of 20 and 8, and size and lines are
    // right-aligned in widths of 10.
    heading << std::left << std::setw(20) << "File" << std::setw(8) << "Format" << std::right << std::setw(10)
            << "Size" << std::setw(10) << "Lines";
    console::summary("");
    console::summary(heading.str());
    for (const DataFileStats& f : all) {
        std::string name = console::shown_path(f.file);
        if (f.exists) {
            std::error_code ec;
            // An existing file is named relative to the working folder when possible; otherwise
            // the program path is shown with forward slashes.
            const auto relative = std::filesystem::relative(f.path, context.working_folder(), ec);
            if (!ec && !relative.empty())
                name = relative.string();
        }
        std::ostringstream line;
        line << std::left << std::setw(20) << name;
        // A missing file shows "missing" in place of its format, size and line count.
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
