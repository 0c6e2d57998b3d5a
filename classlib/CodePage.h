// Case conversion of single-byte strings under a process-wide code page.
//
// AnsiUpperCase and AnsiLowerCase map each byte to its upper- or lower-case
// form in the current code page: Windows-1252 by default (Latin letters with
// accents, Š/š, Œ/œ, Ž/ž, Ÿ/ÿ), ISO-8859-1 (the same letters without the
// ones that live in 0x80–0x9F), or plain ASCII (a–z only).  Bytes without a
// case form map to themselves.  The code page is one setting for the whole
// process; reading it is safe from any thread.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "classlib/AnsiString.h"
#include "classlib/Export.h"

namespace classlib {

/// The single-byte code pages that case conversion knows.
enum class TCodePage { cp1252, cp8859_1, cpAscii };

/// Sets the process-wide code page.
RX_EXPORT void SetCodePage(TCodePage page);
/// The process-wide code page (cp1252 unless set).
RX_EXPORT TCodePage GetCodePage();
/// The code page called `name`: "1252", "8859-1" or "ascii"; none otherwise.
RX_EXPORT std::optional<TCodePage> CodePageFromName(std::string_view name);
/// The name of `page` as CodePageFromName accepts it.
RX_EXPORT std::string_view CodePageName(TCodePage page);

/// The upper-case form of byte `c` in `page`.
RX_EXPORT unsigned char UpperChar(unsigned char c, TCodePage page);
/// The lower-case form of byte `c` in `page`.
RX_EXPORT unsigned char LowerChar(unsigned char c, TCodePage page);

/// `text` with every byte in upper case, in the current code page.
RX_EXPORT AnsiString AnsiUpperCase(const AnsiString& text);
/// `text` with every byte in lower case, in the current code page.
RX_EXPORT AnsiString AnsiLowerCase(const AnsiString& text);

}  // namespace classlib
