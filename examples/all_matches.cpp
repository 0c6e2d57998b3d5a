// Every match of a pattern in a text or a file, one line each: its
// position, its length and the characters it covers.  Each search starts
// after the end of the previous match; a match that covers nothing moves
// one position on, so the loop always ends.
//
//   all_matches PATTERN TEXT
//   all_matches PATTERN --file FILE
#include <cstdio>
#include <exception>
#include <string>

#include "RegularExpression/RegularExpression.h"

int main(int argc, char** argv) {
  if (argc != 3 && !(argc == 4 && std::string(argv[2]) == "--file")) {
    std::fprintf(stderr, "usage: all_matches PATTERN TEXT | all_matches PATTERN --file FILE\n");
    return 2;
  }
  try {
    rx::TRegularExpression re(nullptr);
    re.SetCaseSensitive(true);
    re.SetRegularExpression(argv[1]);
    classlib::AnsiString text = argv[2];
    if (argc == 4) {
      classlib::TFileStream file(argv[3], classlib::fmOpenRead);
      std::string bytes(static_cast<std::size_t>(file.GetSize()), '\0');
      file.ReadBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
      text = classlib::AnsiString(bytes.data(), bytes.size());
    }
    int count = 0;
    for (std::int64_t from = 1;;) {
      const std::int64_t at = re.SearchStringFrom(text, from);
      if (at == 0) break;
      const std::int64_t length = re.LastMatchLength();
      std::printf("%lld %lld %s\n", static_cast<long long>(at), static_cast<long long>(length),
                  text.SubString(at, length).c_str());
      ++count;
      from = at + (length > 0 ? length : 1);
    }
    std::printf("%d matches\n", count);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "all_matches: %s\n", e.what());
    return 1;
  }
  return 0;
}
