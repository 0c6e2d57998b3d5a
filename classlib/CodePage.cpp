// Case tables of the three code pages, built once from their letter ranges.
#include "classlib/CodePage.h"

#include <atomic>
#include <string>

namespace classlib {

namespace {

// Maps bytes to upper or lower case through 256-entry tables, one pair for each code page, built
// together on first use and then only read. The process-wide page held here picks the table when a
// whole string is converted, while the single-byte functions take their page as an argument.
// Relaxed access is enough because the page value guards no other data.
std::atomic<TCodePage> g_page{TCodePage::cp1252};

struct CaseTables {
  std::array<unsigned char, 256> upper{};
  std::array<unsigned char, 256> lower{};
};

CaseTables MakeTables(TCodePage page) {
  CaseTables t;
  // Identity first, so a byte that no pair names maps to itself.
  for (int c = 0; c < 256; ++c) t.upper[c] = t.lower[c] = static_cast<unsigned char>(c);
  auto pair = [&t](int lo, int up) {
    t.upper[lo] = static_cast<unsigned char>(up);
    t.lower[up] = static_cast<unsigned char>(lo);
  };
  for (int c = 'a'; c <= 'z'; ++c) pair(c, c - 32);
  if (page == TCodePage::cpAscii) return t;
  // À…Þ and à…þ, except × (0xD7) and ÷ (0xF7).
  for (int c = 0xE0; c <= 0xFE; ++c)
    if (c != 0xF7) pair(c, c - 32);
  if (page == TCodePage::cp1252) {
    pair(0x9A, 0x8A);  // š Š
    pair(0x9C, 0x8C);  // œ Œ
    pair(0x9E, 0x8E);  // ž Ž
    // The loop above stops at 0xFE, because 0xFF - 32 would be 0xDF, which is ß and not Ÿ.
    pair(0xFF, 0x9F);  // ÿ Ÿ
  }
  return t;
}

const CaseTables& Tables(TCodePage page) {
  // Indexed by the enumerator's value, so the order here must follow TCodePage.
  static const CaseTables kTables[3] = {MakeTables(TCodePage::cp1252),
                                        MakeTables(TCodePage::cp8859_1),
                                        MakeTables(TCodePage::cpAscii)};
  return kTables[static_cast<int>(page)];
}

AnsiString Map(const AnsiString& text, const std::array<unsigned char, 256>& table) {
  std::string out(text.View());
  // Where char is signed, bytes from 0x80 up are negative and would index before the table without
  // the inner cast.
  for (char& ch : out) ch = static_cast<char>(table[static_cast<unsigned char>(ch)]);
  return AnsiString(std::move(out));
}

}  // namespace

void SetCodePage(TCodePage page) { g_page.store(page, std::memory_order_relaxed); }
TCodePage GetCodePage() { return g_page.load(std::memory_order_relaxed); }

std::optional<TCodePage> CodePageFromName(std::string_view name) {
  if (name == "1252") return TCodePage::cp1252;
  if (name == "8859-1") return TCodePage::cp8859_1;
  if (name == "ascii") return TCodePage::cpAscii;
  return std::nullopt;
}

std::string_view CodePageName(TCodePage page) {
  switch (page) {
    case TCodePage::cp1252:
      return "1252";
    case TCodePage::cp8859_1:
      return "8859-1";
    case TCodePage::cpAscii:
      return "ascii";
  }
  return "1252";
}

unsigned char UpperChar(unsigned char c, TCodePage page) { return Tables(page).upper[c]; }
unsigned char LowerChar(unsigned char c, TCodePage page) { return Tables(page).lower[c]; }

// The page is read once per call, so a concurrent SetCodePage cannot mix two tables within one
// string.
AnsiString AnsiUpperCase(const AnsiString& text) { return Map(text, Tables(GetCodePage()).upper); }
AnsiString AnsiLowerCase(const AnsiString& text) { return Map(text, Tables(GetCodePage()).lower); }

}  // namespace classlib
