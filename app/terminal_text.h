#pragma once
// Learned phrases are stored as typed, control characters included. Printed
// raw to a terminal they would drive it (move the cursor, retitle the window,
// change colours); shown with visible escapes they cannot. No Qt.
#include <string>
#include <string_view>

namespace tarsel::app {

// UTF-8 text with every control character except tab shown in caret
// notation: U+0000..U+001F as "^@".."^_" (ESC is "^["), U+007F as "^?", and
// the C1 controls U+0080..U+009F as "M-^@".."M-^_". Other text is unchanged.
std::string show_controls(std::string_view utf8);

}  // namespace tarsel::app
