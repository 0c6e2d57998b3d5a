// Making text from a package safe to print: whatever bytes a package holds
// (its note, its description, its names), what reaches a terminal is
// printable text.
#pragma once

#include <string>
#include <string_view>

namespace rxdesigner {

/// `text` with every byte that could act on a terminal or mislead a reader
/// written as an escape: the C0 controls and DEL as \n, \t, \r, \e or \xHH,
/// the C1 controls and the bidirectional controls as \u{HHHH}, bytes that
/// are not UTF-8 as \xHH.  Printable UTF-8 is kept as it is, the backslash
/// too (the report shows values such as '\' as they are).
std::string Escape(std::string_view text);

}  // namespace rxdesigner
