#pragma once
// Shared by the dialogue-engine tests: a scratch working folder with Base/
// and the engine context that works in it, a clock the tests set, and a host
// that records what a turn asks of the window.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/dialogue/dialogue.h"
#include "engine/dialogue/random.h"
#include "engine/rtf/rtf.h"
#include "engine/store/engine_context.h"
#include "engine/store/errors.h"
#include "engine/store/file_io.h"
#include "engine/store/line_list.h"
#include "engine/text/cp1251.h"
#include "io_test_support.h"

namespace tarsel::test {

// Windows-1251 bytes of a UTF-8 literal.
inline std::string cp(std::string_view utf8)
{
    return utf8_to_cp1251(utf8);
}

inline std::vector<std::string> cp_lines(std::initializer_list<std::string_view> utf8)
{
    std::vector<std::string> out;
    for (auto s : utf8)
        out.push_back(cp(s));
    return out;
}

inline std::vector<std::string> cp_lines(const std::vector<const char*>& utf8)
{
    std::vector<std::string> out;
    for (auto s : utf8)
        out.push_back(cp(s));
    return out;
}

// The seven data files that a Say turn reads, one line each (UTF-8 here,
// Windows-1251 on disk); the knowledge base holds only its header line "H".
struct BaseFiles {
    const char* repeat = "Ты повторяешься.";      // Povtor.Dat
    const char* rude = "Не груби.";               // X.Dat
    const char* long_phrase = "Слишком длинно.";  // BigString.Dat
    const char* idle = "Ау!";                     // Pause.Dat
    const char* questions = "Как дела?";          // W1.Dat
    const char* statements = "Ага.";              // W2.Dat
};

// A fresh working folder holding Base/, with an engine context that works
// in it (its drive letters in drives/ below it). The test's own file helpers
// take paths relative to it: it is the current directory while a test runs.
class WorkDirTest : public io_test::ScratchDirTest {
protected:
    WorkDirTest() { std::filesystem::create_directory(dir_ / "Base"); }

    // Writes the seven files of a Say turn into Base/ as plain text.
    void write_base_files(const BaseFiles& files = {}) const
    {
        const std::filesystem::path base = dir_ / "Base";
        write_plain(base / "Povtor.Dat", {cp(files.repeat)});
        write_plain(base / "X.Dat", {cp(files.rude)});
        write_plain(base / "BigString.Dat", {cp(files.long_phrase)});
        write_plain(base / "Pause.Dat", {cp(files.idle)});
        write_plain(base / "W1.Dat", {cp(files.questions)});
        write_plain(base / "W2.Dat", {cp(files.statements)});
        write_plain(base / "Words.Dat", {"H"});
    }

    // "Base/Words.Dat" style names, relative to the working directory.
    static void write_bytes(const std::filesystem::path& path, std::string_view bytes)
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    static void write_plain(const std::filesystem::path& path, const std::vector<std::string>& lines)
    {
        std::string bytes;
        for (const auto& line : lines)
            bytes += line + "\r\n";
        write_bytes(path, bytes);
    }
    static void write_rich(const std::filesystem::path& path, const std::vector<std::string>& lines)
    {
        write_bytes(path, write_rtf(lines));
    }
    static std::string bytes_of(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The lines of a data file as the program reads them (RTF or plain).
    static std::vector<std::string> lines_of(const std::filesystem::path& path)
    {
        const std::string bytes = bytes_of(path);
        return is_rtf(bytes) ? read_rtf(bytes) : split_lines(bytes);
    }
};

// A host that keeps a dialogue view like the window's and logs each call,
// with the transcript's size at that moment to pin down the order.
class RecordingHost : public DialogueHost {
public:
    explicit RecordingHost(const Dialogue* dialogue = nullptr) : dialogue_(dialogue) {}

    bool cpu_cpu = false;
    std::string input;
    std::string exchange = "D:\\Txt.Dat";
    LineList view;
    std::vector<std::string> calls;
    int farewells = 0;

    bool cpu_cpu_mode() const override { return cpu_cpu; }
    std::string input_text() const override { return input; }
    std::string previous_line() const override
    {
        return view.line(static_cast<std::ptrdiff_t>(view.count()) - 2);
    }
    std::string exchange_path() const override { return exchange; }

    void play(Cue cue) override
    {
        log(cue == Cue::UserLine ? "play user" : cue == Cue::BotReply ? "play reply" : "play other");
    }
    void add_user_line(const std::string& s) override
    {
        log("user");
        view.add(s);
    }
    void add_reply_line(const std::string& s) override
    {
        log("reply");
        view.add(s);
    }
    void add_idle_remark(const std::string& s) override
    {
        log("idle");
        view.add(s);
    }
    void clear_input() override
    {
        log("clear");
        input.clear();
    }
    void start_farewell() override
    {
        log("farewell");
        ++farewells;
    }

private:
    void log(std::string what)
    {
        if (dialogue_)
            what += " @" + std::to_string(dialogue_->transcript().count());
        calls.push_back(std::move(what));
    }
    const Dialogue* dialogue_;
};

// The text of the FileError that `f` throws; "" when it throws none.
template <typename F> std::string file_error_of(F&& f)
{
    try {
        f();
    } catch (const FileError& e) {
        return e.what();
    }
    return {};
}

// The first clock value from `start` on for which `wanted` holds on a
// generator freshly seeded with it: lets a test steer a turn's draws without
// knowing the generator's numbers.
inline std::uint32_t clock_where(const std::function<bool(Random&)>& wanted, std::uint32_t start = 1000)
{
    for (std::uint32_t ms = start; ms < start + 100000; ++ms) {
        Random r([] { return 0u; });
        r.seed(ms);
        if (wanted(r))
            return ms;
    }
    ADD_FAILURE() << "no clock value found";
    return start;
}

}  // namespace tarsel::test
