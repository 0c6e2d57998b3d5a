// Finders: the skip loops that jump over bytes where nothing can happen.
//
// ByteFinder finds the first byte of a fixed set in a range, choosing the
// cheapest method for the set when it is made:
//   one byte            memchr
//   two or three bytes  vector compares, two vectors a round (AVX2, else SSE2)
//   all but one to three bytes
//                       the same compares, inverted ("first byte that is
//                       not a, b or c": the run of a self-looping state)
//   one range of bytes  a subtraction and an unsigned minimum a vector
//                       («[A-Z]»)
//   any other set       two nibble lookups per 32 bytes (pshufb, AVX2), or a
//                       table loop where AVX2 is missing
// Every method reads only inside [p, end).  The vector loops are written
// once (ByteFinder.inc) and compiled for each level.
//
// StartFinder skips start positions that cannot match.  A plan whose items
// begin with classes C0 … Ck−1 (fixed offsets) needs byte p + j in Cj for a
// match at p; the finder picks the j whose set is rarest in typical data
// (an estimate by byte frequency) and searches for it, so the rare byte of
// «Sherlock» or «zqj» is found by memchr at memory speed.  When the items
// begin with a star, the set is every byte that can be the first one
// consumed, at offset 0.  A finder whose set holds every byte is useless
// and says so.
//
// The inner item.  A class item k after a star («[0-9]» in
// «[A-Z][a-z]+[0-9]+») is not at a fixed offset, but every match still
// consumes one of its bytes at some q ≥ start + m (m: the class items
// before k), and every byte between the start and q belongs to S, the union
// of the sets before k; the class items right after k must match at q + 1,
// q + 2, … too, and those right before it (back to the star) at q − 1,
// q − 2, …: «[a-z]+ingq» is searched by its «q», each found one kept only
// after «ing».  So once the first byte of Ck at or after p + m that is so
// followed is found at E (or none before the end of the piece, E = end), no
// start below the last non-S byte before E can match: the finder jumps past
// it.  When Ck is much rarer than the leading set (digits against capitals
// in prose) this skips most of the text at memory speed.  The cursor
// remembers E and how far back from it the bytes were read, so a scan that
// comes back to the finder again and again reads every byte at most once
// each way.
// When Ck has class items next to it, the run of them (up to kFollowers
// each way) is searched as one literal by a PairFinder, widened to three
// or four offsets when its pair is common: «[a-z]+tion» is found by «t»,
// «n», «i» and «o» tested together in the vector loop, not by a memchr for
// «n» that stops every twenty bytes of prose.  The last starts of a piece,
// whose followers are not all there yet, are judged byte by byte as before.
// The inner item is taken when what it lets through is at most half the
// leading set's share: its byte's share, or for a run of them the rate
// the widened pair is expected to let through (PairFinder::ExpectedRate),
// so «[A-Z][a-z]+tion» goes by «tion», rarer than any capital though each
// of its letters is commoner.
// Where Ck turns out common (digits everywhere), the extra searches cost
// more than they save: the first calls in a piece measure what the inner
// item saves over the leading byte alone, and when that is little the
// finder goes on with the leading byte only.
//
// The prefix literal.  When the program has required literals at a fixed
// offset from the match start (Literals.h: the class items before the
// first star, pieces of small sets), the finder searches the best of them
// with a PairFinder instead of one byte, and checks the whole literal (up
// to kPrefixMax bytes) before returning: only starts whose literal is
// there reach the automaton, so a false candidate costs a few vector
// operations, not a trip through the scanner's slow path.  A leading run
// of classes that holds two small sets or more beside larger ones is
// taken whole as that literal, its large sets too: the pair may then come
// from two pieces or take a large set's offset, and the large sets are
// checked with the rest.  «took=[0-9][0-9]\.» on a log with «took=» on
// every line is searched by its «=» and «.»; «0x[0-9A-F]…» on a trace
// with «0x» everywhere passes the automaton only the starts whose digits
// fit.  The literal and
// its pair are first chosen by the built-in byte frequencies; once a
// search has skipped kSampleSpan bytes the choice is made again from a
// sample of the bytes just read (ByteFrequency::Sample), and the rest of
// that search uses it: «Exception» on a log is then found by its «x», not
// its «E».  Unless a set is rare enough to be searched alone, the offsets
// are those that let through the fewest starts of the sample itself
// (SampledPair.h), with extra ones where a pair lets through too many: on
// a log every pair of bytes of «2024-03-05T00:3» is on every line, but
// the «T» and the «3» four bytes on are on none.  From then on the false
// candidates are counted (PairFinder::FindCounting, at no cost in the
// vector loop), and when kDenseWatch of them came closer together than
// kDenseSpan bytes on average the choice is made again from the bytes
// where they came: the minute digits of a log change as it goes on, and
// a pair that was rare in its first minutes is on every line of a later
// one.  A run of such judgements counts twice as many each time, so a
// literal no choice makes rare pays for a few choices only; and when the
// second of them in a row still finds a candidate every kEverySpan bytes
// or fewer, the literal is searched by all its positions at once
// (ClassRun) for the rest of the search, which costs the same on every
// byte but lets nothing false through: «0x[0-9A-F]{8}» on a trace whose
// hex is in lower case, each digit position a digit most of the time.  The choice
// and the counts live in the search's cursor, never in the plan.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "RegularExpression/engine/ClassRun.h"
#include "RegularExpression/engine/PairFinder.h"
#include "RegularExpression/engine/Program.h"
#include "RegularExpression/engine/VectorIsa.h"

namespace rx::engine {

/// Finds the first member of a byte set in a range.
class ByteFinder {
 public:
  /// A finder for the members of `set`, with the vector loops of `isa` at
  /// most (the tests run every level on one machine).
  explicit ByteFinder(const TSetOfChar& set = TSetOfChar(), VectorIsa isa = VectorIsa::kBest);
  /// The first position in [p, end) whose byte is a member, or `end`.
  const std::uint8_t* Find(const std::uint8_t* p, const std::uint8_t* end) const;
  /// Number of members.
  int Count() const { return count_; }

 private:
  enum class Mode : std::uint8_t {
    kNone,
    kAll,
    kOne,
    kBitPair,  // two bytes differing in one bit: an or and one compare
    kEq,
    kNotEq,
    kRange,
    kTable
  };
  Mode mode_ = Mode::kNone;
  int count_ = 0;
  VectorIsa isa_ = VectorIsa::kScalar;  // decided once, when made
  int small_count_ = 0;                 // bytes compared in kEq and kNotEq
  std::uint8_t small_[3] = {0, 0, 0};
  alignas(16) std::uint8_t low_[16] = {};  // nibble tables of the set (kTable)
  alignas(16) std::uint8_t high_[16] = {};
  TSetOfChar set_;
};

/// Where the next match can start, judged by one item's byte, and by a
/// rarer byte further in.
class StartFinder {
 public:
  /// What the inner search of Next learnt within one piece of text, kept
  /// between its calls so that no byte is searched twice.  A fresh cursor
  /// for every piece.
  struct Cursor {
    /// A cursor before any piece.  Its members are set one by one rather
    /// than by default member initializers: a cursor is made for every
    /// search, and the compiler clears an object initialized whole with a
    /// block store whose start-up costs more than the stores themselves.
    Cursor() {
      NewPiece(nullptr);
      chosen_offset = 0;
      skipped = 0;
      decided = false;
      misses_left = 0;
      watch = 0;
    }
    const std::uint8_t* from;     ///< the inner search began here …
    const std::uint8_t* hit;      ///< … and found this (or the piece's end)
    const std::uint8_t* low;      ///< [low, hit) has been read backwards …
    const std::uint8_t* barrier;  ///< … and this is its last byte outside `before`
    std::uint32_t sampled;        ///< calls measured so far …
    std::uint64_t gained;         ///< … and the bytes the inner item saved in them
    bool off;                     ///< the inner item did not pay: leading byte only
    /// The prefix literal as chosen for this search from the bytes seen
    /// (kept across pieces: NewPiece leaves it).  Held by pointer, so that
    /// making a cursor costs a few stores.
    std::unique_ptr<const PairFinder> chosen;
    /// The same literal searched by all its positions at once (ClassRun),
    /// once its false candidates came far too close together for any
    /// choice of offsets: set once, kept for the rest of the search.
    std::unique_ptr<const ClassRun> every;
    std::size_t chosen_offset;  ///< its offset from the match start
    std::uint64_t skipped;      ///< bytes skipped before the choice
    bool decided;               ///< the choice from the bytes seen is made
    const std::uint8_t* piece;  ///< the first byte of the current piece
    /// After the choice: false candidates still to count before their
    /// rate is judged (0: not watched) …
    std::uint32_t misses_left;
    std::uint32_t watch;             ///< … out of this many …
    const std::uint8_t* watch_from;  ///< … counted from here (or the piece's start)
    /// Forgets what belongs to the last piece; `begin` is the new one's
    /// first byte.
    void NewPiece(const std::uint8_t* begin) {
      from = hit = low = barrier = nullptr;
      sampled = 0;
      gained = 0;
      off = false;
      piece = begin;
      watch_from = begin;
    }
  };

  /// Prefix literals longer than this are searched by their first bytes.
  static constexpr std::size_t kPrefixMax = 64;
  /// Bytes a search skips with the built-in choice before choosing again
  /// from what it read.
  static constexpr std::uint64_t kSampleSpan = 64 << 10;

  /// False candidates of the prefix literal counted before their rate is
  /// judged, by default.
  static constexpr std::uint32_t kDenseWatch = 64;
  /// Bytes a false candidate may come in on average, at most, for the
  /// literal to be chosen again: about what a candidate costs (a branch
  /// that goes the other way and the literal's check) in reading time.
  static constexpr std::uint64_t kDenseSpan = 1024;
  /// Bytes a false candidate comes in on average, at most, in a judgement
  /// that follows one that found them too many already, for the literal
  /// to be searched by all its positions at once from then on (ClassRun,
  /// where it suits): its fixed cost of about a third of a cycle a byte is
  /// then below what the candidates cost.
  static constexpr std::uint64_t kEverySpan = 128;
  /// Bytes a sample must have for the offsets to be chosen by it
  /// (SampledPair.h): a search whose pieces are shorter keeps the pair by
  /// byte shares.
  static constexpr std::uint64_t kLeastSample = 1024;
  /// The thresholds of the prefix literal's choices (SearchPlan::Tuning).
  struct Knobs {
    std::uint64_t sample_span = kSampleSpan;  ///< bytes skipped before the choice from them
    std::uint32_t dense_watch = kDenseWatch;  ///< false candidates a judgement counts (≥ 1)
  };
  /// A finder for `prog` (not start-anchored, a chain), with `knobs`.
  StartFinder(const Program& prog, const Knobs& knobs);
  /// The same with the default knobs.
  explicit StartFinder(const Program& prog) : StartFinder(prog, Knobs()) {}
  StartFinder() = default;
  /// False when every byte passes: the finder would skip nothing.
  bool Useful() const { return useful_ || inner_useful_; }
  /// True when the finder judges starts by an inner item (see the top of
  /// this file) as well as by the leading byte.
  bool InnerItem() const { return inner_useful_; }
  /// How far past a start the leading byte lies: Next may return a
  /// position less than this before the end of a piece only because the
  /// bytes that would judge it are not there yet.
  std::size_t Lookahead() const { return offset_; }
  /// The lowest position q in [p, end) that can still start a match as far
  /// as the leading item's byte tells: byte q + offset is a member, or
  /// q + offset is at or past `end` (the bytes there are not known yet).
  const std::uint8_t* Next(const std::uint8_t* p, const std::uint8_t* end) const;
  /// The same, judged by the inner item or the prefix literal too (see
  /// the top of this file); `cursor` belongs to the piece [·, end) and to
  /// calls with increasing `p`.
  const std::uint8_t* Next(Cursor& cursor, const std::uint8_t* p, const std::uint8_t* end) const;
  /// The 1-based start of the first position Next finds in [text, end)
  /// with at least `m` bytes left, or 0: for a finder that judges whole
  /// matches of an `m`-item program (Whole(), or a single class), the
  /// first match.  A search of its own, as with a fresh cursor; the
  /// prefix literal's first span (Knobs::sample_span) is searched with
  /// none, by the built-in choice that a cursor would use there too, so
  /// that an early match costs no bookkeeping of the choice from the text.
  std::int64_t First(const std::uint8_t* text, const std::uint8_t* end, std::size_t m) const;
  /// This finder, for a program that goes on past the items it was made
  /// for with «.*» and more (H «.*» T, made for an H of classes only): the
  /// finder of the whole program is H's (its leading classes and literals
  /// all lie in H), but a start it returns is no longer a match.
  StartFinder GoingOn() const {
    StartFinder f = *this;
    f.whole_ = false;
    return f;
  }
  /// True when the finder searches a prefix literal.
  bool Literal() const { return prefix_ != nullptr; }
  /// True when Next with a cursor also looks for the inner item (no prefix
  /// literal): a call costs that search, worth it over a stretch of text.
  bool SearchesInner() const { return prefix_ == nullptr && inner_useful_; }
  /// True when that literal is the whole program (classes only, each of at
  /// most three bytes, at most kPrefixMax): a position Next returns with
  /// the literal inside the piece is a match.
  bool Whole() const { return whole_; }

 private:
  bool useful_ = false;
  std::size_t offset_ = 0;
  ByteFinder finder_;

  // The prefix literal (when there is one worth it): its finder by the
  // built-in frequencies, and every fixed-offset literal's sets with their
  // offsets, from which a search chooses again.
  struct Fixed {
    std::vector<TSetOfChar> sets;
    std::size_t offset = 0;
  };
  // Held apart, as the inner item below: a plan holds three finders, and
  // a finder of 500 bytes is written whole, cold, when the plan is made.
  std::shared_ptr<const PairFinder> prefix_;  // never changed once made
  std::size_t prefix_offset_ = 0;
  bool whole_ = false;
  std::vector<Fixed> fixed_;
  const std::uint8_t* FindPrefix(const PairFinder& f, std::size_t offset, const std::uint8_t* p,
                                 const std::uint8_t* end) const;
  const std::uint8_t* NextLiteral(Cursor& cursor, const std::uint8_t* p,
                                  const std::uint8_t* end) const;
  // NextLiteral once the choice from the bytes seen is made.
  const std::uint8_t* NextCounted(Cursor& cursor, const std::uint8_t* p,
                                  const std::uint8_t* end) const;
  // Chooses the prefix literal and its offsets from the bytes of
  // [from, to); `dense`: the current choice was found to let through too
  // many false candidates there.
  void Choose(Cursor& cursor, const std::uint8_t* from, const std::uint8_t* to, bool dense) const;
  // Judges the rate of false candidates counted up to `q` (one of them).
  void Judge(Cursor& cursor, const std::uint8_t* q) const;
  Knobs knobs_;
  // The first inner byte in [from, end) whose followers match after it.
  const std::uint8_t* InnerHit(const std::uint8_t* from, const std::uint8_t* end) const;

  static constexpr std::size_t kFollowers = 4;
  // The inner item: a class after a star, whose byte every match holds at
  // least `inner_offset_` bytes after its start, with only bytes of
  // `before_` in between.
  struct Inner {
    std::size_t inner_offset_ = 0;
    ByteFinder inner_;
    TSetOfChar before_;
    // The class items right after the inner one (up to kFollowers), and
    // right before it back to the star, nearest first (as many).
    std::size_t follower_count_ = 0;
    TSetOfChar followers_[kFollowers];
    std::size_t preceder_count_ = 0;
    TSetOfChar preceders_[kFollowers];
    // The preceders, the inner item and the followers as one literal, in
    // text order (when there are any preceders or followers), searched by
    // a PairFinder made on the first inner search, not with the plan: a
    // first search that checks its starts one by one (Verifier.h) never
    // asks the inner item, and the finder's set-up is a good part of the
    // code a compile runs.
    std::vector<TSetOfChar> run_;
    // The literal's finder, or null when there is no run.
    const PairFinder* Literal() const {
      const PairFinder* const made = ready_.load(std::memory_order_acquire);
      return made != nullptr || run_.empty() ? made : MakeLiteral();
    }

   private:
    const PairFinder* MakeLiteral() const;
    mutable std::once_flag once_;
    mutable std::optional<PairFinder> literal_;
    mutable std::atomic<const PairFinder*> ready_{nullptr};
  };
  bool inner_useful_ = false;
  std::shared_ptr<const Inner> in_;  // set when inner_useful_; never changed once made
  const std::uint8_t* InnerHitByByte(const std::uint8_t* from, const std::uint8_t* end) const;
};

}  // namespace rx::engine
