// The class-library stand-in: lists, strings, streams, case conversion,
// events, components and the exceptions they raise.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "classlib/AnsiString.h"
#include "classlib/CodePage.h"
#include "classlib/Component.h"
#include "classlib/Events.h"
#include "classlib/Exceptions.h"
#include "classlib/List.h"
#include "classlib/Streams.h"

namespace classlib {
namespace {

// --- TList -------------------------------------------------------------------

struct Counted {
  // Keeps the caller's counter equal to the number of living objects, which shows when a list
  // destroys an element. The counter has to outlive them all, so tests declare it before the list.
  explicit Counted(int* live) : live_(live) { ++*live_; }
  ~Counted() { --*live_; }
  int* live_;
};

TEST(TList, IndexErrorsChangeNothing) {
  int live = 0;
  TList<Counted> list;
  for (int i = 0; i < 3; ++i) list.Add(std::make_unique<Counted>(&live));
  // The address is kept to show, after the first element is deleted, that the element itself
  // stayed in place and only its index changed from 1 to 0.
  Counted* middle = &list.Get(1);
  // With three elements the valid indexes are 0 to 2, so this tries one below, the first one past
  // the end and one far beyond it.
  for (std::int64_t bad : {-1, 3, 100}) {
    EXPECT_THROW(list.Get(bad), EListError);
    EXPECT_THROW(list.Delete(bad), EListError);
  }
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(live, 3);
  list.Delete(0);
  EXPECT_EQ(&list.Get(0), middle);
  EXPECT_EQ(live, 2);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(live, 0);
}

TEST(TList, IndexErrorMessageNamesTheIndex) {
  TList<int> list;
  try {
    list.Get(7);
    // Without this, a Get that returned normally would let the test pass without checking
    // anything.
    FAIL();
  } catch (const EListError& e) {
    EXPECT_EQ(e.Message(), "List index out of bounds (7)");
  }
}

TEST(TList, CapacityReservesRoom) {
  TList<int> list;
  list.SetCapacity(40);
  // The list may reserve more than was asked for, so only the lower bound is checked.
  EXPECT_GE(list.Capacity(), 40);
  EXPECT_EQ(list.Count(), 0);
}

// --- Format and exceptions -------------------------------------------------------

TEST(Format, ReplacesPlaceholdersInOrder) {
  EXPECT_EQ(Format("MetaCharacter '%s' is already in use", {"*"}),
            "MetaCharacter '*' is already in use");
  // A doubled percent sign stands for one and uses up no argument, so the text still goes to the
  // %s.
  EXPECT_EQ(Format("%d%% of %s", {50, "text"}), "50% of text");
  // A placeholder without an argument becomes empty text and raises no error.
  EXPECT_EQ(Format("%s and %s", {"one"}), "one and ");
}

// --- AnsiString -------------------------------------------------------------------

TEST(AnsiString, CopiesShareAndKeepTheirText) {
  AnsiString s = "abc";
  AnsiString t = s;
  EXPECT_TRUE(t.SharesBufferWith(s));
  // Both strings share one buffer at this point, so the assignment must give s another one;
  // writing into the shared buffer would change t as well.
  s = "xyz";
  EXPECT_EQ(t.View(), "abc");
  EXPECT_EQ(t[1], 'a');
  EXPECT_EQ(t[3], 'c');
  // Positions count from 1 to Length, so for three characters 0 and 4 are the nearest invalid
  // ones.
  EXPECT_THROW(t.At(0), ERangeError);
  EXPECT_THROW(t.At(4), ERangeError);
}

TEST(AnsiString, HoldsEveryByte) {
  std::string all;
  // Byte 0 comes first, so code that stopped at a terminator would give length 0 instead of 256.
  for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
  AnsiString s(all);
  ASSERT_EQ(s.Length(), 256);
  // The index must return the byte unsigned: as a signed char, the last one would compare as -1
  // and not as 255.
  for (int c = 0; c < 256; ++c) EXPECT_EQ(s[c + 1], c);
  // SubString counts its start from 1 and substr from 0, so 2 here and 1 there name the same byte.
  EXPECT_EQ(s.SubString(2, 3).View(), all.substr(1, 3));
  EXPECT_EQ(AnsiString("").Length(), 0);
  EXPECT_EQ(AnsiString(), AnsiString(""));
}

// --- Code pages ---------------------------------------------------------------------

class CodePageTest : public ::testing::Test {
 protected:
  // The code page is process-wide, so each test of this fixture puts the default back. The first
  // test relies on finding it in place.
  void TearDown() override { SetCodePage(TCodePage::cp1252); }
};

TEST_F(CodePageTest, DefaultIsWindows1252WithAccentsAndCarons) {
  EXPECT_EQ(GetCodePage(), TCodePage::cp1252);
  EXPECT_EQ(AnsiUpperCase("abc\xE9\x9A\xFF").View(), "ABC\xC9\x8A\x9F");
  EXPECT_EQ(AnsiLowerCase("ABC\xC9\x8A\x9F").View(), "abc\xE9\x9A\xFF");
  // ß, ×, ÷ and µ have no other case form here.
  EXPECT_EQ(AnsiUpperCase("\xDF\xF7\xB5").View(), "\xDF\xF7\xB5");
  EXPECT_EQ(AnsiLowerCase("\xD7").View(), "\xD7");
}

TEST_F(CodePageTest, Latin1LacksTheLettersOf0x80To0x9F) {
  SetCodePage(TCodePage::cp8859_1);
  // ÿ stays as it is because its capital, byte 0x9F in Windows-1252, has no place in Latin-1.
  EXPECT_EQ(AnsiUpperCase("\xE9\x9A\xFF").View(), "\xC9\x9A\xFF");
}

TEST_F(CodePageTest, AsciiFoldsOnlyAToZ) {
  SetCodePage(TCodePage::cpAscii);
  EXPECT_EQ(AnsiUpperCase("az\xE9\x9A").View(), "AZ\xE9\x9A");
  EXPECT_EQ(AnsiLowerCase("AZ\xC9\x8A").View(), "az\xC9\x8A");
}

TEST_F(CodePageTest, NamesRoundTrip) {
  for (TCodePage p : {TCodePage::cp1252, TCodePage::cp8859_1, TCodePage::cpAscii})
    EXPECT_EQ(CodePageFromName(CodePageName(p)), p);
  // An unknown name gives an empty result and does not throw.
  EXPECT_FALSE(CodePageFromName("utf-8"));
}

// --- Streams -------------------------------------------------------------------------

class FileStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's own name is part of the path, so tests of this fixture do not write to each
    // other's file.
    path_ = (std::filesystem::temp_directory_path() /
             ("classlib_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
              ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                .string();
  }
  // Removing a file that is already gone is no error, so tests may delete it themselves or never
  // create it.
  void TearDown() override { std::filesystem::remove(path_); }
  std::string path_;
};

TEST_F(FileStreamTest, WriteSeekReadAndSize) {
  {
    // The inner block closes the writing stream before the file is opened again for reading.
    TFileStream out(path_, fmCreate);
    out.WriteBuffer("hello world", 11);
    EXPECT_EQ(out.GetSize(), 11);
  }
  TFileStream in(path_, fmOpenRead);
  EXPECT_EQ(in.GetSize(), 11);
  in.SetPosition(6);
  char buf[5];
  in.ReadBuffer(buf, 5);
  EXPECT_EQ(std::string(buf, 5), "world");
  EXPECT_EQ(in.GetPosition(), 11);
  // The position is 11, the end of the file. ReadBuffer demands every byte asked for and throws,
  // where Read would report a short count; Write and WriteBuffer differ in the same way below.
  EXPECT_THROW(in.ReadBuffer(buf, 1), EReadError);
  EXPECT_EQ(in.Write("x", 1), 0);  // opened for reading only
  EXPECT_THROW(in.WriteBuffer("x", 1), EWriteError);
}

TEST_F(FileStreamTest, PositionsBeyondFourGigabytes) {
  // The shift needs a 64-bit operand, since shifting a 32-bit int by 32 is undefined. An offset
  // cut to 32 bits would become 17, and the size check would then see 18 bytes.
  const std::int64_t far = (std::int64_t{1} << 32) + 17;
  {
    TFileStream out(path_, fmCreate);
    out.SetPosition(far);
    out.WriteBuffer("z", 1);  // a sparse file
  }
  TFileStream in(path_, fmOpenRead);
  EXPECT_EQ(in.GetSize(), far + 1);
  in.SetPosition(far);
  unsigned char c = 0;
  in.ReadBuffer(&c, 1);
  EXPECT_EQ(c, 'z');
  EXPECT_EQ(in.GetPosition(), far + 1);
}

TEST_F(FileStreamTest, SizeIsTheOpenFilesWhateverHappensToItsName) {
  {
    TFileStream out(path_, fmCreate);
    out.WriteBuffer("0123456789", 10);
  }
  TFileStream in(path_, fmOpenRead);
  // On POSIX systems a file lives on while it is open, even without a name. The size must
  // therefore come from the open file: a lookup by path would fail here, and after the next block
  // it would find the 2 bytes of the new file.
  std::filesystem::remove(path_);
  EXPECT_EQ(in.GetSize(), 10);
  {
    TFileStream other(path_, fmCreate);  // another file under the same name
    other.WriteBuffer("xy", 2);
  }
  EXPECT_EQ(in.GetSize(), 10);
  in.SetPosition(9);
  char last = 0;
  in.ReadBuffer(&last, 1);
  EXPECT_EQ(last, '9');
}

TEST_F(FileStreamTest, OpenErrorsNameTheFile) {
  try {
    TFileStream missing(path_ + ".missing", fmOpenRead);
    FAIL();
  } catch (const EFOpenError& e) {
    EXPECT_NE(e.Message().find(path_ + ".missing"), std::string::npos);
  }
  // POSIX lets a directory be opened for reading and reports the error only at the first read, so
  // the stream has to refuse it when opening.
  EXPECT_THROW(TFileStream(std::filesystem::temp_directory_path().string(), fmOpenRead),
               EFOpenError);
}

TEST(MemoryStream, GrowsOnWriteAndReadsShortAtTheEnd) {
  TMemoryStream m;
  // Moving past the end is allowed and the next write fills the gap with zeros: 3 bytes of gap and
  // 2 written make a size of 5.
  m.SetPosition(3);
  m.WriteBuffer("ab", 2);
  EXPECT_EQ(m.GetSize(), 5);
  EXPECT_EQ(m.Memory()[0], 0);
  m.SetPosition(4);
  char buf[4];
  EXPECT_EQ(m.Read(buf, 4), 1);
  EXPECT_EQ(m.Read(buf, 4), 0);
  EXPECT_THROW(m.SetPosition(-1), EStreamError);
  // The reads left the position at 5. Shrinking to 2 bytes must pull it back to the new end, or it
  // would point outside the data.
  m.SetSize(2);
  EXPECT_EQ(m.GetPosition(), 2);
}

// A subclass that reports another size than it holds (as a stream over a
// device may) must still be read and written inside the bytes held.
TEST(MemoryStream, ReadsAndWritesTheBytesHeldWhateverTheReportedSize) {
  class Claims : public TMemoryStream {
   public:
    std::int64_t claimed = 0;
    std::int64_t GetSize() override { return claimed; }
  } m;
  m.WriteBuffer("abcde", 5);
  // From position 3 only two of the five bytes remain. A Read that trusted the claimed size would
  // run past the buffer.
  m.claimed = 1 << 20;  // more than it holds
  m.SetPosition(3);
  char buf[16];
  EXPECT_EQ(m.Read(buf, sizeof buf), 2);
  m.claimed = 1;  // less than it holds: a write inside the bytes keeps them
  m.SetPosition(0);
  m.WriteBuffer("x", 1);
  EXPECT_EQ(m.Memory().size(), 5U);
  EXPECT_EQ(std::string(m.Memory().begin(), m.Memory().end()), "xbcde");
}

// A memory stream shows exactly the bytes Read would deliver, wherever its
// position stands; a stream of another kind shows none.
TEST(MemoryStream, ShowsItsBytesInPlace) {
  TStringStream s("abc");
  s.SetPosition(2);
  // The view starts at the first byte although the position is 2.
  auto view = s.MemoryView();
  ASSERT_TRUE(view.has_value());
  EXPECT_EQ(std::string(view->begin(), view->end()), "abc");
  s.Seek(0, TSeekOrigin::soEnd);
  s.WriteBuffer("de", 2);
  s.SetSize(4);
  // The view is fetched again because writing and resizing may move the bytes and leave the old
  // one dangling. Five bytes cut to four give abcd.
  view = s.MemoryView();
  ASSERT_TRUE(view.has_value());
  EXPECT_EQ(std::string(view->begin(), view->end()), "abcd");
  s.Clear();
  // A cleared memory stream has a view that is present but empty, unlike the file stream below,
  // which has none. Callers must tell the two apart.
  EXPECT_TRUE(s.MemoryView().has_value());
  EXPECT_TRUE(s.MemoryView()->empty());
  const std::string path = ::testing::TempDir() + "memory_view.bin";
  {
    TFileStream file(path, fmCreate);
    EXPECT_FALSE(file.MemoryView().has_value());
  }
  std::remove(path.c_str());
}

TEST(StringStream, HoldsTheText) {
  TStringStream s("abc");
  EXPECT_EQ(s.GetSize(), 3);
  EXPECT_EQ(s.GetPosition(), 0);
  EXPECT_EQ(s.DataString().View(), "abc");
  TMemoryStream copy;
  // A count of 0 asks CopyFrom for the whole source, not for nothing.
  copy.CopyFrom(s, 0);
  EXPECT_EQ(copy.GetSize(), 3);
}

// --- Events ----------------------------------------------------------------------------

struct Receiver {
  int calls = 0;
  // Returns the running total, so a result shows which receiver was called and what it had
  // received before.
  int Add(int x) { return calls += x; }
  int Other(int x) { return x; }
};
using IntEvent = TEvent<int(int)>;

TEST(TEvent, SameMemberFunctionWhateverTheObject) {
  Receiver a, b;
  IntEvent ea = IntEvent::Bind<&Receiver::Add>(a);
  IntEvent eb = IntEvent::Bind<&Receiver::Add>(b);
  IntEvent other = IntEvent::Bind<&Receiver::Other>(a);
  // SameMethod compares the member function and ignores the object it is bound to. An unbound
  // event equals only another unbound one.
  EXPECT_TRUE(ea.SameMethod(eb));
  EXPECT_FALSE(ea.SameMethod(other));
  EXPECT_FALSE(ea.SameMethod(IntEvent()));
  EXPECT_TRUE(IntEvent().SameMethod(IntEvent()));
  EXPECT_EQ(ea(2), 2);
  // The result is 5 because b has its own total; a call that reached a would have returned 7.
  EXPECT_EQ(eb(5), 5);
  EXPECT_EQ(a.calls, 2);
}

TEST(TEvent, CallablesAndMethodRoundTrip) {
  int seen = 0;
  IntEvent f = IntEvent::Function([&seen](int x) { return seen = x; });
  IntEvent copy = f;
  EXPECT_TRUE(f.SameMethod(copy));
  // Callables with the same signature are still different methods; only copies of one event count
  // as the same.
  EXPECT_FALSE(f.SameMethod(IntEvent::Function([](int x) { return x; })));
  IntEvent back = IntEvent::FromMethod(f.ToMethod());
  EXPECT_EQ(back(9), 9);
  EXPECT_EQ(seen, 9);
  // A TMethod does not show its signature in its type, so FromMethod has to check it at run time.
  // An int(int) method must not come back as a void() event.
  EXPECT_THROW(TEvent<void()>::FromMethod(f.ToMethod()), EConvertError);
  // An empty TMethod gives an unbound event and no error.
  EXPECT_FALSE(IntEvent::FromMethod(TMethod()));
}

// --- Components and persistence -------------------------------------------------------

struct Probe : TComponent {
  Probe(TComponent* owner, int* live) : TComponent(owner), live_(live) { ++*live_; }
  ~Probe() override { --*live_; }
  int* live_;
};

TEST(TComponent, OwnerDestroysWhatItOwns) {
  int live = 0;
  auto form = std::make_unique<TComponent>(nullptr);
  auto* a = new Probe(form.get(), &live);
  auto* b = new Probe(form.get(), &live);
  // The form lists only what it owns directly, so its count below is 2 while three probes are
  // alive.
  new Probe(b, &live);  // owned by b
  a->SetName("First");
  EXPECT_EQ(form->ComponentCount(), 2);
  EXPECT_EQ(form->Components(0), a);
  EXPECT_EQ(form->FindComponent("first"), a);
  EXPECT_EQ(a->Owner(), form.get());
  EXPECT_EQ(live, 3);
  // The destructor must take a off the form's list; otherwise the form would delete it a second
  // time when it is destroyed.
  delete a;  // destroyed first: leaves the owner's list
  EXPECT_EQ(form->ComponentCount(), 1);
  EXPECT_EQ(form->FindComponent("First"), nullptr);
  // Destroys b, which in turn destroys the probe it owns, so both remaining objects go.
  form.reset();
  EXPECT_EQ(live, 0);
}

TEST(TComponent, NamesAreIdentifiersUniqueAmongSiblings) {
  TComponent form(nullptr);
  auto* a = new TComponent(&form);
  auto* b = new TComponent(&form);
  a->SetName("Finder");
  // Names differ only if they differ without regard to case, in line with FindComponent, which
  // would otherwise find two matches.
  EXPECT_THROW(b->SetName("FINDER"), EComponentError);
  EXPECT_THROW(b->SetName("2bad"), EComponentError);
  // A rejected name must leave the old one in place, which here is still the empty one.
  EXPECT_EQ(b->Name(), "");
  b->SetName("Other_1");
  EXPECT_EQ(form.FindComponent("other_1"), b);
  // The form owns two components with indexes 0 and 1, so 2 is the first invalid index.
  EXPECT_THROW(form.Components(2), EListError);
}

TEST(TPersistent, AssignFromAnUnsupportedSourceIsAConversionError) {
  TComponent a(nullptr), b(nullptr);
  try {
    a.Assign(b);
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "Cannot assign a TComponent to a TComponent");
  }
}

}  // namespace
}  // namespace classlib
