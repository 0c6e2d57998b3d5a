// The GNU-style option parser.  See OptionParser.h.
#include "OptionParser.h"

#include <charconv>
#include <string>

namespace tools {

OptionParser::OptionParser(std::span<const OptionSpec> options, std::span<const char* const> args,
                           std::string_view program)
    : options_(options), args_(args), program_(program) {}

// State carries over between calls: next_ is the next unread word and bundle_ holds the letters
// left from a short-option word. No new word is read until bundle_ is empty, so "-abj4", where
// only j takes an argument, gives -a, then -b, then -j with value "4" over three calls.
bool OptionParser::Next(ParsedItem& item) {
  item = ParsedItem{};
  if (bundle_.empty()) {
    // A new word.
    for (;;) {
      if (next_ >= args_.size()) return false;
      const std::string_view word = args_[next_++];
      // The size test makes an empty word positional and guarantees that word[1] exists below.
      if (positional_only_ || word == "-" || word.size() < 2 || word[0] != '-') {
        item.value = word;
        return true;
      }
      // Only the first "--" is swallowed; a later one meets positional_only_ above and is returned
      // as a positional word.
      if (word == "--") {
        positional_only_ = true;
        continue;
      }
      if (word[1] == '-') {
        // The first "=" splits the word: in "--jobs=a=b" eq is 6, the name is the 4 characters
        // "jobs" and the value is "a=b".
        const std::size_t eq = word.find('=');
        const std::string_view name =
            word.substr(2, eq == std::string_view::npos ? std::string_view::npos : eq - 2);
        const OptionSpec& option = FindLong(name);
        item.option = &option;
        // Built from the table, so a prefix such as "--jo" is reported under its full name.
        item.spelled = "--" + std::string(option.long_name);
        if (!option.takes_argument) {
          if (eq != std::string_view::npos)
            throw UsageError("option '" + item.spelled + "' takes no argument");
        } else {
          // "--jobs=" yields an empty value and leaves the next word unread.
          item.value =
              eq != std::string_view::npos ? word.substr(eq + 1) : TakeNextWord(item.spelled);
        }
        return true;
      }
      bundle_ = word.substr(1);
      break;
    }
  }
  // The next letter of a word of short options.
  const char letter = bundle_.front();
  bundle_.remove_prefix(1);
  const OptionSpec& option = FindShort(letter);
  item.option = &option;
  item.spelled = std::string("-") + letter;
  if (option.takes_argument) {
    if (!bundle_.empty()) {
      item.value = bundle_;
      // Without this, the next call would read the argument's characters as option letters.
      bundle_ = {};
    } else {
      item.value = TakeNextWord(item.spelled);
    }
  }
  return true;
}

// An exact name wins at once, even after longer names have matched as prefixes. An empty name, as
// in "--=x", is a prefix of nothing and ends in Unknown.
const OptionSpec& OptionParser::FindLong(std::string_view name) const {
  const OptionSpec* match = nullptr;
  int matches = 0;
  std::string candidates;
  for (const OptionSpec& option : options_) {
    if (option.long_name.empty()) continue;
    if (option.long_name == name) return option;
    if (!name.empty() && option.long_name.starts_with(name)) {
      candidates += (candidates.empty() ? "--" : ", --") + std::string(option.long_name);
      match = &option;
      ++matches;
    }
  }
  const std::string spelled = "--" + std::string(name);
  if (matches == 0) Unknown(spelled);
  if (matches > 1) throw UsageError("option '" + spelled + "' is ambiguous (" + candidates + ")");
  return *match;
}

const OptionSpec& OptionParser::FindShort(char name) const {
  for (const OptionSpec& option : options_)
    if (option.short_name != '\0' && option.short_name == name) return option;
  Unknown(std::string("-") + name);
}

// Takes the word whatever it looks like, even "--" or one that starts with "-".
std::string_view OptionParser::TakeNextWord(const std::string& spelled) {
  if (next_ >= args_.size()) throw UsageError("option '" + spelled + "' needs an argument");
  return args_[next_++];
}

void OptionParser::Unknown(const std::string& spelled) const {
  throw UsageError("unknown option '" + spelled + "' (see " + program_ + " --help)");
}

int WholeNumber(const ParsedItem& item, int min, int max) {
  int value = 0;
  const char* last = item.value.data() + item.value.size();
  const auto [end, ec] = std::from_chars(item.value.data(), last, value);
  // from_chars stops at the first character that doesn't fit, so "12x" fails on end != last; a
  // value too large for int fails on ec.
  if (item.value.empty() || ec != std::errc() || end != last || value < min || value > max)
    throw UsageError("option '" + item.spelled + "' wants a whole number from " +
                     std::to_string(min) + " to " + std::to_string(max) + ", not '" +
                     std::string(item.value) + "'");
  return value;
}

void SingleOperand::Take(std::string_view word) {
  // The flag, not the word's length, marks the operand as given, so an empty word counts too.
  if (taken_)
    throw UsageError("only one " + std::string(what_) + ", not also '" + std::string(word) + "'");
  word_ = word;
  taken_ = true;
}

std::string_view SingleOperand::Get() const {
  if (!taken_) throw UsageError("no " + std::string(what_) + " given");
  return word_;
}

}  // namespace tools
