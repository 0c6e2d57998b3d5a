// The peers of the benchmark: other regular-expression libraries behind one
// small interface, each compiled in only when its package was found.
//
// Every peer answers the question the component answers: the 1-based start
// of the leftmost match in a byte string, or 0.  Bytes are bytes (no UTF-8),
// "." matches every byte, and the anchors are those of the whole text.  A
// peer that cannot answer (a backtracking limit, a pattern it rejects)
// reports that instead of an answer.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

/// A pattern in the syntax of the Perl-like peers, and in ECMAScript for
/// std::regex (whose "." never matches a line break).
struct PeerPattern {
  std::string perl;
  std::string ecmascript;
  bool case_sensitive = true;
};

class Peer {
 public:
  virtual ~Peer() = default;
  /// The library's name.
  virtual std::string Name() const = 0;
  /// The leftmost start in `text`, or 0; nothing when the peer gave up.
  virtual std::optional<std::int64_t> Search(std::string_view text) = 0;
};

/// One peer library of this build: its name, and a function that compiles
/// a pattern for it (throwing std::exception when the library rejects the
/// pattern).
struct PeerLibrary {
  std::string name;
  std::unique_ptr<Peer> (*compile)(const PeerPattern& pattern);
};

/// The peer libraries compiled into this build, std::regex last.
std::vector<PeerLibrary> PeerLibraries();

}  // namespace bench
