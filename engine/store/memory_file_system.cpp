/*
 * Keeps every file and folder as a node in one ordered map keyed by a normalized absolute path, so
 * everything inside a folder sorts in a run right after "folder/". A file's bytes sit behind a
 * shared pointer to a string that is never changed; put() and write() replace the pointer, so a
 * holder of the old pointer keeps the old version. Every new version gets its stamp from
 * next_stamp(). list(), remove() and read() look up or walk that map.
 */
#include "engine/store/memory_file_system.h"

#include <stdexcept>
#include <utility>

#include "engine/store/errors.h"

namespace tarsel {
namespace fs = std::filesystem;

MemoryFileSystem::MemoryFileSystem(std::function<std::int64_t()> clock) : clock_(std::move(clock))
{
    // The root exists from the start, so listing "/" and writing a file directly under it work.
    nodes_["/"].folder = true;
}

std::string MemoryFileSystem::key_of(const fs::path& path)
{
    // Prefixing "/" roots a relative path, and normalizing drops "." and "..": "a/./b/../c/"
    // becomes "/a/c/", and the loop then strips the trailing "/" to give "/a/c".
    std::string key = (fs::path("/") / path).lexically_normal().generic_string();
    while (key.size() > 1 && key.back() == '/')
        key.pop_back();
    return key;
}

const MemoryFileSystem::Node* MemoryFileSystem::find(const fs::path& path) const
{
    const auto it = nodes_.find(key_of(path));
    return it == nodes_.end() ? nullptr : &it->second;
}

FileStamp MemoryFileSystem::next_stamp(std::size_t size)
{
    // Without a clock the times are 1, 2, 3 ... nanoseconds after the epoch.
    const std::int64_t t = clock_ ? clock_() : ++ticks_;
    FileStamp s;
    s.device = 0x6d656d;
    // A fresh inode for every stamp, so two versions of equal size and time still compare unequal.
    s.inode = next_inode_++;
    s.size = static_cast<std::int64_t>(size);
    // The nanosecond count is split: t = 1'500'000'000 gives 1 second and 500'000'000 nanoseconds.
    s.mtime_sec = s.ctime_sec = t / 1'000'000'000;
    s.mtime_nsec = s.ctime_nsec = t % 1'000'000'000;
    return s;
}

void MemoryFileSystem::make_folder(const fs::path& folder)
{
    fs::path so_far = "/";
    // Walks the components from the root; nodes_[] inserts each missing folder on the way.
    for (const fs::path& part : fs::path(key_of(folder)).relative_path()) {
        so_far /= part;
        Node& node = nodes_[key_of(so_far)];
        if (node.bytes)
            throw std::logic_error("a file stands where a folder is wanted: " + so_far.string());
        node.folder = true;
    }
}

void MemoryFileSystem::put(const fs::path& file, std::string bytes)
{
    const std::string key = key_of(file);
    // The parent folders are made first, so put() into folders that do not exist yet works.
    make_folder(fs::path(key).parent_path());
    Node& node = nodes_[key];
    if (node.folder)
        throw std::logic_error("a folder stands where a file is wanted: " + key);
    node.stamp = next_stamp(bytes.size());
    node.bytes = std::make_shared<const std::string>(std::move(bytes));
}

void MemoryFileSystem::remove(const fs::path& path)
{
    const std::string key = key_of(path);
    if (key == "/")
        return;
    nodes_.erase(key);
    // The trailing "/" in the prefix keeps removing "/a/b" from also taking "/a/bc".
    const std::string prefix = key + "/";
    auto it = nodes_.lower_bound(prefix);
    while (it != nodes_.end() && it->first.starts_with(prefix))
        it = nodes_.erase(it);
}

std::shared_ptr<const std::string> MemoryFileSystem::get(const fs::path& file) const
{
    const Node* node = find(file);
    return node ? node->bytes : nullptr;
}

bool MemoryFileSystem::is_folder(const fs::path& path) const
{
    const Node* node = find(path);
    return node && node->folder;
}

bool MemoryFileSystem::list(const fs::path& folder, const std::function<bool(std::string_view)>& visit) const
{
    const std::string key = key_of(folder);
    const auto self = nodes_.find(key);
    if (self == nodes_.end() || !self->second.folder)
        return false;
    // The root's prefix is "/" alone, not "//".
    const std::string prefix = key == "/" ? key : key + "/";
    for (auto it = nodes_.lower_bound(prefix); it != nodes_.end() && it->first.starts_with(prefix); ++it) {
        const std::string_view name = std::string_view(it->first).substr(prefix.size());
        // Only direct children are named: listing "/a" gives "b" for "/a/b" and skips "/a/b/c".
        if (name.empty() || name.find('/') != std::string_view::npos)
            continue;
        if (!visit(name))
            break;
    }
    return true;
}

std::optional<FileStamp> MemoryFileSystem::stamp(const fs::path& file) const
{
    // An empty path names no file here, though key_of() would map it to "/".
    const Node* node = file.empty() ? nullptr : find(file);
    if (!node || !node->bytes)
        return std::nullopt;
    return node->stamp;
}

void MemoryFileSystem::read(std::string_view program_path, const fs::path& file, const ByteSink& consume,
                            std::optional<FileStamp>* stamp) const
{
    // Reset first, so a throw or a changed file leaves nullopt.
    if (stamp)
        stamp->reset();
    const Node* node = file.empty() ? nullptr : find(file);
    if (!node || !node->bytes)
        throw_cannot_open(program_path);
    // Held while the pieces are handed out, whatever `consume` does.
    const std::shared_ptr<const std::string> bytes = node->bytes;
    const FileStamp at_start = node->stamp;
    constexpr std::size_t kPiece = std::size_t{1} << 20;
    for (std::size_t at = 0; at < bytes->size(); at += kPiece)
        consume(std::string_view(*bytes).substr(at, kPiece));
    // A file that `consume` rewrote or removed has a different stamp or none, so no stamp is
    // given.
    if (stamp && this->stamp(file) == at_start)
        *stamp = at_start;
}

void MemoryFileSystem::write(std::string_view program_path, const fs::path& file, const ByteProducer& produce,
                             FileStamp* stamp)
{
    // The parent must already be a folder and the target must not be one: writing "/a/b" while
    // "/a" is missing throws.
    if (file.empty() || !file.has_filename() || !is_folder(fs::path(key_of(file)).parent_path()) ||
        is_folder(file))
        throw_cannot_create(program_path);
    // Gathered in a buffer kept between writes, then copied once at its
    // final size.
    thread_local std::string gathered;
    gathered.clear();
    // If `produce` throws, no node has been touched yet, so the old file stays as it was.
    produce([](std::string_view piece) { gathered.append(piece); });
    Node& node = nodes_[key_of(file)];
    node.stamp = next_stamp(gathered.size());
    node.bytes = std::make_shared<const std::string>(gathered);
    // Reached only after the checks and `produce` succeeded, so only whole writes are counted.
    ++writes_;
    if (stamp)
        *stamp = node.stamp;
}

void MemoryFileSystem::make_folders(const fs::path& folder)
{
    try {
        make_folder(folder);
    } catch (const std::logic_error&) {
        // A file in the way: the write there reports it.
    }
}

}  // namespace tarsel
