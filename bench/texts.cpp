// The generated texts of the benchmark.  See texts.h.
#include "texts.h"

#include <array>
#include <cstdint>
#include <cstdio>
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

std::vector<double> ZipfWeights() {
  std::vector<double> w;
  for (std::size_t r = 1; r <= kWords.size(); ++r) w.push_back(1.0 / static_cast<double>(r));
  return w;
}

}  // namespace

std::string Prose(std::size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  const std::vector<double> weights = ZipfWeights();
  std::discrete_distribution<std::size_t> word(weights.begin(), weights.end());
  std::uniform_int_distribution<int> length(4, 24);
  std::uniform_int_distribution<int> die(0, 999);
  std::string out;
  out.reserve(size + 256);
  std::size_t column = 0;
  int sentences = 0;
  // A word, then a space; a word that would pass column 72 goes on the
  // next line (the space before it becomes the line break).
  auto emit = [&](std::string_view w) {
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
      const int d = die(rng);
      if (d < 6) {
        w = std::to_string(1700 + die(rng) % 330);  // a year
      } else if (d < 9) {
        w = std::to_string(1 + die(rng) % 40) + "-" + std::to_string(41 + die(rng) % 60);
      } else if (d < 14) {
        w = std::to_string(die(rng) % 100);
      } else {
        w = kWords[word(rng)];
      }
      if (i == 0 && w[0] >= 'a' && w[0] <= 'z') w[0] = static_cast<char>(w[0] - 'a' + 'A');
      if (w == "i") w = "I";
      if (i + 1 == words) {
        const int e = die(rng);
        w += e < 900 ? "." : e < 960 ? "?" : "!";
      } else if (die(rng) < 80) {
        w += ",";
      }
      emit(w);
    }
    if (++sentences % 6 == 0) {
      out.back() = '\n';
      out += '\n';
      column = 0;
    }
  }
  out.resize(size);
  return out;
}

std::string LogLastLine() {
  return "2024-03-09T23:59:59.999Z ERROR [worker-7] svc=payments req=ffe0c1a9 method=POST "
         "path=/api/v1/charge status=503 bytes=0 took=30.000s ver=2.14.1 client=203.0.113.9 "
         "msg=\"Connection reset by peer: upstream read timeout\"\n";
}

std::string Log(std::size_t size, unsigned seed) {
  static constexpr std::array kServices = {"cart", "search", "auth", "catalog", "billing", "web"};
  static constexpr std::array kMethods = {"GET", "GET", "GET", "POST", "PUT", "DELETE"};
  static constexpr std::array kPaths = {"/api/v1/items/",    "/api/v1/users/", "/static/img/",
                                        "/api/v2/search?q=", "/health",        "/api/v1/orders/"};
  static constexpr std::array kStatus = {200, 200, 200, 200, 200, 201,
                                         204, 301, 304, 400, 404, 429};
  static constexpr std::array kErrors = {"upstream refused the request", "invalid token",
                                         "quota exceeded for tenant", "payload too large",
                                         "checksum mismatch in cache entry"};
  std::mt19937 rng(seed);
  const std::vector<double> weights = ZipfWeights();
  std::discrete_distribution<std::size_t> word(weights.begin(), weights.end());
  std::uniform_int_distribution<int> die(0, 999);
  std::uniform_int_distribution<std::uint32_t> hex;
  const std::string last = LogLastLine();
  std::string out;
  out.reserve(size + 512);
  std::uint64_t ms = 0;  // since 2024-03-05T00:00:00.000Z
  char line[512];
  while (true) {
    ms += 1 + static_cast<std::uint64_t>(die(rng) % 7);
    const std::uint64_t s = ms / 1000;
    const int lvl = die(rng);
    const char* level = lvl < 200 ? "DEBUG" : lvl < 850 ? "INFO " : lvl < 970 ? "WARN " : "ERROR";
    std::string msg;
    if (lvl >= 970) {
      msg = kErrors[static_cast<std::size_t>(die(rng)) % kErrors.size()];
    } else {
      const int n = 2 + die(rng) % 6;
      for (int i = 0; i < n; ++i) {
        if (i > 0) msg += ' ';
        msg += kWords[word(rng)];
      }
    }
    const int status = lvl >= 970 ? 400 + (die(rng) % 2) * 4
                                  : kStatus[static_cast<std::size_t>(die(rng)) % kStatus.size()];
    const std::size_t path = static_cast<std::size_t>(die(rng)) % kPaths.size();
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
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof line) continue;
    if (out.size() + static_cast<std::size_t>(n) + last.size() > size) break;
    out.append(line, static_cast<std::size_t>(n));
  }
  out += last;
  return out;
}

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
  std::uint64_t order = 100000;
  char line[256];
  char last[64];
  while (true) {
    // The orders of the year in order: the day follows the bytes written.
    int day = static_cast<int>(out.size() * 365 / (size == 0 ? 1 : size));
    if (day > 364) day = 364;
    int month = 0;
    while (day >= kMonthDays[static_cast<std::size_t>(month)])
      day -= kMonthDays[static_cast<std::size_t>(month++)];
    const std::size_t first = static_cast<std::size_t>(die(rng)) % kFirst.size();
    const std::size_t surname = static_cast<std::size_t>(die(rng)) % kLast.size();
    std::string customer = std::string(kFirst[first]) + " " + kLast[surname];
    // Capitals for the name, lower case in the address.
    const std::size_t space = std::string_view(kFirst[first]).size();
    customer[0] = static_cast<char>(customer[0] - 'a' + 'A');
    customer[space + 1] = static_cast<char>(customer[space + 1] - 'a' + 'A');
    const int tag = die(rng) % 120;  // a number in the address, or none
    const std::string email = std::string(kFirst[first]) + "." + kLast[surname] +
                              (tag < 100 ? std::to_string(tag) : std::string()) + "@" +
                              kDomains[static_cast<std::size_t>(die(rng)) % kDomains.size()];
    const int quantity = 1 + die(rng) % 9;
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
    total += cents;
  }
  std::snprintf(last, sizeof last, "TOTAL,,,,,,,%llu.%02llu",
                static_cast<unsigned long long>(total / 100),
                static_cast<unsigned long long>(total % 100));
  out += last;
  return out;
}

}  // namespace bench
