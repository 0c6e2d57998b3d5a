// The generated texts of the benchmark.  See texts.h.
#include "texts.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string_view>
#include <vector>

namespace bench {

namespace {

// Common English words, roughly in order of frequency; the weight of the
// word at rank r is 1/r.
constexpr std::array kWords = {
    "the",     "of",        "and",      "to",        "a",        "in",        "is",
    "that",    "it",        "was",      "for",       "on",       "are",       "as",
    "with",    "his",       "they",     "i",         "at",       "be",        "this",
    "have",    "from",      "or",       "one",       "had",      "by",        "word",
    "but",     "not",       "what",     "all",       "were",     "we",        "when",
    "your",    "can",       "said",     "there",     "use",      "an",        "each",
    "which",   "she",       "do",       "how",       "their",    "if",        "will",
    "up",      "other",     "about",    "out",       "many",     "then",      "them",
    "these",   "so",        "some",     "her",       "would",    "make",      "like",
    "him",     "into",      "time",     "has",       "look",     "two",       "more",
    "write",   "go",        "see",      "number",    "no",       "way",       "could",
    "people",  "my",        "than",     "first",     "water",    "been",      "call",
    "who",     "oil",       "its",      "now",       "find",     "long",      "down",
    "day",     "did",       "get",      "come",      "made",     "may",       "part",
    "over",    "new",       "sound",    "take",      "only",     "little",    "work",
    "know",    "place",     "year",     "live",      "me",       "back",      "give",
    "most",    "very",      "after",    "thing",     "our",      "just",      "name",
    "good",    "sentence",  "man",      "think",     "say",      "great",     "where",
    "help",    "through",   "much",     "before",    "line",     "right",     "too",
    "mean",    "old",       "any",      "same",      "tell",     "boy",       "follow",
    "came",    "want",      "show",     "also",      "around",   "form",      "three",
    "small",   "set",       "put",      "end",       "does",     "another",   "well",
    "large",   "must",      "big",      "even",      "such",     "because",   "turn",
    "here",    "why",       "ask",      "went",      "men",      "read",      "need",
    "land",    "different", "home",     "us",        "move",     "try",       "kind",
    "hand",    "picture",   "again",    "change",    "off",      "play",      "spell",
    "air",     "away",      "animal",   "house",     "point",    "page",      "letter",
    "mother",  "answer",    "found",    "study",     "still",    "learn",     "should",
    "world",   "high",      "every",    "near",      "add",      "food",      "between",
    "own",     "below",     "country",  "plant",     "last",     "school",    "father",
    "keep",    "tree",      "never",    "start",     "city",     "earth",     "eye",
    "light",   "thought",   "head",     "under",     "story",    "saw",       "left",
    "few",     "while",     "along",    "might",     "close",    "something", "seem",
    "next",    "hard",      "open",     "example",   "begin",    "life",      "always",
    "those",   "both",      "paper",    "together",  "got",      "group",     "often",
    "run",     "important", "until",    "children",  "side",     "feet",      "car",
    "mile",    "night",     "walk",     "white",     "sea",      "began",     "grow",
    "took",    "river",     "four",     "carry",     "state",    "once",      "book",
    "hear",    "stop",      "without",  "second",    "later",    "miss",      "idea",
    "enough",  "eat",       "face",     "watch",     "far",      "really",    "almost",
    "let",     "above",     "girl",     "sometimes", "mountain", "cut",       "young",
    "talk",    "soon",      "list",     "song",      "being",    "leave",     "family",
    "morning", "evening",   "nothing",  "going",     "during",   "building",  "reading",
    "matter",  "material",  "thinking", "looking",   "king",     "ring",      "spring"};

// Element i holds 1/(i + 1), so the word at index 0 is drawn twice as often as the one at index 1
// and ten times as often as the one at index 9. The weights need not add up to 1, because
// std::discrete_distribution divides by their sum. The loop follows the length of kWords: a word
// added there gets a weight here, and its place in the list decides how common it is.
std::vector<double> ZipfWeights() {
  std::vector<double> w;
  for (std::size_t r = 1; r <= kWords.size(); ++r) w.push_back(1.0 / static_cast<double>(r));
  return w;
}

}  // namespace

// Builds sentences of 4 to 24 words from the weighted list, mixes in a few numbers, wraps the
// lines at 72 columns and closes a paragraph after six sentences. The loop runs until at least
// size bytes are written and the surplus is then cut, so the result has exactly size bytes and may
// end inside a word. A size of 0 gives an empty string.
std::string Prose(std::size_t size, unsigned seed) {
  // One generator feeds every draw below, so adding, removing or moving a draw changes the text
  // from that point on. The standard fixes the sequence of std::mt19937 but leaves the algorithms
  // of the distributions to the library, so the same seed need not give the same bytes with
  // another standard library.
  std::mt19937 rng(seed);
  const std::vector<double> weights = ZipfWeights();
  // Yields an index into kWords, not a word, so the weights and the lookup in the loop must come
  // from the same list.
  std::discrete_distribution<std::size_t> word(weights.begin(), weights.end());
  std::uniform_int_distribution<int> length(4, 24);
  std::uniform_int_distribution<int> die(0, 999);
  std::string out;
  // The spare bytes are for the sentence that crosses size before the cut. They save a
  // reallocation and are no limit, since the string still grows when it has to.
  out.reserve(size + 256);
  // Bytes on the current line, counting the space after its last word. A value of 0 means that
  // nothing stands on the line yet.
  std::size_t column = 0;
  int sentences = 0;
  // A word, then a space; a word that would pass column 72 goes on the
  // next line (the space before it becomes the line break).
  auto emit = [&](std::string_view w) {
    // The test of column protects out.back(): at the start of a line there is no trailing space to
    // turn into a break, and at the start of the text the string is empty. With 70 bytes on the
    // line, space included, a word of 2 still fits (72) and a word of 3 (73) goes to the next
    // line. Punctuation is part of w by now, so it cannot be parted from its word.
    if (column > 0 && column + w.size() > 72) {
      out.back() = '\n';
      column = 0;
    }
    out += w;
    out += ' ';
    column += w.size() + 1;
  };
  while (out.size() < size) {
    const int words = length(rng);
    for (int i = 0; i < words; ++i) {
      std::string w;
      // Of the 1000 equally likely rolls, 6 give a year from 1700 to 2029, 3 a range, 5 a number
      // below 100 and the other 986 a word, so digits stay rare in the text.
      const int d = die(rng);
      if (d < 6) {
        w = std::to_string(1700 + die(rng) % 330);  // a year
      } else if (d < 9) {
        // A range such as 12-57. The first number is at most 40 and the second at least 41, so the
        // two ends stand in rising order.
        w = std::to_string(1 + die(rng) % 40) + "-" + std::to_string(41 + die(rng) % 60);
      } else if (d < 14) {
        w = std::to_string(die(rng) % 100);
      } else {
        w = kWords[word(rng)];
      }
      // Capitalises the first word of a sentence. The range test leaves a number as it is, because
      // the ASCII shift would turn its first digit into some other character.
      if (i == 0 && w[0] >= 'a' && w[0] <= 'z') w[0] = static_cast<char>(w[0] - 'a' + 'A');
      // The pronoun is kept in lower case in the list and needs its capital inside a sentence too.
      // This has to run before the punctuation is added, as a word with a comma behind it would no
      // longer compare equal.
      if (w == "i") w = "I";
      if (i + 1 == words) {
        const int e = die(rng);
        // Sentences end in a full stop for 900 rolls of 1000, in a question mark for 60 and in an
        // exclamation mark for 40. The last word takes this branch instead of the comma branch, so
        // no word gets both.
        w += e < 900 ? "." : e < 960 ? "?" : "!";
      } else if (die(rng) < 80) {
        w += ",";
      }
      emit(w);
    }
    // The space after the sixth sentence becomes a line break and a second break makes the empty
    // line. Setting column to 0 keeps the next word from wrapping, which would overwrite that
    // second break with another one and count the old line's width against the new paragraph.
    if (++sentences % 6 == 0) {
      out.back() = '\n';
      out += '\n';
      column = 0;
    }
  }
  out.resize(size);
  return out;
}

// The fixed record that closes the text of Log. Some of its fields cannot come from the generator:
// generated records have no status 503, their took field stays below three seconds, and they have
// no client field. A search for one of these therefore finds its match at the very end. A change
// to the lists or ranges in Log must keep that difference.
std::string LogLastLine() {
  return "2024-03-09T23:59:59.999Z ERROR [worker-7] svc=payments req=ffe0c1a9 method=POST "
         "path=/api/v1/charge status=503 bytes=0 took=30.000s ver=2.14.1 client=203.0.113.9 "
         "msg=\"Connection reset by peer: upstream read timeout\"\n";
}

// Writes one record per line with a rising clock, a random level and a message that fits the
// level, until the next record would leave no room for LogLastLine. The result is made of whole
// lines and is at most size bytes long, usually a little shorter. The exception is a size smaller
// than the last line itself, which still gives that line in full.
std::string Log(std::size_t size, unsigned seed) {
  static constexpr std::array kServices = {"cart", "search", "auth", "catalog", "billing", "web"};
  static constexpr std::array kMethods = {"GET", "GET", "GET", "POST", "PUT", "DELETE"};
  static constexpr std::array kPaths = {"/api/v1/items/",    "/api/v1/users/", "/static/img/",
                                        "/api/v2/search?q=", "/health",        "/api/v1/orders/"};
  // Repeated entries act as weights: 200 fills five of the twelve places. The list holds no 5xx
  // code, and a 503 added here would take away what sets the last line apart.
  static constexpr std::array kStatus = {200, 200, 200, 200, 200, 201,
                                         204, 301, 304, 400, 404, 429};
  static constexpr std::array kErrors = {"upstream refused the request", "invalid token",
                                         "quota exceeded for tenant", "payload too large",
                                         "checksum mismatch in cache entry"};
  std::mt19937 rng(seed);
  const std::vector<double> weights = ZipfWeights();
  std::discrete_distribution<std::size_t> word(weights.begin(), weights.end());
  std::uniform_int_distribution<int> die(0, 999);
  // Without arguments the distribution covers 0 to the largest 32-bit value, which the %08x of the
  // request field prints in exactly eight digits.
  std::uniform_int_distribution<std::uint32_t> hex;
  const std::string last = LogLastLine();
  std::string out;
  out.reserve(size + 512);
  std::uint64_t ms = 0;  // since 2024-03-05T00:00:00.000Z
  char line[512];
  while (true) {
    // The step is 1 to 7 ms and is never 0, so two neighbouring records do not share a timestamp.
    ms += 1 + static_cast<std::uint64_t>(die(rng) % 7);
    const std::uint64_t s = ms / 1000;
    const int lvl = die(rng);
    // About 20 % of the records are DEBUG, 65 % INFO, 12 % WARN and 3 % ERROR. The shorter names
    // are padded to five characters, so the field that follows starts in the same column on each
    // line.
    const char* level = lvl < 200 ? "DEBUG" : lvl < 850 ? "INFO " : lvl < 970 ? "WARN " : "ERROR";
    std::string msg;
    if (lvl >= 970) {
      msg = kErrors[static_cast<std::size_t>(die(rng)) % kErrors.size()];
    } else {
      // Two to seven words from the weighted list, joined by single spaces. This is the message of
      // the three lower levels; an ERROR takes one of the fixed phrases instead.
      const int n = 2 + die(rng) % 6;
      for (int i = 0; i < n; ++i) {
        if (i > 0) msg += ' ';
        msg += kWords[word(rng)];
      }
    }
    // An ERROR record gets 400 or 404, the roll modulo 2 times 4 being 0 or 4. Other levels draw
    // from kStatus, so a record of a lower level can carry a 4xx code as well.
    const int status = lvl >= 970 ? 400 + (die(rng) % 2) * 4
                                  : kStatus[static_cast<std::size_t>(die(rng)) % kStatus.size()];
    const std::size_t path = static_cast<std::size_t>(die(rng)) % kPaths.size();
    // The clock is split by division: at ms = 90061001, s is 90061, which is one day, one hour,
    // one minute and one second, so the stamp reads 2024-03-06T01:01:01.001Z. The remainder by 5
    // keeps the day between 5 and 9, so no generated record is dated after the day of the last
    // line.
    const int n = std::snprintf(
        line, sizeof line,
        "2024-03-%02lluT%02llu:%02llu:%02llu.%03lluZ %s [worker-%d] svc=%s req=%08x method=%s "
        "path=%s%d status=%d bytes=%d took=%d.%03ds ver=2.%d.%d msg=\"%s\"\n",
        static_cast<unsigned long long>(5 + s / 86400 % 5),
        static_cast<unsigned long long>(s / 3600 % 24),
        static_cast<unsigned long long>(s / 60 % 60), static_cast<unsigned long long>(s % 60),
        static_cast<unsigned long long>(ms % 1000), level, die(rng) % 16,
        kServices[static_cast<std::size_t>(die(rng)) % kServices.size()], hex(rng),
        kMethods[static_cast<std::size_t>(die(rng)) % kMethods.size()], kPaths[path],
        path == 4 ? 0 : die(rng) * 7, status, die(rng) * 13, die(rng) % 3, die(rng),
        10 + die(rng) % 8, die(rng) % 12, msg.c_str());
    // snprintf returns the length the whole record would have had, so a value of 512 or more means
    // that it was cut. Such a record is dropped and another is drawn, while the clock keeps the
    // step it has made.
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof line) continue;
    // The room for the last line is counted before each append, so adding it after the loop does
    // not go beyond size.
    if (out.size() + static_cast<std::size_t>(n) + last.size() > size) break;
    out.append(line, static_cast<std::size_t>(n));
  }
  out += last;
  return out;
}

// Writes a header, then one order per line with rising numbers and dates that move through 2023,
// and last a line with the sum of the amounts. The rows stop when the next one plus the room kept
// for the sum would pass size. The header and the sum are written whatever the size, so a very
// small size gives a longer text than was asked for.
std::string Csv(std::size_t size, unsigned seed) {
  static constexpr std::array kFirst = {"maria", "james",   "linda", "robert", "susan",  "michael",
                                        "karen", "david",   "nancy", "thomas", "laura",  "daniel",
                                        "emily", "george",  "helen", "peter",  "olivia", "samuel",
                                        "grace", "william", "anna",  "joseph", "rachel", "henry"};
  static constexpr std::array kLast = {
      "lopez", "smith",  "johnson",  "brown",  "garcia",  "miller", "davis",  "wilson",
      "moore", "taylor", "anderson", "thomas", "jackson", "white",  "harris", "martin",
      "clark", "lewis",  "walker",   "young",  "allen",   "king",   "wright", "scott"};
  static constexpr std::array kDomains = {"example.com", "example.org", "mail.example",
                                          "post.example"};
  static constexpr std::array kCities = {"Portland",   "Springfield", "Riverside",  "Franklin",
                                         "Greenville", "Bristol",     "Clinton",    "Fairview",
                                         "Salem",      "Madison",     "Georgetown", "Arlington"};
  static constexpr std::array kStatus = {"shipped",   "shipped", "delivered", "delivered",
                                         "delivered", "pending", "returned",  "cancelled"};
  static constexpr std::array kMonthDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> die(0, 999);
  std::string out = "order_id,date,customer,email,city,quantity,amount,status\n";
  out.reserve(size + 256);
  std::uint64_t total = 0;  // in cents
  // Raised before it is printed, so the first order has the number 100001.
  std::uint64_t order = 100000;
  char line[256];
  char last[64];
  while (true) {
    // The orders of the year in order: the day follows the bytes written.
    int day = static_cast<int>(out.size() * 365 / (size == 0 ? 1 : size));
    // The header alone can be longer than a very small size, which would put the quotient far
    // beyond the year. The cap at 364, the last day of a year of 365 counted from 0, also keeps
    // the search for the month inside its table.
    if (day > 364) day = 364;
    int month = 0;
    // Takes off whole months until the rest lies within one. With 274000 of 1000000 bytes written,
    // day is 100; less 31, 28 and 31 it is 10 with month 3, which is printed as 04-11 because both
    // numbers count from 0 here.
    while (day >= kMonthDays[static_cast<std::size_t>(month)])
      day -= kMonthDays[static_cast<std::size_t>(month++)];
    const std::size_t first = static_cast<std::size_t>(die(rng)) % kFirst.size();
    const std::size_t surname = static_cast<std::size_t>(die(rng)) % kLast.size();
    std::string customer = std::string(kFirst[first]) + " " + kLast[surname];
    // Capitals for the name, lower case in the address.
    const std::size_t space = std::string_view(kFirst[first]).size();
    // The tables are in lower case and the address is built from them directly, so the capitals go
    // into the joined copy. For a first name of five letters the space is at index 5 and the
    // surname starts at index 6. Both table entries must begin with a letter from a to z for the
    // shift to be right.
    customer[0] = static_cast<char>(customer[0] - 'a' + 'A');
    customer[space + 1] = static_cast<char>(customer[space + 1] - 'a' + 'A');
    // The remainder runs from 0 to 119, and values from 100 up stand for an address without a
    // number. That is the case for about 16 % of the rows.
    const int tag = die(rng) % 120;  // a number in the address, or none
    const std::string email = std::string(kFirst[first]) + "." + kLast[surname] +
                              (tag < 100 ? std::to_string(tag) : std::string()) + "@" +
                              kDomains[static_cast<std::size_t>(die(rng)) % kDomains.size()];
    const int quantity = 1 + die(rng) % 9;
    // A whole number of cents, so the sum has no rounding error. The unit price lies between 199
    // and 199 + 999 * 11 = 11188 cents; nine of the dearest cost 100692 cents, printed as 1006.92.
    const std::uint64_t cents =
        static_cast<std::uint64_t>(quantity) * (199 + static_cast<std::uint64_t>(die(rng)) * 11);
    const int n = std::snprintf(
        line, sizeof line, "%llu,2023-%02d-%02d,%s,%s,%s,%d,%llu.%02llu,%s\n",
        static_cast<unsigned long long>(++order), month + 1, day + 1, customer.c_str(),
        email.c_str(), kCities[static_cast<std::size_t>(die(rng)) % kCities.size()], quantity,
        static_cast<unsigned long long>(cents / 100), static_cast<unsigned long long>(cents % 100),
        kStatus[static_cast<std::size_t>(die(rng)) % kStatus.size()]);
    // Room is kept for the last line (at most 32 bytes: 20 digits of cents).
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof line) break;
    if (out.size() + static_cast<std::size_t>(n) + 32 > size) break;
    out.append(line, static_cast<std::size_t>(n));
    // Added after the append, so a row that did not fit is left out and the closing line agrees
    // with the rows above it.
    total += cents;
  }
  // This line has no break after it, so the text ends with the last digit of the sum.
  std::snprintf(last, sizeof last, "TOTAL,,,,,,,%llu.%02llu",
                static_cast<unsigned long long>(total / 100),
                static_cast<unsigned long long>(total % 100));
  out += last;
  return out;
}

// ---------------------------------------------------------------------------
// The texts of the fresh workloads

namespace {

// A choice from a list, uniformly.
template <class List>
auto Pick(const List& list, std::mt19937& rng) {
  // The list must not be empty, as size() - 1 would wrap round to the largest index. An entry that
  // stands in a list several times is drawn that much more often, which is how the tables below
  // set their weights. The result is a copy: for a table of literals a pointer, for a table of
  // structs the whole struct.
  return list[std::uniform_int_distribution<std::size_t>(0, list.size() - 1)(rng)];
}

// A number from 1 to 99 in words: «seven», «thirteen», «forty-two».
std::string NumberWords(int n) {
  static constexpr std::array kUnits = {"",        "one",     "two",       "three",    "four",
                                        "five",    "six",     "seven",     "eight",    "nine",
                                        "ten",     "eleven",  "twelve",    "thirteen", "fourteen",
                                        "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"};
  static constexpr std::array kTens = {"",      "",      "twenty",  "thirty", "forty",
                                       "fifty", "sixty", "seventy", "eighty", "ninety"};
  // Numbers below 20 have words of their own and come straight from kUnits, so the first two
  // entries of kTens are not reached. The callers pass 1 to 99; 100 would read past the end of
  // kTens.
  if (n < 20) return kUnits[static_cast<std::size_t>(n)];
  std::string out = kTens[static_cast<std::size_t>(n / 10)];
  // For 42 the tens give forty and the remainder 2 adds a hyphen and two. For 40 the remainder is
  // 0 and the hyphen is left out.
  if (n % 10 != 0) out += std::string("-") + kUnits[static_cast<std::size_t>(n % 10)];
  return out;
}

// The rare lines of a text: each is emitted once, at the first record
// boundary at or after its fraction of the size.
struct Plant {
  // The fraction of the requested size, from 0 to 1, at which the line becomes due. A list of
  // plants must be in rising order of this field, because Due looks at the next one alone.
  double at;
  // Goes into the text as it stands. It therefore brings its own line breaks, except in Journal,
  // which puts a timestamp before it and a break after it.
  std::string line;
};

// The plants in order whose place has come (at most one per call).
const std::string* Due(const std::vector<Plant>& plants, std::size_t& next, std::size_t written,
                       std::size_t size) {
  // The caller keeps next, starting at 0, as its place in the list. Once it reaches the end there
  // is nothing more to emit.
  if (next >= plants.size()) return nullptr;
  // For a size of 1000 and a fraction of 0.30 the plant is due at the first call with 300 or more
  // bytes written. Callers ask between records, so a plant does not split one.
  if (static_cast<double>(written) < plants[next].at * static_cast<double>(size)) return nullptr;
  // Moves the cursor on, so the plant is used up even if the caller then finds no room for it. The
  // pointer leads into the caller's vector, which must stay alive and unchanged while the line is
  // read.
  return &plants[next++].line;
}

}  // namespace

// Writes paragraphs of narration and dialogue, one per line, by filling sentence patterns from the
// tables, and sets the five plants between them. Like Prose it overshoots and cuts, so the result
// has exactly size bytes and the last paragraph may be incomplete.
std::string Novel(std::size_t size, unsigned seed) {
  // Accented letters are single Latin-1 bytes written as hex escapes, so the text is not valid
  // UTF-8. One name starts in lower case, which is why names at the start of a sentence go through
  // capital.
  static constexpr std::array kNames = {"Eleanor",      "Tobias",         "Margaret",    "Ambrose",
                                        "Clara",        "Zo\xEB",         "Bartholomew", "Winifred",
                                        "Jasper",       "Hester",         "Ren\xE9",     "Agnes",
                                        "Captain Hale", "Mrs. Abernathy", "old Fenwick"};
  // One entry is split into two literals on purpose. A hex escape takes in all the hex digits that
  // follow it, and the letters a, d and e are such digits, so without the split they would become
  // part of the escape. A new entry with an accent before a letter from a to f needs the same
  // split.
  static constexpr std::array kNouns = {"lantern",
                                        "carriage",
                                        "orchard",
                                        "parlour",
                                        "staircase",
                                        "telegram",
                                        "umbrella",
                                        "violin",
                                        "wardrobe",
                                        "cottage",
                                        "meadow",
                                        "chimney",
                                        "ledger",
                                        "compass",
                                        "satchel",
                                        "kettle",
                                        "portrait",
                                        "harbour",
                                        "hedgerow",
                                        "mantelpiece",
                                        "caf\xE9",
                                        "fa\xE7"
                                        "ade",
                                        "vicarage",
                                        "bridge",
                                        "letter",
                                        "garden",
                                        "window",
                                        "door"};
  static constexpr std::array kPlurals = {"coins", "letters", "candles",   "apples",
                                          "keys",  "pages",   "buttons",   "shillings",
                                          "sheep", "windows", "footsteps", "minutes"};
  static constexpr std::array kAdjectives = {
      "crimson", "weary",  "peculiar", "solemn", "drowsy", "brittle",  "gloomy", "splendid",
      "crooked", "tender", "na\xEFve", "damp",   "narrow", "familiar", "empty",  "silent"};
  static constexpr std::array kVerbs = {
      "glanced at",    "wandered towards", "hesitated by", "stared at",  "stumbled against",
      "lingered near", "walked past",      "returned to",  "pointed at", "leaned on"};
  static constexpr std::array kAdverbs = {"quietly", "slowly",  "gravely",   "softly",  "abruptly",
                                          "eagerly", "warmly",  "sharply",   "faintly", "at last",
                                          "again",   "at once", "in silence"};
  static constexpr std::array kSaid = {"said",   "said",     "said",     "replied",
                                       "called", "muttered", "whispered"};
  static constexpr std::array kInterjections = {"Well", "Oh",  "Indeed", "Nonsense", "Look",
                                                "Hush", "Yes", "No",     "Listen"};
  static constexpr std::array kWeather = {"rain", "fog", "wind", "snow", "dusk", "heat"};
  // Phrases the patterns below do not produce. The number words of the generator stop at
  // ninety-nine, so the one with three hundred stands once, and the table has harbour in lower
  // case, so the capitalised form stands once too. Check new table entries against these lines, or
  // a phrase meant to be rare may turn up elsewhere.
  const std::vector<Plant> plants = {
      {0.30, "\"There are three hundred and sixty-five steps to the top,\" said Winifred.\n"},
      {0.50, "Nobody in the village had seen the Harbour Master since the storm.\n"},
      {0.75, "Clara had a strange feeling of d\xE9j\xE0 vu as she opened the gate.\n"},
      {0.90, "Mysteriously, the lantern in the window had gone out.\n"},
      {0.97, "\"Mr. Pemberton will see you now,\" said the clerk.\n"}};
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> die(0, 999);
  auto number = [&] { return NumberWords(1 + die(rng) % 99); };
  auto name = [&] { return std::string(Pick(kNames, rng)); };
  auto noun = [&] { return std::string(Pick(kNouns, rng)); };
  // Changes a first letter from a to z and nothing else, so a name that has its capital passes
  // through as it is. It takes its argument by value and returns the changed copy.
  auto capital = [](std::string s) {
    if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = static_cast<char>(s[0] - 'a' + 'A');
    return s;
  };
  // A clause of speech, without its capital or its full stop.
  auto clause = [&]() -> std::string {
    // The result fits after an interjection and a comma as it is. Where it opens a sentence the
    // caller passes it through capital, since several of the patterns start in lower case.
    switch (die(rng) % 6) {
      case 0:
        return "I cannot find the " + noun() + " anywhere";
      case 1:
        return "you must go to the " + noun() + " at once";
      case 2:
        return "there were " + number() + " " + Pick(kPlurals, rng) + " on the table";
      case 3:
        return "we shall leave before " + NumberWords(1 + die(rng) % 12) + " o'clock";
      case 4:
        return "the " + noun() + " is " + Pick(kAdjectives, rng) + " tonight";
      default:
        return name() + " will not come back";
    }
  };
  auto question = [&]() -> std::string {
    switch (die(rng) % 5) {
      case 0:
        return "Where is the " + noun();
      case 1:
        return std::string("Did you see the ") + Pick(kAdjectives, rng) + " " + noun();
      case 2:
        return std::string("How many ") + Pick(kPlurals, rng) + " were there";
      case 3:
        return "Why would " + name() + " go to the " + noun();
      default:
        return "Is it " + number() + " minutes past " + NumberWords(1 + die(rng) % 12) + " already";
    }
  };
  auto narration = [&]() -> std::string {
    // Unlike clause and question, this returns a finished sentence with its capital and its full
    // stop, so the callers just join the results with spaces.
    switch (die(rng) % 5) {
      case 0:
        return capital(name()) + " " + Pick(kVerbs, rng) + " the " + Pick(kAdjectives, rng) + " " +
               noun() + ".";
      case 1:
        return "The " + noun() + " was " + Pick(kAdjectives, rng) + ", and " + name() + " waited " +
               Pick(kAdverbs, rng) + ".";
      case 2:
        return "It was " + number() + " minutes past " + NumberWords(1 + die(rng) % 12) + " when " +
               name() + " reached the " + noun() + ".";
      case 3:
        return capital(name()) + " had " + number() + " " + Pick(kPlurals, rng) + " in the " +
               noun() + ".";
      default:
        return std::string("Outside, the ") + Pick(kWeather, rng) + " settled over the " + noun() +
               ".";
    }
  };
  std::string out;
  out.reserve(size + 1024);
  std::size_t next = 0;
  while (out.size() < size) {
    // The jump back tests the size again before anything else is written, and a plant that has
    // become due in the meantime follows directly.
    if (const std::string* p = Due(plants, next, out.size(), size)) {
      out += *p;
      continue;
    }
    // Of 1000 rolls, 450 give narration, 300 a statement with its speaker, 170 a question and 80 a
    // statement followed by an action. Each branch leaves out the line break, which is added once
    // after them.
    const int kind = die(rng);
    if (kind < 450) {  // narration, two to six sentences
      const int n = 2 + die(rng) % 5;
      for (int i = 0; i < n; ++i) out += (i ? " " : "") + narration();
    } else if (kind < 750) {  // a statement, and who made it
      out += "\"" + std::string(Pick(kInterjections, rng)) + ", " + clause() + ",\" " +
             Pick(kSaid, rng) + " " + name() + ".";
      if (die(rng) < 300) out += " " + narration();
    } else if (kind < 920) {  // a question
      out += "\"" + question() + "?\" asked " + name() + ".";
    } else {  // a statement, then what the speaker did
      out += "\"" + capital(clause()) + ".\" " + capital(name()) + " " + Pick(kVerbs, rng) +
             " the " + noun() + " " + Pick(kAdverbs, rng) + ".";
    }
    out += '\n';
  }
  out.resize(size);
  return out;
}

// Writes web server records in the combined log layout: address, user, time, request, status,
// bytes, referrer and agent. Each round draws a full ordinary record first; when a rare entry is
// due, its four fields replace the drawn ones before the line is put together. The text ends with
// a whole line and is not longer than size. If not even one record fits, it is empty.
std::string AccessLog(std::size_t size, unsigned seed) {
  static constexpr std::array kFirstOctets = {23, 31, 45, 66, 81, 104, 151, 172, 185, 203, 212};
  static constexpr std::array kUsers = {"alice", "bob", "carol", "dave"};
  static constexpr std::array kMonths = {"Nov", "Dec", "Jan"};
  static constexpr std::array kMonthDays = {30, 31, 31};
  // Hides the long word list of the same name inside this function. The six words serve as search
  // terms, in the names of blog pages and in referrers.
  static constexpr std::array kWords = {"lamp", "chair", "boots", "kettle", "atlas", "scarf"};
  static constexpr std::array kAgents = {
      "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
      "Chrome/124.0.0.0 Safari/537.36",
      "Mozilla/5.0 (X11; Linux x86_64; rv:126.0) Gecko/20100101 Firefox/126.0",
      "Mozilla/5.0 (Macintosh; Intel Mac OS X 14_4) AppleWebKit/605.1.15 (KHTML, like Gecko) "
      "Version/17.4 Safari/605.1.15",
      "Mozilla/5.0 (iPhone; CPU iPhone OS 17_4 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like "
      "Gecko) Mobile/15E148",
      "fetch-client/1.4"};
  static constexpr const char* kSpider = "SearchSpider/3.1 (+https://spider.example.org/about)";
  // The rare lines: what the record at each fraction is made of.
  struct Rare {
    double at;
    const char* address;
    const char* method;
    const char* path;
    int status;
  };
  // In rising order of at, because the loop compares just the next entry. The two entries at 0.70
  // come out as two successive records, as one record takes at most one entry. Ordinary records
  // have no 5xx status, no address that starts with 192 and no lang=de, so those parts stay
  // particular to these entries.
  static constexpr std::array kRare = {
      Rare{0.40, "203.0.113.45", "POST", "/cart/checkout", 500},
      Rare{0.70, "45.77.12.9", "POST", "/admin/login.php", 404},
      Rare{0.70, "45.77.12.9", "POST", "/admin/login.php?user=admin", 404},
      Rare{0.85, "192.168.4.23", "GET", "/internal/metrics", 200},
      Rare{0.88, "151.101.3.7", "GET", "/api/items?id=77&lang=de", 502}};
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> die(0, 999);
  std::string out;
  out.reserve(size + 1024);
  std::uint64_t second = 0;  // since 01/Nov/2025:00:00:00
  std::size_t rare = 0;
  char line[768];
  char address[32];
  char path[160];
  while (true) {
    // The step is 0 to 4 seconds, so neighbouring records may share a second but the time does not
    // run backwards.
    second += static_cast<std::uint64_t>(die(rng) % 5);
    std::uint64_t day = second / 86400;
    std::size_t month = 0;
    // Turns the day count into a month and a day from 0. Day 35 loses the 30 days of November and
    // becomes day 5 of index 1, printed as 06/Dec. The test of month + 1 stops at January, the
    // last entry of the table, and keeps the index in range however long the text gets.
    while (month + 1 < kMonthDays.size() && day >= static_cast<std::uint64_t>(kMonthDays[month]))
      day -= static_cast<std::uint64_t>(kMonthDays[month++]);
    const int m = die(rng);
    const char* method = m < 850   ? "GET"
                         : m < 930 ? "POST"
                         : m < 970 ? "HEAD"
                         : m < 990 ? "PUT"
                                   : "DELETE";
    // Ten kinds of path with equal chances, each written into the same buffer. Four are fixed
    // strings that recur often, the others carry random numbers or words. A rare entry may still
    // replace the result further down.
    switch (die(rng) % 10) {
      case 0:
        std::snprintf(path, sizeof path, "/");
        break;
      case 1:
        std::snprintf(path, sizeof path, "/products/%d", die(rng) * 7);
        break;
      case 2:
        std::snprintf(path, sizeof path, "/search?q=%s&page=%d", Pick(kWords, rng),
                      1 + die(rng) % 9);
        break;
      case 3:
        std::snprintf(path, sizeof path, "/static/css/site.css");
        break;
      case 4:
        std::snprintf(path, sizeof path, "/static/js/app.js?v=%d", 100 + die(rng) % 20);
        break;
      case 5:
        std::snprintf(path, sizeof path, "/api/items?id=%d&lang=en", die(rng) * 11);
        break;
      case 6:
        std::snprintf(path, sizeof path, "/cart/add?sku=%d&qty=%d", 10000 + die(rng) * 3,
                      1 + die(rng) % 4);
        break;
      case 7:
        std::snprintf(path, sizeof path, "/images/%d.jpg", die(rng));
        break;
      case 8:
        std::snprintf(path, sizeof path, "/blog/2025/%02d/%s-notes", 1 + die(rng) % 12,
                      Pick(kWords, rng));
        break;
      default:
        std::snprintf(path, sizeof path, "/index.html");
        break;
    }
    const int st = die(rng);
    // Out of 1000 rolls: 750 times 200, 100 times 304, 20 times 301, 20 times 302, 100 times 404
    // and 10 times 403. No server error is among them; those come from kRare.
    int status = st < 750   ? 200
                 : st < 850 ? 304
                 : st < 870 ? 301
                 : st < 890 ? 302
                 : st < 990 ? 404
                            : 403;
    std::snprintf(address, sizeof address, "%d.%d.%d.%d", Pick(kFirstOctets, rng), die(rng) % 256,
                  die(rng) % 256, 1 + die(rng) % 254);
    // This block has to stay after the draws of method, path, status and address, which it
    // overwrites, and before the byte count, which depends on the status. User, referrer and agent
    // remain random even in a rare record.
    if (rare < kRare.size() &&
        static_cast<double>(out.size()) >= kRare[rare].at * static_cast<double>(size)) {
      std::snprintf(address, sizeof address, "%s", kRare[rare].address);
      std::snprintf(path, sizeof path, "%s", kRare[rare].path);
      method = kRare[rare].method;
      status = kRare[rare].status;
      ++rare;
    }
    // A 304 answer has no body, and the log layout shows a dash for that. Other records get a
    // number below 48000.
    const std::string bytes = status == 304 ? "-" : std::to_string(die(rng) * 61 % 48000);
    const int r = die(rng);
    std::string referrer = "-";
    // Rolls below 400 keep the dash, the next 400 name a page of the site, with the odd or even
    // roll choosing which, and the last 200 a search with one of the six words.
    if (r >= 400 && r < 800) {
      referrer = std::string("https://www.example.com/") + (r % 2 ? "products" : "blog");
    } else if (r >= 800) {
      referrer = std::string("https://search.example.org/?q=") + Pick(kWords, rng);
    }
    const char* agent = die(rng) < 20 ? kSpider : Pick(kAgents, rng);
    const char* user = die(rng) < 50 ? Pick(kUsers, rng) : "-";
    // The day is printed as day + 1 since it counts from 0. The year changes with the month index:
    // November and December belong to 2025, January to 2026.
    const int n = std::snprintf(
        line, sizeof line,
        "%s - %s [%02llu/%s/%d:%02llu:%02llu:%02llu +0000] \"%s %s HTTP/1.1\" %d %s \"%s\" "
        "\"%s\"\n",
        address, user, static_cast<unsigned long long>(day + 1), kMonths[month],
        month == 0   ? 2025
        : month == 1 ? 2025
                     : 2026,
        static_cast<unsigned long long>(second / 3600 % 24),
        static_cast<unsigned long long>(second / 60 % 60),
        static_cast<unsigned long long>(second % 60), method, path, status, bytes.c_str(),
        referrer.c_str(), agent);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof line) continue;
    // Tested before the append, so the text is not cut inside a record.
    if (out.size() + static_cast<std::size_t>(n) > size) break;
    out.append(line, static_cast<std::size_t>(n));
  }
  return out;
}

// Writes one JSON object per line with a nested request and user. Two special records are made by
// overwriting fields of an ordinary one, the first time the text has passed 55 % and 85 % of size.
// The strings go in without escaping, so entries in the tables must be free of quotes, backslashes
// and control characters, or the line stops being valid JSON.
std::string JsonLog(std::size_t size, unsigned seed) {
  static constexpr std::array kServices = {"checkout", "catalog", "accounts", "inventory",
                                           "gateway"};
  static constexpr std::array kPaths = {"/api/v2/cart",   "/api/v2/items", "/api/v2/session",
                                        "/api/v2/orders", "/healthz",      "/api/v2/search"};
  static constexpr std::array kMethods = {"GET", "GET", "GET", "POST", "PATCH", "DELETE"};
  static constexpr std::array kInfo = {"request served", "cache hit",   "session renewed",
                                       "order placed",   "item viewed", "cart updated"};
  static constexpr std::array kDebug = {"cache miss", "query planned", "token checked",
                                        "retry budget 3"};
  static constexpr std::array kWarn = {"slow query", "retrying upstream call", "rate limit near",
                                       "stale cache entry"};
  static constexpr std::array kError = {"upstream returned 502", "payment declined",
                                        "connection refused by db-02", "invalid signature"};
  static constexpr std::array kFirst = {"ines",  "omar", "yuki",  "lars",  "priya",
                                        "tomas", "wei",  "amara", "jonas", "sofia"};
  static constexpr std::array kLast = {"okafor", "lindqvist", "tanaka", "moreau", "novak",
                                       "haddad", "kowalski",  "silva",  "brandt", "osei"};
  static constexpr std::array kAgents = {
      "Mozilla/5.0 (X11; Linux x86_64; rv:126.0) Gecko/20100101 Firefox/126.0",
      "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
      "Chrome/124.0.0.0 Safari/537.36",
      "shop-app/5.2.0 (Android 14)", "shop-app/5.1.9 (iOS 17.4)", "internal-probe/1.0"};
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> die(0, 999);
  // Covers the full 64-bit range, which %016llx prints as a trace id of exactly 16 digits.
  std::uniform_int_distribution<std::uint64_t> hex;
  std::string out;
  out.reserve(size + 1024);
  // The clock starts at eight in the morning; the date in the stamp adds the whole days of this
  // count to the 14th.
  std::uint64_t ms = 8ULL * 3600 * 1000;  // 2025-06-14T08:00:00.000Z
  bool slow_done = false;
  bool deadline_done = false;
  char line[1024];
  while (true) {
    ms += 1 + static_cast<std::uint64_t>(die(rng) % 9);
    const std::uint64_t s = ms / 1000;
    const int lvl = die(rng);
    // About 20 % debug, 70 % info, 8 % warn and 2 % error. The same limits choose the table for
    // the message just below, so the two chains must be changed together or level and message no
    // longer agree.
    const char* level = lvl < 200 ? "debug" : lvl < 900 ? "info" : lvl < 980 ? "warn" : "error";
    std::string msg = lvl < 200   ? Pick(kDebug, rng)
                      : lvl < 900 ? Pick(kInfo, rng)
                      : lvl < 980 ? Pick(kWarn, rng)
                                  : Pick(kError, rng);
    // Errors get 500 or 502. For the other levels the 200 is a placeholder that the next block
    // replaces. Neither path gives 504, which leaves that code to the deadline record.
    int status = lvl >= 980 ? (die(rng) % 2 ? 500 : 502) : 200;
    if (lvl < 980) {
      const int st = die(rng);
      status = st < 800   ? 200
               : st < 860 ? 201
               : st < 900 ? 204
               : st < 930 ? 304
               : st < 960 ? 404
               : st < 985 ? 401
                          : 429;
    }
    char duration[32];
    // Kept as text because it goes into the object as a bare number. Most values lie below 200 ms
    // and the rest below 1000, so a duration has at most three digits before the point.
    std::snprintf(duration, sizeof duration, "%d.%d", die(rng) < 950 ? die(rng) % 200 : die(rng),
                  die(rng) % 10);
    // The share of the text written so far. The replacement of a size of 0 by 1 avoids a division
    // by zero.
    const double at = static_cast<double>(out.size()) / static_cast<double>(size == 0 ? 1 : size);
    // The message and the level also occur in ordinary records; the five digits before the point
    // in the duration are what sets this one apart. The flag lets it happen once. If both records
    // are due at the same time, the else leaves the second for the next round.
    if (!slow_done && at >= 0.55) {
      std::snprintf(duration, sizeof duration, "31874.2");
      level = "warn";
      msg = "slow query";
      status = 200;
      slow_done = true;
    } else if (!deadline_done && at >= 0.85) {
      level = "error";
      msg = "rpc deadline exceeded after 30s";
      status = 504;
      deadline_done = true;
    }
    // The start of the user object, without its braces. The id lies between 1000 and 1000 + 999 *
    // 37 = 37963.
    std::string user = "\"id\":" + std::to_string(1000 + die(rng) * 37);
    // About 3 records in 1000 get an email member. It begins with the comma that parts it from the
    // id and ends with its closing quote, so the object stays well formed with or without it. The
    // message set here is in none of the tables, so it goes along with an email.
    if (die(rng) < 3) {
      user += std::string(R"(,"email":")") + Pick(kFirst, rng) + "." + Pick(kLast, rng) +
              std::to_string(die(rng) % 100) + "@example." + (die(rng) % 2 ? "net" : "com") + "\"";
      msg = "account created";
    }
    const int n = std::snprintf(
        line, sizeof line,
        "{\"ts\":\"2025-06-%02lluT%02llu:%02llu:%02llu.%03lluZ\",\"level\":\"%s\","
        "\"service\":\"%s\",\"host\":\"app-%02d\",\"trace\":\"%016llx\",\"http\":{\"method\":"
        "\"%s\",\"path\":\"%s\",\"query\":\"item=%d&qty=%d\",\"status\":%d,\"duration_ms\":%s},"
        "\"user\":{%s,\"agent\":\"%s\"},\"msg\":\"%s\"}\n",
        static_cast<unsigned long long>(14 + s / 86400),
        static_cast<unsigned long long>(s / 3600 % 24),
        static_cast<unsigned long long>(s / 60 % 60), static_cast<unsigned long long>(s % 60),
        static_cast<unsigned long long>(ms % 1000), level, Pick(kServices, rng), 1 + die(rng) % 12,
        static_cast<unsigned long long>(hex(rng)), Pick(kMethods, rng), Pick(kPaths, rng), die(rng),
        1 + die(rng) % 5, status, duration, user.c_str(), Pick(kAgents, rng), msg.c_str());
    // A truncated object would lack its closing braces, so a record that does not fit the buffer
    // is dropped as a whole and a new one is drawn.
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof line) continue;
    if (out.size() + static_cast<std::size_t>(n) > size) break;
    out.append(line, static_cast<std::size_t>(n));
  }
  return out;
}

// Writes text that looks like C source: file headers with includes, functions with random
// statements, two plants, and at the end a main function. It is built from whole chunks and stops
// at the first that would not leave room for main, so the text is at most size bytes unless main
// alone is longer. It is meant to be searched; nothing makes the names match or the code compile.
std::string CSource(std::size_t size, unsigned seed) {
  static constexpr std::array kModules = {"conn", "buf",  "cache", "list",  "map",  "queue",
                                          "sock", "file", "str",   "timer", "pool", "json"};
  static constexpr std::array kVerbs = {"read",   "write",  "open",  "close", "find",
                                        "insert", "remove", "flush", "reset", "init",
                                        "free",   "grow",   "push",  "pop"};
  static constexpr std::array kSuffixes = {"", "", "", "", "_locked", "_impl", "_slow"};
  static constexpr std::array kTypes = {"int", "size_t", "long", "unsigned", "ssize_t"};
  static constexpr std::array kVars = {"n", "len", "count", "rc", "off", "used", "idx", "left"};
  static constexpr std::array kTodo = {"handle partial reads", "check for overflow",
                                       "free on the error path", "make this thread safe",
                                       "drop the copy"};
  static constexpr std::array kIncludes = {"stdio.h", "stdlib.h", "string.h",
                                           "errno.h", "stdint.h", "unistd.h"};
  const std::string last =
      "int main(int argc, char **argv)\n{\n\tstruct conn *ctx = conn_open(argc > 1 ? argv[1] : "
      "\"localhost\");\n\tif (ctx == NULL)\n\t\treturn 1;\n\tconn_close(ctx);\n\treturn 0;\n}\n";
  // The first character decides how a plant is used: a tab marks statements that need a function
  // around them, anything else goes in at file scope. The generated hex constants have at most
  // four digits, so the one with eight stands once.
  const std::vector<Plant> plants = {
      {0.60, "\trc = parse_header(req, line, sizeof line);\n\tif (rc < 0)\n\t\treturn rc;\n"},
      {0.80, "#define SESSION_MAGIC 0xC0DEF00D\n"}};
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> die(0, 999);
  auto function_name = [&] { return std::string(Pick(kModules, rng)) + "_" + Pick(kVerbs, rng); };
  // Shared by statement and the main loop. Its contents must be copied into a string before the
  // next call that formats something; statement does so by returning a std::string.
  char buf[512];
  std::string out;
  out.reserve(size + 1024);
  std::size_t next = 0;
  int file = 0;
  // One statement of a body, a tab deep or two.
  auto statement = [&](const char* var) -> std::string {
    // Eight patterns with equal chances. A doubled percent sign comes out as a single one, so the
    // generated code shows format strings of its own. The largest limit is 999 * 61 = 60939, or
    // 0xee0b, which still has four digits; the flag is a single bit from 0x1 to 0x8000.
    switch (die(rng) % 8) {
      case 0:
        std::snprintf(buf, sizeof buf,
                      "\tfor (size_t i = 0; i < %s; ++i) {\n\t\tif (p[i] == '\\n')\n"
                      "\t\t\t%s--;\n\t}\n",
                      var, var);
        return buf;
      case 1:
        std::snprintf(buf, sizeof buf,
                      "\tif (%s > 0x%04x) {\n\t\tlog_warn(\"%%s: %%d over the limit\", "
                      "__func__, %s);\n\t\treturn -%d;\n\t}\n",
                      var, die(rng) * 61, var, 1 + die(rng) % 30);
        return buf;
      case 2:
        std::snprintf(buf, sizeof buf, "\t%s = %s(ctx, %s);\n", var, function_name().c_str(), var);
        return buf;
      case 3:
        std::snprintf(buf, sizeof buf, "\tctx->flags |= 0x%x;\n", 1 << (die(rng) % 16));
        return buf;
      case 4:
        std::snprintf(buf, sizeof buf, "\t/* TODO: %s */\n", Pick(kTodo, rng));
        return buf;
      case 5:
        std::snprintf(buf, sizeof buf, "\tif (%s == NULL)\n\t\treturn -ENOMEM;\n", "ctx->data");
        return buf;
      case 6:
        std::snprintf(buf, sizeof buf, "\tlog_debug(\"%s: %%zu bytes at %%p\", %s, (void *)p);\n",
                      Pick(kModules, rng), var);
        return buf;
      default:
        std::snprintf(buf, sizeof buf, "\tmemcpy(ctx->data + %s, p, %d);\n", var,
                      1 + die(rng) % 64);
        return buf;
    }
  };
  while (out.size() + last.size() < size) {
    std::string chunk;
    // At the start nothing has been written and no plant is due, so the test of file in the next
    // branch makes the text begin with a file header.
    if (const std::string* p = Due(plants, next, out.size(), size)) {
      // A rare statement goes into a function of its own; a rare
      // definition stands at file scope.
      chunk = (*p)[0] == '\t' ? "static int request_begin(struct conn *ctx, const char *req)\n{\n"
                                "\tchar line[256];\n\tint rc;\n" +
                                    *p + "\treturn 0;\n}\n\n"
                              : *p;
    } else if (file == 0 || die(rng) < 60) {  // a new file (the text begins with one)
      std::snprintf(buf, sizeof buf, "/* file: src/%s/%s_%d.c */\n", Pick(kModules, rng),
                    Pick(kModules, rng), ++file);
      chunk = buf;
      // The limit is drawn again at each test of the loop, so the two first includes are certain
      // and a fifth is the most there can be, with lower counts more likely than one single draw
      // would make them.
      for (int i = 0; i < 2 + die(rng) % 4; ++i)
        chunk += std::string("#include <") + Pick(kIncludes, rng) + ">\n";
      std::snprintf(buf, sizeof buf, "\n#define %s_MAX 0x%04x\n\n", "LIMIT", die(rng) * 53);
      chunk += buf;
    } else {  // a function
      // A module, a verb and perhaps a suffix. About 3 % of the names also end in _callback, which
      // no table contains.
      std::string name = function_name() + Pick(kSuffixes, rng);
      if (die(rng) < 30) name += "_callback";
      const char* var = Pick(kVars, rng);
      std::snprintf(buf, sizeof buf, "static %s %s(struct %s *ctx, const char *p, size_t %s)\n{\n",
                    Pick(kTypes, rng), name.c_str(), Pick(kModules, rng), var);
      // Copied at once, because the statements that follow are formatted in the same buffer and
      // would overwrite the head of the function. The variable named in the parameter list is
      // handed to each statement and returned at the end.
      chunk = buf;
      for (int i = 0; i < 2 + die(rng) % 6; ++i) chunk += statement(var);
      chunk += std::string("\treturn ") + var + ";\n}\n\n";
    }
    // A chunk that does not fit ends the text instead of being replaced by a smaller one, so some
    // bytes below size may stay unused.
    if (out.size() + chunk.size() + last.size() > size) break;
    out += chunk;
  }
  out += last;
  return out;
}

// ---------------------------------------------------------------------------
// The texts of the blind workloads

namespace {

// The date `days` after 1 January 2025 (a Wednesday): year, month (1-12),
// day of the month, and the weekday's and the month's English abbreviations.
struct CivilDate {
  // The full year, such as 2025. Month and day count from 1, ready for printing, whereas
  // DateAfter2025 counts both from 0 while it works.
  int year;
  int month;
  int day;
  // Points to a literal, as month_name does, so a copy of the struct may be kept without thought
  // for lifetimes.
  const char* weekday;
  const char* month_name;
};

// Finds the weekday from the remainder by 7, then takes off whole years and whole months. For 400
// days: the remainder is 1, so Thu; less 365 the year is 2026 with 35 days left; less 31 for
// January there are 4 left, which gives 5 February 2026.
CivilDate DateAfter2025(std::uint64_t days) {
  static constexpr std::array kWeekdays = {"Wed", "Thu", "Fri", "Sat", "Sun", "Mon", "Tue"};
  static constexpr std::array kMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // Must be read before the loops below reduce days. The table begins with the weekday of day 0.
  const char* weekday = kWeekdays[days % 7];
  int year = 2025;
  auto leap = [](int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; };
  // The condition looks at the current year, and the body takes off the length of that same year
  // before year++ moves on. After the loop days is smaller than the length of the year, so the
  // search for the month ends within the twelve entries.
  while (days >= static_cast<std::uint64_t>(leap(year) ? 366 : 365))
    days -= static_cast<std::uint64_t>(leap(year++) ? 366 : 365);
  std::array<int, 12> lengths = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Set once the year is final; with a fixed 28 the dates after February would be one day off in a
  // leap year.
  if (leap(year)) lengths[1] = 29;
  std::size_t month = 0;
  while (days >= static_cast<std::uint64_t>(lengths[month]))
    days -= static_cast<std::uint64_t>(lengths[month++]);
  return {year, static_cast<int>(month) + 1, static_cast<int>(days) + 1, weekday,
          kMonthNames[month]};
}

}  // namespace

// Writes mailbox messages one after another: an envelope line, headers, a greeting, for replies a
// quoted part, one to three paragraphs and a signature. Each is put together in m and appended
// whole, with the plants between them. The loop runs past size and the text is then cut to exactly
// size bytes, so the last message may be incomplete.
std::string MailArchive(std::size_t size, unsigned seed) {
  struct Person {
    const char* name;
    const char* first;
    // Must contain an at sign: the Message-ID takes its domain from what follows it, and strchr
    // would return null without one.
    const char* address;
    const char* team;
  };
  static constexpr std::array kPeople = {
      Person{"Alice Moreau", "Alice", "alice.moreau@lists.example.org", "Platform team"},
      Person{"Tom Becker", "Tom", "tom.becker@mail.example.com", "Build and release"},
      Person{"Priya Raman", "Priya", "priya.raman@corp.example.net", "Storage"},
      Person{"Jonas Lindqvist", "Jonas", "jonas.lindqvist@mail.example.com", "Networking"},
      Person{"Mei Chen", "Mei", "mei.chen@lists.example.org", "Scheduler"},
      Person{"Carlos Ortega", "Carlos", "c.ortega@corp.example.net", "Documentation"},
      Person{"Fatima Haddad", "Fatima", "fatima.haddad@mail.example.com", "Security"},
      Person{"Oliver Grant", "Oliver", "oliver.grant@corp.example.net", "Operations"}};
  static constexpr std::array kTopics = {"build fails on the release branch",
                                         "meeting notes for Thursday",
                                         "flaky test in the scheduler",
                                         "proposal: drop the old config format",
                                         "question about the cache size",
                                         "review request: faster startup",
                                         "weekly status",
                                         "travel plans for the workshop",
                                         "new servers for the build farm",
                                         "disk usage on the shared drive"};
  static constexpr std::array kSentences = {
      "I pushed a fix to the branch, can you take a look?",
      "The build on the nightly runner is still red.",
      "Let us discuss this at the meeting on Thursday.",
      "I think the budget for the new servers is too low.",
      "Could you send me the logs from the last run?",
      "The release is planned for the end of the month.",
      "I agree with the proposal, but the migration needs a plan.",
      "We should keep the old format for one more release.",
      "The test passes on my machine but fails in the pipeline.",
      "Please review the patch before Friday.",
      "Did you reset the password on the staging box?",
      "Thanks for the quick answer.",
      "I will be out of the office next week.",
      "The cache size is set in the main configuration file.",
      "My numbers are in the spreadsheet on the shared drive.",
      "That sounds good to me."};
  static constexpr std::array kAttachments = {"notes.txt", "build.log", "fix.patch", "timings.csv"};
  // Complete messages with dates of their own, which do not follow the running clock; one is dated
  // 2019, while the generated dates begin in 2025. The generated attachments have no pdf among
  // them, so that type and file name come from the last plant. The layout repeats that of the loop
  // below and has to be changed along with it.
  const std::vector<Plant> plants = {
      {0.20,
       "From ingrid.halvorsen@fjord.example.no  Thu Mar 13 10:02:11 2025\n"
       "From: Ingrid Halvorsen <ingrid.halvorsen@fjord.example.no>\n"
       "To: dev-list@lists.example.org\n"
       "Date: Thu, 13 Mar 2025 10:02:11 +0000\n"
       "Subject: [dev] hardware budget for next year\n"
       "Message-ID: <20250313100211.7741@fjord.example.no>\n\n"
       "Hello all,\n\nI have collected the numbers for the hardware budget; the sheet is on the "
       "shared drive.\nPlease add your team's requests by the end of the month.\n\n"
       "Best regards,\nIngrid\n-- \nIngrid Halvorsen | Finance\n\n"},
      {0.45,
       "From fatima.haddad@mail.example.com  Tue Jun 10 08:15:40 2025\n"
       "From: Fatima Haddad <fatima.haddad@mail.example.com>\n"
       "To: dev-list@lists.example.org\n"
       "Date: Tue, 10 Jun 2025 08:15:40 +0000\n"
       "Subject: Re: [dev] Password Reset for the staging server\n"
       "Message-ID: <20250610081540.3120@mail.example.com>\n\n"
       "Hi all,\n\nThe accounts on staging have new passwords; ask me for yours.\n\n"
       "Thanks,\nFatima\n-- \nFatima Haddad | Security\n\n"},
      {0.70,
       "From tom.becker@mail.example.com  Fri Aug 22 17:48:09 2025\n"
       "From: Tom Becker <tom.becker@mail.example.com>\n"
       "To: dev-list@lists.example.org\n"
       "Date: Fri, 22 Aug 2025 17:48:09 +0000\n"
       "Subject: Re: [dev] build fails on the release branch\n"
       "Message-ID: <20250822174809.5512@mail.example.com>\n\n"
       "Hi Mei,\n\n> The build on the nightly runner is still red.\n\n"
       "I think we should revert the change before the release and try again next week.\n\n"
       "Thanks,\nTom\n-- \nTom Becker | Build and release\n\n"},
      {0.80,
       "From oliver.grant@corp.example.net  Tue Nov 12 16:40:03 2019\n"
       "From: Oliver Grant <oliver.grant@corp.example.net>\n"
       "To: dev-list@lists.example.org\n"
       "Date: Tue, 12 Nov 2019 16:40:03 +0000\n"
       "Subject: [dev] the old runbook, for the record\n"
       "Message-ID: <20191112164003.0042@corp.example.net>\n\n"
       "Hi all,\n\nThis message was stuck in a queue for a long time; here it is anyway.\n\n"
       "Thanks,\nOliver\n-- \nOliver Grant | Operations\n\n"},
      {0.90,
       "From priya.raman@corp.example.net  Wed Nov 19 11:05:27 2025\n"
       "From: Priya Raman <priya.raman@corp.example.net>\n"
       "To: dev-list@lists.example.org\n"
       "Date: Wed, 19 Nov 2025 11:05:27 +0000\n"
       "Subject: Re: [dev] hardware budget for next year\n"
       "Message-ID: <20251119110527.9031@corp.example.net>\n\n"
       "Hi all,\n\nGood news: the hardware budget was approved this morning.\n\n"
       "Thanks,\nPriya\n-- \nPriya Raman | Storage\n\n"},
      {0.92,
       "From c.ortega@corp.example.net  Mon Dec  1 09:30:00 2025\n"
       "From: Carlos Ortega <c.ortega@corp.example.net>\n"
       "To: dev-list@lists.example.org\n"
       "Date: Mon, 1 Dec 2025 09:30:00 +0000\n"
       "Subject: [dev] quarterly report\n"
       "Message-ID: <20251201093000.1177@corp.example.net>\n\n"
       "Hi all,\n\nThe report is attached.\n\n"
       "Content-Type: application/pdf\n"
       "Content-Disposition: attachment; filename=\"q3-report.pdf\"\n\n"
       "Thanks,\nCarlos\n-- \nCarlos Ortega | Documentation\n\n"}};
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> die(0, 999);
  std::string out;
  out.reserve(size + 2048);
  std::uint64_t second = std::uint64_t{8} * 3600;  // since 1 January 2025, 00:00
  std::size_t next = 0;
  int id = 0;
  char buf[512];
  while (out.size() < size) {
    if (const std::string* p = Due(plants, next, out.size(), size)) {
      out += *p;
      continue;
    }
    // At least 30 seconds and at most 629 pass between two messages, so no two generated messages
    // carry the same time.
    second += 30 + static_cast<std::uint64_t>(die(rng) % 600);
    const CivilDate d = DateAfter2025(second / 86400);
    const auto hh = static_cast<int>(second / 3600 % 24);
    const auto mm = static_cast<int>(second / 60 % 60);
    const auto ss = static_cast<int>(second % 60);
    // Pick returns a copy, and binding it to a const reference keeps that copy alive to the end of
    // the round. Sender and receiver are drawn independently and may be the same person.
    const Person& from = Pick(kPeople, rng);
    const Person& to = Pick(kPeople, rng);
    const bool reply = die(rng) < 600;
    const char* topic = Pick(kTopics, rng);
    std::string m;
    // The envelope line pads the day to two places with a space, while the Date header below
    // prints it without padding. A pattern for one does not fit the other on the first nine days
    // of a month.
    std::snprintf(buf, sizeof buf, "From %s  %s %s %2d %02d:%02d:%02d %d\n", from.address,
                  d.weekday, d.month_name, d.day, hh, mm, ss, d.year);
    m += buf;
    std::snprintf(buf, sizeof buf, "From: %s <%s>\nTo: dev-list@lists.example.org\n", from.name,
                  from.address);
    m += buf;
    std::snprintf(buf, sizeof buf, "Date: %s, %d %s %d %02d:%02d:%02d +0000\n", d.weekday, d.day,
                  d.month_name, d.year, hh, mm, ss);
    m += buf;
    // The id joins the time down to the second with a counter that starts again after 9999. Since
    // the time moves on with each message, the ids still differ when the counter repeats.
    std::snprintf(buf, sizeof buf,
                  "Subject: %s[dev] %s\nMessage-ID: <%d%02d%02d%02d%02d%02d.%d@%s>\n",
                  reply ? "Re: " : "", topic, d.year, d.month, d.day, hh, mm, ss, ++id % 10000,
                  std::strchr(from.address, '@') + 1);
    m += buf;
    if (reply) {
      // The number is random and names no message of this text: the ids made above start with a
      // time of fourteen digits, this one with the year and a point.
      std::snprintf(buf, sizeof buf, "In-Reply-To: <%d.%d@lists.example.org>\n", d.year,
                    die(rng) * 7);
      m += buf;
    }
    // The break at the front makes the empty line that ends the headers, so header lines have to
    // be added before this point.
    m += std::string("\nHi ") + to.first + ",\n\n";
    if (reply) {  // the quoted message, sometimes with a quote inside it
      std::snprintf(buf, sizeof buf, "On %s, %d %s %d, %s wrote:\n", d.weekday, d.day, d.month_name,
                    d.year, to.name);
      m += buf;
      // One to four lines, about a quarter of them quoted twice. The limit is drawn again at each
      // test, as in the two loops of the paragraphs below.
      for (int i = 0; i < 1 + die(rng) % 4; ++i)
        m += std::string(die(rng) < 250 ? "> > " : "> ") + Pick(kSentences, rng) + "\n";
      m += "\n";
    }
    // The first paragraph is certain. The second needs a roll that is not 0 modulo 3 and the third
    // a roll of 2, so about a third of the messages have one paragraph, four ninths have two and
    // two ninths have three.
    for (int para = 0; para < 1 + die(rng) % 3; ++para) {
      for (int i = 0; i < 1 + die(rng) % 4; ++i)
        m += std::string(i ? " " : "") + Pick(kSentences, rng);
      m += "\n\n";
    }
    // About one message in a hundred gets an attachment, shown by its two header lines in the body
    // without any content.
    if (die(rng) < 10) {
      m += "Content-Type: text/plain\nContent-Disposition: attachment; filename=\"";
      m += std::string(Pick(kAttachments, rng)) + "\"\n\n";
    }
    m += std::string(die(rng) < 500 ? "Thanks,\n" : "Best regards,\n") + from.first + "\n-- \n" +
         from.name + " | " + from.team + "\n\n";
    out += m;
  }
  out.resize(size);
  return out;
}

// Writes the system journal of twelve hosts, one record per line, in six days of March whatever
// the size. The step of the clock is worked out from size first; then each round makes a timestamp
// and adds either a plant or a record of one of six kinds. The text closes with the shutdown
// record and is at most size bytes long, unless size is too small for that record alone.
std::string Journal(std::size_t size, unsigned seed) {
  static constexpr std::array kHosts = {"web-01", "web-02",   "web-03", "db-01",
                                        "db-02",  "cache-01", "app-01", "app-02",
                                        "app-03", "app-04",   "app-05", "app-06"};
  static constexpr std::array kUnits = {"logrotate", "apt-daily", "man-db",     "nginx",
                                        "certbot",   "fstrim",    "backup-logs"};
  static constexpr std::array kServices = {"billing", "orders", "gateway", "search"};
  static constexpr std::array kInfo = {"payment captured", "order created", "request served",
                                       "cache refreshed", "session closed"};
  static constexpr std::array kWarn = {"retrying payment", "slow query", "disk quota almost full",
                                       "upstream slow"};
  static constexpr std::array kError = {"payment declined", "upstream timeout",
                                        "connection refused", "cannot write the receipt"};
  static constexpr std::array kTargets = {"Timers", "Paths", "Sockets", "Basic System",
                                          "Multi-User System"};
  static constexpr std::array kUsers = {"deploy", "backup", "monitor"};
  // These have neither a timestamp nor a line break, since the loop adds both. Ordinary records
  // differ in details: their attempt goes up to 5, their duration stays below three seconds and
  // their failed logins are for root, so widening one of those ranges could make a plant less
  // distinct.
  const std::vector<Plant> plants = {
      {0.35,
       "web-02 sshd[22118]: Failed password for invalid user oracle from 203.0.113.77 port "
       "40122 ssh2"},
      {0.65, "db-02 systemd[1]: backup-db.service: Failed with result 'exit-code'."},
      {0.78,
       "app-04 billing[7781]: level=error msg=\"disk quota exceeded\" volume=/var/lib/billing "
       "attempt=1"},
      {0.93,
       "app-06 billing[3342]: level=warn msg=\"retrying payment\" order=99120 amount=310.00 "
       "attempt=12 duration=4.210s"}};
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> die(0, 999);
  const std::string last = "db-01 systemd[1]: Reached target Power-Off";
  // About six days of records from 1 March, whatever the size: a record
  // takes about 115 bytes.
  const std::uint64_t span_ms = std::uint64_t{6} * 86400 * 1000;
  // Twice the mean step, as the steps are drawn evenly from 0 up to it. For a size of 1150000
  // about 10001 records are expected and the value is 103669, a mean of some 52 seconds. The added
  // 1 avoids a division by zero below 115 bytes, and the lower limit of 2 keeps the clock moving
  // in very large texts.
  const std::uint64_t step_ms = std::max<std::uint64_t>(2, 2 * span_ms / (size / 115 + 1));
  std::uniform_int_distribution<std::uint64_t> step(0, step_ms);
  std::uint64_t ms = 0;
  // The kernel's own clock in microseconds, which starts at one day.
  std::uint64_t uptime_us = 86400ULL * 1000000ULL;
  std::size_t next = 0;
  char buf[512];
  // Declared outside the loop because the closing record uses it again: it takes the timestamp
  // made for the record that no longer fitted, so the time does not run backwards at the end.
  char stamp[32];
  std::string out;
  out.reserve(size + 1024);
  while (true) {
    ms += step(rng);
    // Half of step_ms is the mean step, and times 1000 for microseconds that makes 500. This clock
    // thus moves evenly and agrees with the other one on average, not record by record. The small
    // random part varies the last digits.
    uptime_us += step_ms * 500 + static_cast<std::uint64_t>(die(rng));
    const std::uint64_t s = ms / 1000;
    std::snprintf(stamp, sizeof stamp, "Mar %2d %02d:%02d:%02d ", static_cast<int>(1 + s / 86400),
                  static_cast<int>(s / 3600 % 24), static_cast<int>(s / 60 % 60),
                  static_cast<int>(s % 60));
    std::string line = stamp;
    if (const std::string* p = Due(plants, next, out.size(), size)) {
      line += *p;
    } else {
      const char* host = Pick(kHosts, rng);
      // Of 1000 rolls, 450 give an application record, 150 the web server, 100 a login, 180 the
      // service manager, 70 the kernel and 50 the scheduler.
      const int kind = die(rng);
      if (kind < 450) {  // an application record
        const int l = die(rng);
        const char* level = l < 200 ? "debug" : l < 850 ? "info" : l < 970 ? "warn" : "error";
        // Debug and info share one table, hence the single limit of 850 here against two limits
        // for the level.
        const char* msg = l < 850   ? Pick(kInfo, rng)
                          : l < 970 ? Pick(kWarn, rng)
                                    : Pick(kError, rng);
        std::snprintf(buf, sizeof buf,
                      "%s %s[%d]: level=%s msg=\"%s\" order=%d amount=%d.%02d attempt=%d "
                      "duration=%d.%03ds",
                      host, Pick(kServices, rng), 1000 + die(rng) * 31, level, msg,
                      10000 + die(rng) * 89, die(rng) % 400, die(rng) % 100, 1 + die(rng) % 5,
                      die(rng) % 3, die(rng));
      } else if (kind < 600) {  // the web server
        std::snprintf(buf, sizeof buf, "%s nginx[%d]: 10.1.%d.%d GET /api/v1/items/%d %d %d", host,
                      800 + die(rng) % 40, die(rng) % 16, 1 + die(rng) % 254, die(rng) * 13,
                      die(rng) < 950 ? 200 : 404, die(rng) * 17);
      } else if (kind < 700) {  // logins
        const int k = die(rng);
        // Of 1000 logins 600 are accepted, 100 fail and 300 close a session. A failure is for root
        // here; the one for an invalid user comes from the plants.
        if (k < 600)
          std::snprintf(buf, sizeof buf,
                        "%s sshd[%d]: Accepted publickey for %s from 10.1.%d.%d port %d ssh2", host,
                        2000 + die(rng) * 29, Pick(kUsers, rng), die(rng) % 16, 1 + die(rng) % 254,
                        30000 + die(rng) * 30);
        else if (k < 700)
          std::snprintf(buf, sizeof buf,
                        "%s sshd[%d]: Failed password for root from 198.51.100.%d port %d ssh2",
                        host, 2000 + die(rng) * 29, 1 + die(rng) % 254, 30000 + die(rng) * 30);
        else
          std::snprintf(buf, sizeof buf,
                        "%s sshd[%d]: pam_unix(sshd:session): session closed for user %s", host,
                        2000 + die(rng) * 29, Pick(kUsers, rng));
      } else if (kind < 880) {  // the service manager
        const int k = die(rng);
        const char* unit = Pick(kUnits, rng);
        // Four stages with 300, 300, 250 and 150 rolls of 1000. The stages are drawn
        // independently, so a start need not be followed by its finish. The targets leave out
        // Power-Off, which is kept for the closing record.
        if (k < 300)
          std::snprintf(buf, sizeof buf, "%s systemd[1]: Starting %s.service...", host, unit);
        else if (k < 600)
          std::snprintf(buf, sizeof buf, "%s systemd[1]: %s.service: Deactivated successfully.",
                        host, unit);
        else if (k < 850)
          std::snprintf(buf, sizeof buf, "%s systemd[1]: Finished %s.service.", host, unit);
        else
          std::snprintf(buf, sizeof buf, "%s systemd[1]: Reached target %s.", host,
                        Pick(kTargets, rng));
      } else if (kind < 950) {  // the kernel
        // Split into seconds and six digits of fraction: 86451834500 microseconds are printed as
        // 86451.834500. The cast gives the type that %llu expects.
        const auto up = static_cast<unsigned long long>(uptime_us);
        if (die(rng) < 500)
          std::snprintf(buf, sizeof buf, "%s kernel: [%llu.%06llu] eth0: renamed from veth%04x",
                        host, up / 1000000, up % 1000000, static_cast<unsigned>(die(rng) * 61));
        else
          std::snprintf(buf, sizeof buf,
                        "%s kernel: [%llu.%06llu] EXT4-fs (sda%d): mounted filesystem with "
                        "ordered data mode.",
                        host, up / 1000000, up % 1000000, 1 + die(rng) % 3);
      } else {  // the scheduler of periodic jobs
        std::snprintf(buf, sizeof buf, "%s CRON[%d]: (root) CMD (run-parts /etc/cron.hourly)", host,
                      3000 + die(rng) * 7);
      }
      line += buf;
    }
    line += '\n';
    // The 16 is the length of the timestamp, its final space included, that will stand before the
    // closing record: four bytes for the month, two for the day, a space, eight for the time and a
    // space.
    if (out.size() + line.size() + last.size() + 16 > size) break;
    out += line;
  }
  // The last record, with no line break after it: the machine went down.
  out += stamp + last;
  return out;
}

// Writes Markdown pages for eight made-up projects as a series of blocks: titles, prose with
// links, tables, examples and changelogs. The variable project remembers whose page is being
// written, so the blocks after a title speak of the same project until the next title. The text
// stops before a block that would not fit and ends with a footer.
std::string Docs(std::size_t size, unsigned seed) {
  static constexpr std::array kProjects = {"config-kit", "tiny-queue", "log-rotor",   "cache-lane",
                                           "path-tools", "mail-relay", "task-runner", "json-lint"};
  static constexpr std::array kWhat = {"A small library for reading configuration files.",
                                       "A job queue that keeps its state in one file.",
                                       "Rotates and compresses log files on a schedule.",
                                       "An in-memory cache with a size limit and expiry.",
                                       "Helpers for joining, splitting and normalising paths.",
                                       "Forwards mail from a local spool to an upstream server.",
                                       "Runs tasks in order and retries the ones that fail.",
                                       "Checks JSON documents against a simple schema."};
  // Runs parallel to kProjects and kWhat: one index picks the name, the description and the
  // function of a project. An entry added to or removed from one of the three needs the same
  // change in the others.
  static constexpr std::array kCalls = {"config_open", "queue_push", "rotate_now",  "cache_get",
                                        "path_join",   "relay_send", "task_submit", "lint_file"};
  static constexpr std::array kOptions = {"timeout",   "retries", "max_size",
                                          "log_level", "workers", "spool_dir"};
  // Parallel to kOptions, entry by entry; the table of options reads both with the same index.
  static constexpr std::array kMeanings = {"seconds before a request fails",
                                           "how often a failed step is tried again",
                                           "the largest file that is read, in bytes",
                                           "one of error, warn, info or debug",
                                           "the number of threads",
                                           "where pending work is kept"};
  static constexpr std::array kCases = {"small file", "large file", "many keys", "cold start",
                                        "warm cache"};
  static constexpr std::array kChanges = {"fixed the parser on empty lines",
                                          "added a dry-run flag",
                                          "faster start-up",
                                          "fewer allocations in the hot path",
                                          "clearer error messages",
                                          "new option for the log level"};
  // What these contain does not come from the blocks below: generated versions have a major number
  // of 1 or 2, generated medians one decimal, generated links the https scheme, and no block makes
  // a heading for a roadmap.
  const std::vector<Plant> plants = {
      {0.30, "Old releases are kept at http://mirror.example.net/archive/ for a while.\n\n"},
      {0.55, "> **DEPRECATED:** `config_load()` will be removed in the next major version.\n\n"},
      {0.70, "- v3.0.0-rc1: the first release candidate of the new parser\n\n"},
      {0.85, "| Case | Median | p99 |\n|---|---|---|\n| first call | 1.375 ms | 2.5 ms |\n\n"},
      {0.95,
       "## Roadmap\n\nThis section is intentionally left blank until the next major "
       "release.\n\n"}};
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> die(0, 999);
  std::string out;
  out.reserve(size + 1024);
  std::size_t next = 0;
  // Used for one piece at a time and copied into chunk before the next. A piece must fit in 512
  // bytes with its terminator, as snprintf would cut off the rest; longer table entries have to
  // respect that.
  char buf[512];
  auto footer = [&](bool last) {
    // The day goes up to 28, which exists in all months. The footer at the end of the text leaves
    // out the line breaks, those between blocks have an empty line after them.
    std::snprintf(buf, sizeof buf, "Last updated 2025-%02d-%02d%s", 1 + die(rng) % 12,
                  1 + die(rng) % 28, last ? "" : "\n\n");
    return std::string(buf);
  };
  std::size_t project = 0;
  while (true) {
    std::string chunk;
    if (const std::string* p = Due(plants, next, out.size(), size)) {
      chunk = *p;
    } else {
      const int kind = die(rng);
      const std::size_t pr = project;
      // The test for an empty text makes the first block a title, so project is set before another
      // block uses it. Later about 4 % of the blocks start a new page, possibly for the same
      // project again.
      if (out.empty() || kind < 40) {  // a new file: the title, what it is, how to install it
        project = static_cast<std::size_t>(die(rng)) % kProjects.size();
        std::snprintf(buf, sizeof buf,
                      "# %s\n\n%s\n\n## Installation\n\n```sh\n$ make install "
                      "PREFIX=/usr/local\n```\n\n",
                      kProjects[project], kWhat[project]);
        chunk = buf;
      } else if (kind < 400) {  // prose with code spans and links
        std::snprintf(buf, sizeof buf,
                      "Call `%s()` with the `%s` option set, then check the result. See the "
                      "[%s reference](https://docs.example.org/%s/%s.html) for the details, or "
                      "the [examples](https://code.example.com/%s/tree/main/examples).\n\n",
                      kCalls[pr], Pick(kOptions, rng), die(rng) < 500 ? "API" : "option",
                      kProjects[pr], Pick(kOptions, rng), kProjects[pr]);
        chunk = buf;
      } else if (kind < 600) {  // a table of options
        chunk = "| Option | Default | Description |\n|---|---|---|\n";
        for (int i = 0; i < 2 + die(rng) % 4; ++i) {
          // Kept as an index, not drawn with Pick, because the name and its meaning must come from
          // the same row. The rows are drawn independently, so an option may appear twice in one
          // table.
          const auto o = static_cast<std::size_t>(die(rng)) % kOptions.size();
          std::snprintf(buf, sizeof buf, "| `%s` | `%d` | %s |\n", kOptions[o], die(rng) % 100,
                        kMeanings[o]);
          chunk += buf;
        }
        chunk += "\n";
      } else if (kind < 750) {  // figures, one or two decimals
        chunk = "| Case | Median | p99 |\n|---|---|---|\n";
        for (int i = 0; i < 2 + die(rng) % 3; ++i) {
          // The median has one decimal and is below 90 ms, the other figure has two and is at
          // least 10 ms. They are drawn separately, so the second can be the smaller one.
          std::snprintf(buf, sizeof buf, "| %s | %d.%d ms | %d.%02d ms |\n", Pick(kCases, rng),
                        die(rng) % 90, die(rng) % 10, 10 + die(rng) % 200, die(rng) % 100);
          chunk += buf;
        }
        chunk += "\n";
      } else if (kind < 850) {  // an example
        std::snprintf(buf, sizeof buf,
                      "## Example\n\n```c\nint rc = %s(ctx, \"%s\");\nif (rc != 0)\n    return "
                      "rc;\n```\n\n",
                      kCalls[pr], Pick(kOptions, rng));
        chunk = buf;
      } else if (kind < 950) {  // the changelog
        chunk = "## Changelog\n\n";
        // Drawn once for the whole list, so its entries share major and minor number. The patch
        // number falls from 9 line by line, the newest version first, and with at most four
        // entries it does not go below 6.
        const int major = 1 + die(rng) % 2;
        const int minor = die(rng) % 10;
        for (int i = 0; i < 2 + die(rng) % 3; ++i) {
          std::snprintf(buf, sizeof buf, "- v%d.%d.%d: %s\n", major, minor, 9 - i,
                        Pick(kChanges, rng));
          chunk += buf;
        }
        chunk += "\n";
      } else {
        chunk = footer(false);
      }
    }
    // The 64 bytes are kept for the closing footer, which takes 23: thirteen for the words and
    // their spaces and ten for the date. A plant that does not fit here ends the text as well.
    if (out.size() + chunk.size() + 64 > size) break;
    out += chunk;
  }
  // The text ends with a footer and no line break after it.
  out += footer(true);
  return out;
}

}  // namespace bench
