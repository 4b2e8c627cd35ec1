#pragma once
// Learned phrases are stored as typed, control characters included. Printed
// raw to a terminal they would drive it (move the cursor, retitle the window,
// change colours); shown with visible escapes they cannot. The same holds for
// file names, document keys and transcript lines quoted in messages, which
// are besides cut to a short excerpt. No Qt.
#include <cstddef>
#include <string>
#include <string_view>

namespace tarsel::app {

// What show_controls() does with a line feed.
enum class LineBreaks {
    Shown,  // "^J", like every other control character: the text stays one line
    Kept,   // printed as it is: text of many lines
};

// UTF-8 text with every control character except tab shown in caret
// notation: U+0000..U+001F as "^@".."^_" (ESC is "^["), U+007F as "^?", and
// the C1 controls U+0080..U+009F as "M-^@".."M-^_". Other text is unchanged.
std::string show_controls(std::string_view utf8, LineBreaks breaks = LineBreaks::Shown);

// Any bytes as text for a message on a terminal or in a log: show_controls(),
// and each byte that is no part of well-formed UTF-8 as "\xHH" (a lone 0x9B
// is CSI to some terminals; a cut sequence would swallow what follows).
std::string show_message_text(std::string_view bytes);

// At most `max_chars` characters of `text` (a byte that is no UTF-8 counts as
// one): a longer text keeps its beginning and its end with "…" between them.
// A UTF-8 sequence is never cut.
std::string excerpt(std::string_view text, std::size_t max_chars);

}  // namespace tarsel::app
