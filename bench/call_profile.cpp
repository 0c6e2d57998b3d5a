// call_profile: one pattern searched again and again through the
// component's public calls, for a profiler to look at the fixed cost of a
// call (warm: one compiled object searched N times; stream: the same
// through SearchStream over a TMemoryStream holding the same bytes) or of
// a compile and its first search (compile: N fresh objects; cold: the
// same, each after 32 MiB were written to push the library's code and data
// out of the caches).  With RX_PERF_CONTROL naming perf record's control fifo
// (--control=fifo:PATH -D -1), only the timed calls of a cold run are
// sampled.  Runs ROUNDS rounds of N calls
// and prints the lowest and the median mean time a call of a round.
//
//   call_profile warm|stream|compile|cold PATTERN prose|log SEED [N] [ROUNDS] [--ignore-case]
//       e.g. perf record -g call_profile warm '1[0-9][0-9][0-9]' prose 29
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "RegularExpression/RegularExpression.h"
#include "texts.h"

int main(int argc, char** argv) {
  if (argc < 5) {
    std::cerr << "usage: call_profile warm|stream|compile|cold PATTERN prose|log SEED [N] [ROUNDS] "
                 "[--ignore-case]\n";
    return 2;
  }
  const std::string mode = argv[1];
  const std::string kind = argv[3];
  const auto seed = static_cast<unsigned>(std::stoul(argv[4]));
  const long n =
      argc > 5 ? std::stol(argv[5]) : (mode == "warm" || mode == "stream" ? 20000000 : 20000);
  const int rounds = argc > 6 ? std::max(1, std::stoi(argv[6])) : 1;
  const bool case_sensitive = !(argc > 7 && std::string(argv[7]) == "--ignore-case");
  const std::size_t size = std::size_t{64} << 20;
  const classlib::AnsiString text(kind == "log" ? bench::Log(size, seed)
                                                : bench::Prose(size, seed));
  const classlib::AnsiString pattern(argv[2]);
  std::int64_t answer = 0;
  std::vector<double> means;
  std::vector<char> evict(std::size_t{32} << 20);
  std::ofstream control;
  std::ifstream ack;
  if (const char* path = std::getenv("RX_PERF_CONTROL")) control.open(path);
  if (const char* path = std::getenv("RX_PERF_ACK"); path != nullptr && control.is_open())
    ack.open(path);
  const auto sampling = [&control, &ack](const char* command) {
    if (!control.is_open() || !ack.is_open()) return;
    control << command << std::endl;
    std::string line;
    std::getline(ack, line);  // perf has switched
  };
  rx::TRegularExpression warm(nullptr);
  warm.SetRegularExpression(pattern);
  warm.SetCaseSensitive(case_sensitive);
  warm.BuildTokenList();
  classlib::TMemoryStream stream;
  if (mode == "stream") stream.Write(text.View().data(), text.Length());
  for (int r = 0; r < rounds; ++r) {
    if (mode == "stream") {
      const auto t = std::chrono::steady_clock::now();
      for (long i = 0; i < n; ++i) answer = warm.SearchStream(stream);
      const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
      means.push_back(s / static_cast<double>(n) * 1e9);
    } else if (mode == "warm") {
      const auto t = std::chrono::steady_clock::now();
      for (long i = 0; i < n; ++i) answer = warm.SearchString(text);
      const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
      means.push_back(s / static_cast<double>(n) * 1e9);
    } else {
      // Each compile and first search timed alone, after the caches were
      // filled with other bytes (as the benchmark's other engines do).
      double s = 0;
      for (long i = 0; i < n; ++i) {
        if (mode == "cold")
          for (std::size_t k = 0; k < evict.size(); k += 64) evict[k] = static_cast<char>(k + i);
        sampling("enable");
        const auto c = std::chrono::steady_clock::now();
        {
          rx::TRegularExpression re(nullptr);
          re.SetRegularExpression(pattern);
          re.SetCaseSensitive(case_sensitive);
          re.BuildTokenList();
          answer = re.SearchString(text);
          s += std::chrono::duration<double>(std::chrono::steady_clock::now() - c).count();
        }
        sampling("disable");
      }
      means.push_back(s / static_cast<double>(n) * 1e9);
    }
  }
  std::sort(means.begin(), means.end());
  std::cout << "answer " << answer << ", ns a call: lowest " << means.front() << ", median "
            << means[means.size() / 2] << "\n";
  return 0;
}
