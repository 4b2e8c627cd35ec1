#pragma once
// Shared by the benchmark families: timing, medians, failing loudly, and a
// window stand-in for Say turns.
#include <chrono>
#include <string>
#include <vector>

#include "engine/dialogue.h"

namespace tarsel::bench {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start);
double median(std::vector<double> v);

// Prints "tarsel-bench: <what>" and ends the program with status 2.
[[noreturn]] void die(const std::string& what);

// Cpu\User mode with nothing on screen: the phrase is `input`.
class Host : public DialogueHost {
public:
    std::string input;
    bool cpu_cpu_mode() const override { return false; }
    std::string input_text() const override { return input; }
    std::string previous_line() const override { return {}; }
    std::string exchange_path() const override { return files::kExchangeRead; }
    void play(Cue) override {}
    void add_user_line(const std::string&) override {}
    void add_reply_line(const std::string&) override {}
    void add_idle_remark(const std::string&) override {}
    void clear_input() override { input.clear(); }
    void start_farewell() override {}
};

} // namespace tarsel::bench
