// Character sources: 1-based read access to the text being searched.
//
// The step-by-step matcher reads a text only through a TSource: how many
// characters there are (GetLength) and which character stands at a position
// (GetCharacter, 1 … GetLength).  TStringSource serves a string it holds its
// own reference to; TStreamSource serves a stream it borrows, always whole
// from its first byte, seeking anew for every character and asking the
// stream's size at every call.  Applications may derive their own sources.
//
// How a search reads a source is decided by what the source can do, never
// by its class: AsString and AsStream tell whether it holds a string or
// reads a stream.  TStringSource and TStreamSource answer them and keep
// their character access final, so that a class derived from them reads
// exactly as they do and keeps the fast road; a source that reads in its
// own way derives from TSource and is read through GetCharacter and
// GetLength.
#pragma once

#include <cstdint>

#include "classlib/AnsiString.h"
#include "classlib/Object.h"
#include "classlib/Streams.h"

namespace rx {

class TSource : public classlib::TObject {
 public:
  /// The character at 1-based `index`, 1 … GetLength().
  virtual unsigned char GetCharacter(std::int64_t index) = 0;
  /// The number of characters.
  virtual std::int64_t GetLength() = 0;
  /// The string whose bytes are this source's characters, when it holds
  /// one; null (the default) otherwise.
  virtual const classlib::AnsiString* AsString() const { return nullptr; }
  /// The stream whose bytes, from its first, are this source's characters,
  /// when it reads one; null (the default) otherwise.
  virtual classlib::TStream* AsStream() const { return nullptr; }
};

/// A source over a string.  It keeps its own reference to the text, so a
/// new value in the caller's variable does not change what it yields.
class TStringSource : public TSource {
 public:
  /// A source over `text`.
  explicit TStringSource(const classlib::AnsiString& text) : string_(text) {}
  /// The byte at `index`; ERangeError outside 1 … GetLength().
  unsigned char GetCharacter(std::int64_t index) final { return string_.At(index); }
  /// The length of the string in bytes.
  std::int64_t GetLength() final { return string_.Length(); }
  /// The text served.
  const classlib::AnsiString& String() const { return string_; }
  /// The text served.
  const classlib::AnsiString* AsString() const final { return &string_; }

 private:
  classlib::AnsiString string_;
};

/// A source over a stream it does not own.  GetCharacter(i) sets the
/// stream's position to i − 1 and reads one byte (EReadError past the end);
/// GetLength asks the stream's size.  The position is never restored.
class TStreamSource : public TSource {
 public:
  /// A source over `stream`; the stream's position is not touched.
  explicit TStreamSource(classlib::TStream& stream) : stream_(stream) {}
  unsigned char GetCharacter(std::int64_t index) final;
  std::int64_t GetLength() final { return stream_.GetSize(); }
  /// The stream served.
  classlib::TStream& Stream() const { return stream_; }
  /// The stream served.
  classlib::TStream* AsStream() const final { return &stream_; }

 private:
  classlib::TStream& stream_;
};

}  // namespace rx
