#include "engine/text/phrase.h"

#include <algorithm>

namespace tarsel {

unsigned char upper_byte(unsigned char byte)
{
    if (byte >= 0xE0)
        return static_cast<unsigned char>(byte - 0x20);  // а-я -> А-Я
    if (byte == 0xB8)
        return 0xA8;  // ё -> Ё
    return byte;
}

namespace {

// upper_byte() over a run of bytes, written so that the compiler can do many
// bytes at a time: a phrase may be an exchange file of megabytes.
void upper_bytes(const char* from, std::size_t n, char* to)
{
    for (std::size_t i = 0; i < n; ++i) {
        const auto b = static_cast<unsigned char>(from[i]);
        const unsigned char down = b >= 0xE0 ? 0x20 : (b == 0xB8 ? 0x10 : 0);
        to[i] = static_cast<char>(b - down);
    }
}

}  // namespace

std::string to_upper(std::string_view phrase)
{
    // In one pass: the copy is upper-cased on its way through a small
    // buffer, instead of copied whole and then walked again.
    constexpr std::size_t kBlock = 16 * 1024;
    std::string out;
    out.reserve(phrase.size());
    char block[kBlock];
    while (!phrase.empty()) {
        const std::size_t n = std::min(phrase.size(), kBlock);
        upper_bytes(phrase.data(), n, block);
        out.append(block, n);
        phrase.remove_prefix(n);
    }
    return out;
}

void make_upper(std::string& phrase)
{
    upper_bytes(phrase.data(), phrase.size(), phrase.data());
}

void capitalize_first(std::string& phrase)
{
    if (!phrase.empty())
        phrase[0] = static_cast<char>(upper_byte(static_cast<unsigned char>(phrase[0])));
}

void apply_final_punctuation(std::string& phrase)
{
    if (phrase.empty())
        return;
    switch (phrase.back()) {
    case ',':
        phrase.back() = '.';
        break;
    case '!':
    case '?':
    case '.':
        break;
    default:
        phrase += '.';
        break;
    }
}

std::string normalise_phrase(std::string& shown)
{
    std::string current = to_upper(shown);
    capitalize_first(shown);
    apply_final_punctuation(shown);
    return current;
}

}  // namespace tarsel
