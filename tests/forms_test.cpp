// Text forms: what is written, what survives a round trip, and how a form
// that cannot be applied is refused without touching the component.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "RegularExpression/TRegularExpression.h"
#include "classlib/Forms.h"

namespace {

using classlib::AnsiString;
using classlib::EFormError;
using classlib::TComponent;
using classlib::TObject;
using rx::TRegularExpression;

// A form class of the test's own: it publishes the handlers a stored form
// may name, as a designer-made form would.
class TTestForm : public TComponent {
 public:
  using TComponent::TComponent;

  // The added anchor changes what the pattern matches, so a search result shows whether this
  // handler ran.
  void FinderBuildTokenList(TObject* /*sender*/, AnsiString& pattern) { pattern = pattern + "$"; }
  bool FinderProgress(TObject* /*sender*/, rx::TRegExprStage /*stage*/, std::uint8_t /*percent*/) {
    // The count belongs to one form object, which lets a test tell which of two forms received the
    // call.
    ++progress_calls;
    return true;
  }
  // It is published like the others, so a lookup by name finds it, but its signature fits neither
  // event of the component.
  void NotAHandler() {}

  int progress_calls = 0;

  const classlib::TClassInfo& ClassInfo() const override { return kClassInfo; }
  static const classlib::TClassInfo kClassInfo;
};

// Each row pairs a name with the type of the signature and a function that binds the method to a
// given object. The casts are unchecked, so a row may only be applied to a TTestForm. The
// signature must be kept in step with the method by hand: it is what tells a fitting handler from
// one that does not fit.
const classlib::TMethodInfo kTestFormMethods[] = {
    {"FinderBuildTokenList", &typeid(void(TObject*, AnsiString&)),
     [](TObject& o) {
       return rx::TBuildTokenListEvent::Bind<&TTestForm::FinderBuildTokenList>(
                  static_cast<TTestForm&>(o))
           .ToMethod();
     }},
    {"FinderProgress", &typeid(bool(TObject*, rx::TRegExprStage, std::uint8_t)),
     [](TObject& o) {
       return rx::TRegExprProgressEvent::Bind<&TTestForm::FinderProgress>(
                  static_cast<TTestForm&>(o))
           .ToMethod();
     }},
    {"NotAHandler", &typeid(void()),
     [](TObject& o) {
       return classlib::TEvent<void()>::Bind<&TTestForm::NotAHandler>(static_cast<TTestForm&>(o))
           .ToMethod();
     }},
};

// The table above is attached here, which is what makes its names known to the form reader and
// writer. The last entry creates an instance for a given owner.
const classlib::TClassInfo TTestForm::kClassInfo{
    "TTestForm",
    &TComponent::kClassInfo,
    {},
    kTestFormMethods,
    [](TComponent* owner) -> TComponent* { return new TTestForm(owner); }};

class Forms : public ::testing::Test {
 protected:
  void SetUp() override {
    // Creating a component from text finds its class by the name in the header, so the class must
    // be registered first. This runs before each test, so the same class is registered repeatedly.
    classlib::RegisterClass(TRegularExpression::kClassInfo);
    // The writer puts the owner's name before the component's, hence the "Form1." in the expected
    // headers.
    form_.SetName("Form1");
  }

  // A component of the form, named `name`; the form owns it.
  TRegularExpression& Add(const char* name) {
    auto* re = new TRegularExpression(&form_);
    re->SetName(name);
    return *re;
  }

  // Reads `text` into a new component of the form and hands it back.
  TRegularExpression& Load(const std::string& text) {
    auto component = classlib::CreateComponentFromText(text, &form_, &form_);
    // The form passed as owner will delete the component, so the smart pointer must give it up;
    // otherwise it would be destroyed on return and the reference would dangle.
    auto* re = dynamic_cast<TRegularExpression*>(component.release());
    EXPECT_NE(re, nullptr);
    return *re;
  }

  // GoogleTest builds a new fixture for each test, so names and components of one test do not
  // collide with those of another.
  TTestForm form_{nullptr};
};

TEST_F(Forms, DefaultsWriteOnlyTheObjectHeader) {
  EXPECT_EQ(classlib::WriteComponentToText(Add("Finder")),
            "object Form1.Finder: TRegularExpression\nend\n");
  // Without an owner there is no prefix and no dot, and an empty name leaves just the space before
  // the colon.
  const TRegularExpression unowned(nullptr);
  EXPECT_EQ(classlib::WriteComponentToText(unowned), "object : TRegularExpression\nend\n");
}

TEST_F(Forms, ChangedPropertiesAreWrittenInDeclarationOrderAndSurviveARead) {
  TRegularExpression& re = Add("Finder");
  re.SetRegularExpression("it's [a-z]+");
  re.SetCaseSensitive(true);
  re.MetaCharacters().SetQuoteChar('#');
  // Tag is set last but expected first below, which shows that the order of the setter calls does
  // not matter.
  re.SetTag(-7);
  const std::string text = classlib::WriteComponentToText(re);
  EXPECT_EQ(text,
            "object Form1.Finder: TRegularExpression\n"
            "  Tag = -7\n"
            "  CaseSensitive = True\n"
            "  MetaCharacters.QuoteChar = '#'\n"
            "  RegularExpression = 'it''s [a-z]+'\n"
            "end\n");

  // Only the header's name is replaced: the text from the first colon on is kept. The form already
  // owns a "Finder", and a second component of that name would be refused.
  TRegularExpression& copy = Load("object Form1.Copy" + text.substr(text.find(':')));
  EXPECT_EQ(copy.Name(), "Copy");
  EXPECT_EQ(copy.Owner(), &form_);
  EXPECT_EQ(copy.RegularExpression().View(), "it's [a-z]+");
  EXPECT_TRUE(copy.CaseSensitive());
  EXPECT_EQ(copy.Tag(), -7);
  EXPECT_TRUE(copy.MetaCharacters().Equals(re.MetaCharacters()));
  // Equal values are not enough: the copy must have a MetaCharacters object of its own, not share
  // the one of the original.
  EXPECT_EQ(copy.MetaCharacters().Owner(), &copy);
  // In "so it's abc" the i is the fourth character, so the apostrophe came back as one character
  // and not two.
  EXPECT_EQ(copy.SearchString("so it's abc"), 4);
}

TEST_F(Forms, EveryByteOfAPatternSurvivesAndTheFormStaysPrintable) {
  // The bytes include NUL, quotes and line breaks. The pattern is only stored and read back here;
  // it is not searched with.
  std::string all;
  for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
  TRegularExpression& re = Add("Finder");
  re.SetRegularExpression(AnsiString(all));
  const std::string text = classlib::WriteComponentToText(re);
  // Bytes from 128 up fail this test whether char is signed or not: they are negative in one case
  // and above 126 in the other.
  for (const char c : text)
    ASSERT_TRUE(c == '\n' || (c >= 32 && c <= 126))
        << "byte " << int(static_cast<unsigned char>(c));

  TRegularExpression fresh(nullptr);
  classlib::ReadComponentFromText(text, fresh, nullptr);
  EXPECT_EQ(fresh.RegularExpression().View(), all);
}

TEST_F(Forms, StringQuotingTable) {
  struct Case {
    std::string bytes, text;
  };
  // A quote inside a string is doubled, so a single one becomes four. Bytes that are not printable
  // stand outside the quotes as # and their decimal code. The length 3 is given because a plain
  // literal would end at its NUL.
  const Case cases[] = {
      {"", "''"},         {"abc", "'abc'"},     {"'", "''''"}, {std::string("a\0b", 3), "'a'#0'b'"},
      {"\r\n", "#13#10"}, {"x\xff", "'x'#255"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(classlib::QuoteFormString(c.bytes), c.text);
    // The same table is used the other way round: the quoted text must read back as the original
    // bytes.
    TRegularExpression re(nullptr);
    classlib::ReadComponentFromText(
        "object : TRegularExpression\n  RegularExpression = " + c.text + "\nend\n", re, nullptr);
    EXPECT_EQ(re.RegularExpression().View(), c.bytes) << c.text;
  }
}

TEST_F(Forms, ExchangedRolesAreRefusedAtTheFirstRoleThatCollides) {
  // Exchanging AnyChar and QuoteChar in code takes three writes through a
  // free character; the stored form holds only the two final values.
  TRegularExpression& re = Add("Finder");
  // QuoteChar moves to '#' and frees the backslash, AnyChar takes the backslash and frees the dot,
  // and QuoteChar then takes the dot. No two roles hold the same character at any step.
  re.MetaCharacters().SetQuoteChar('#');
  re.MetaCharacters().SetAnyChar('\\');
  re.MetaCharacters().SetQuoteChar('.');
  const std::string text = classlib::WriteComponentToText(re);
  EXPECT_EQ(text,
            "object Form1.Finder: TRegularExpression\n"
            "  MetaCharacters.AnyChar = '\\'\n"
            "  MetaCharacters.QuoteChar = '.'\n"
            "end\n");

  TRegularExpression target(nullptr);
  target.SetRegularExpression("a.c");
  // Compiling now clears the pending rebuild, so the check after the refusal can show that the
  // failed read did not set it again.
  target.BuildTokenList();
  try {
    classlib::ReadComponentFromText(text, target, nullptr);
    FAIL() << "the exchanged roles were accepted";
  } catch (const EFormError& e) {
    // The AnyChar line comes first and asks for the backslash while the target's QuoteChar still
    // holds it.
    EXPECT_EQ(e.Line(), 2);
    EXPECT_STREQ(e.what(),
                 "line 2: cannot set MetaCharacters.AnyChar: MetaCharacter '\\' is already in use");
  }
  EXPECT_EQ(target.MetaCharacters().AnyChar(), '.');
  EXPECT_EQ(target.MetaCharacters().QuoteChar(), '\\');
  EXPECT_FALSE(target.RebuildPending());
  EXPECT_EQ(target.RegularExpression().View(), "a.c");

  // The same values in the other order pass through a free character first.
  TRegularExpression other(nullptr);
  // A property may appear twice in a form, and the lines take effect in their order, so '#' can
  // serve as the intermediate value.
  classlib::ReadComponentFromText(
      "object : TRegularExpression\n"
      "  MetaCharacters.QuoteChar = '#'\n"
      "  MetaCharacters.AnyChar = '\\'\n"
      "  MetaCharacters.QuoteChar = '.'\n"
      "end\n",
      other, nullptr);
  EXPECT_TRUE(other.MetaCharacters().Equals(re.MetaCharacters()));
}

TEST_F(Forms, ALoadedPatternIsPendingAndCompilesAtTheFirstSearch) {
  TRegularExpression& re =
      Load("object Form1.Finder: TRegularExpression\n  RegularExpression = 'a+b'\nend\n");
  EXPECT_TRUE(re.RebuildPending());
  // Loading only stores the pattern, so there are no tokens until the search on the next line
  // compiles it.
  EXPECT_EQ(re.TokenList().Count(), 0);
  EXPECT_EQ(re.SearchString("xaab"), 2);
  EXPECT_FALSE(re.RebuildPending());
}

TEST_F(Forms, HandlersAreStoredByNameAndBoundToTheRootsMethods) {
  TRegularExpression& re = Add("Finder");
  re.SetRegularExpression("abc");
  // The handlers belong to form_, which also owns the component, so the writer can find the names
  // they are published under.
  re.SetOnBuildTokenList(rx::TBuildTokenListEvent::Bind<&TTestForm::FinderBuildTokenList>(form_));
  re.SetOnProgress(rx::TRegExprProgressEvent::Bind<&TTestForm::FinderProgress>(form_));
  const std::string text = classlib::WriteComponentToText(re);
  EXPECT_NE(text.find("\n  OnBuildTokenList = FinderBuildTokenList\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\n  OnProgress = FinderProgress\n"), std::string::npos) << text;

  TTestForm other_form(nullptr);
  // Owner and root are separate arguments. With no owner the returned pointer keeps the component,
  // and the handler names are looked up in other_form, which is declared earlier and so outlives
  // it.
  auto loaded = classlib::CreateComponentFromText(text, nullptr, &other_form);
  auto& copy = dynamic_cast<TRegularExpression&>(*loaded);
  // SameMethod leaves the object out of account: the method is the same, while Data shows that it
  // is now bound to the other form.
  EXPECT_TRUE(copy.OnBuildTokenList().SameMethod(re.OnBuildTokenList()));
  EXPECT_EQ(copy.OnBuildTokenList().Data(), &other_form);
  EXPECT_EQ(copy.OnProgress().Data(), &other_form);
  // The rewrite appends the end anchor: "abc" compiles as "abc$".
  EXPECT_EQ(copy.SearchString("xabcd"), 0);
  EXPECT_EQ(copy.SearchString("xxabc"), 3);
  EXPECT_GT(other_form.progress_calls, 0);
  EXPECT_EQ(form_.progress_calls, 0);
}

TEST_F(Forms, AHandlerNoOwnerPublishesCannotBeWritten) {
  TRegularExpression& re = Add("Finder");
  // A function object has no published name, so there is nothing the form could store for it.
  re.SetOnBuildTokenList(
      rx::TBuildTokenListEvent::Function([](TObject*, AnsiString& pattern) { pattern = "x"; }));
  EXPECT_THROW(classlib::WriteComponentToText(re), EFormError);
}

TEST_F(Forms, PropertiesTheFormDoesNotNameKeepTheirValues) {
  TRegularExpression target(nullptr);
  target.SetCaseSensitive(true);
  // This value differs from the default, so a reader that reset the properties first would be
  // caught below.
  target.MetaCharacters().SetStartOfLine('%');
  classlib::ReadComponentFromText(
      "object Finder: TRegularExpression\n  MetaCharacters.EndOfLine = '@'\nend\n", target,
      nullptr);
  EXPECT_EQ(target.Name(), "Finder");
  EXPECT_TRUE(target.CaseSensitive());
  EXPECT_EQ(target.MetaCharacters().StartOfLine(), '%');
  EXPECT_EQ(target.MetaCharacters().EndOfLine(), '@');
  EXPECT_TRUE(target.RebuildPending());
}

TEST_F(Forms, RefusedFormsNameTheLineAndLeaveTheComponentAsItWas) {
  struct Case {
    const char* text;
    int line;
    const char* message;
  };
  const Case cases[] = {
      {"object Finder: TRegularExpression\n  CaseSensitive = True\n  Foo = 1\nend\n", 3,
       "line 3: unknown property 'Foo'"},
      {"object Finder: TRegularExpression\n  MetaCharacters.Foo = 'x'\nend\n", 2,
       "line 2: unknown property 'MetaCharacters.Foo'"},
      {"object Finder: TRegularExpression\n  CaseSensitive = Maybe\nend\n", 2,
       "line 2: CaseSensitive expects True or False, not 'Maybe'"},
      {"object Finder: TRegularExpression\n  MetaCharacters.AnyChar = 'ab'\nend\n", 2,
       "line 2: AnyChar expects one character, not ''ab''"},
      {"object Finder: TRegularExpression\n  Tag = 12x\nend\n", 2,
       "line 2: Tag expects an integer, not '12x'"},
      {"object Finder: TRegularExpression\n  RegularExpression = 'abc\nend\n", 2,
       "line 2: unterminated string"},
      {"object Finder: TRegularExpression\n  RegularExpression = #256\nend\n", 2,
       "line 2: a '#' code must be a number from 0 to 255"},
      {"object Finder: TRegularExpression\n  MetaCharacters = 'x'\nend\n", 2,
       "line 2: MetaCharacters holds an object: set its sub-properties (MetaCharacters.Name = "
       "Value)"},
      {"object Finder: TRegularExpression\n  Name = 'Other'\nend\n", 2,
       "line 2: property 'Name' is not stored in forms (the header names the component)"},
      {"object Finder: TRegularExpression\n  OnProgress = FinderProgress\nend\n", 2,
       "line 2: cannot bind OnProgress to 'FinderProgress': no root to look the handler up in"},
      {"object Finder: TRegularExpression\n  CaseSensitive True\nend\n", 2,
       "line 2: expected 'Property = Value', found 'CaseSensitive True'"},
      {"object Finder: TMetaCharacters\nend\n", 1,
       "line 1: the form describes a TMetaCharacters, not a TRegularExpression"},
      {"thing Finder: TRegularExpression\nend\n", 1,
       "line 1: a form starts with 'object Name: Class'"},
      {"object 1x: TRegularExpression\nend\n", 1, "line 1: bad component name '1x'"},
      {"object Finder: TRegularExpression\n  CaseSensitive = True\n", 3,
       "line 3: the form has no closing 'end'"},
      {"object Finder: TRegularExpression\nend\nend\n", 3, "line 3: text after the closing 'end'"},
  };
  TRegularExpression target(nullptr);
  target.SetName("Before");
  target.SetRegularExpression("keep");
  target.BuildTokenList();
  // The written form covers the name and the stored properties, so comparing texts compares them
  // together. The headers below say Finder, while this component must stay "Before".
  const std::string before = classlib::WriteComponentToText(target);
  for (const Case& c : cases) {
    try {
      classlib::ReadComponentFromText(c.text, target, nullptr);
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const EFormError& e) {
      EXPECT_EQ(e.Line(), c.line) << c.text;
      EXPECT_EQ(e.Message(), c.message);
    }
    // This is checked after each case, which also lets the next one start from an unchanged
    // target.
    EXPECT_EQ(classlib::WriteComponentToText(target), before);
    EXPECT_FALSE(target.RebuildPending());
  }
}

TEST_F(Forms, HandlerNamesAreCheckedAgainstTheRoot) {
  TRegularExpression target(nullptr);
  const auto refuse = [&](const char* line, const char* message) {
    try {
      classlib::ReadComponentFromText(
          std::string("object : TRegularExpression\n") + line + "\nend\n", target, &form_);
      ADD_FAILURE() << "accepted: " << line;
    } catch (const EFormError& e) {
      EXPECT_EQ(e.Message(), message);
    }
    EXPECT_FALSE(target.OnBuildTokenList());
  };
  refuse("  OnBuildTokenList = Missing", "line 2: TTestForm publishes no method 'Missing'");
  // The name exists, but the method returns bool and takes a stage and a percentage, where this
  // event passes a pattern by reference and expects nothing back.
  refuse("  OnBuildTokenList = FinderProgress",
         "line 2: method 'FinderProgress' does not fit OnBuildTokenList");
  refuse("  OnBuildTokenList = NotAHandler",
         "line 2: method 'NotAHandler' does not fit OnBuildTokenList");
  // A handler is written as a bare name; the same name in quotes is a string and is refused even
  // though the method exists.
  refuse("  OnBuildTokenList = 'FinderBuildTokenList'",
         "line 2: OnBuildTokenList expects a handler name, not ''FinderBuildTokenList''");
}

TEST_F(Forms, CreateLeavesNoHalfBuiltComponentBehind) {
  Add("Finder");
  // The one component is the baseline: each failed creation below must leave the count at 1.
  ASSERT_EQ(form_.ComponentCount(), 1);
  struct Case {
    const char* text;
    int line;
    const char* message;
  };
  // The failures come at different points: no such class, a bad value after a valid header, and a
  // name the form already holds. For the last, only the start of the message is given, so the
  // comparison is by prefix.
  const Case cases[] = {
      {"object Form1.Other: TNoSuchClass\nend\n", 1, "line 1: unknown class 'TNoSuchClass'"},
      {"object Form1.Other: TRegularExpression\n  Tag = x\nend\n", 2,
       "line 2: Tag expects an integer, not 'x'"},
      {"object Form1.Finder: TRegularExpression\nend\n", 1, "line 1: "},  // the name is taken
  };
  for (const Case& c : cases) {
    try {
      classlib::CreateComponentFromText(c.text, &form_, &form_);
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const EFormError& e) {
      EXPECT_EQ(e.Line(), c.line) << e.what();
      EXPECT_TRUE(e.Message().starts_with(c.message)) << e.what();
    }
    EXPECT_EQ(form_.ComponentCount(), 1) << c.text;
  }
}

TEST_F(Forms, ReadingAcceptsHandWrittenLayout) {
  TRegularExpression target(nullptr);
  // The text has blank lines, CRLF endings, uneven spacing, a tab indent and no line break after
  // `end`. The value true is accepted in lower case, unlike a property name.
  classlib::ReadComponentFromText(
      "\r\n"
      "object   Finder : TRegularExpression\r\n"
      "\r\n"
      "CaseSensitive=true\r\n"
      "\t RegularExpression   =  'a'#9'b'  \r\n"
      "end",
      target, nullptr);
  EXPECT_EQ(target.Name(), "Finder");
  EXPECT_TRUE(target.CaseSensitive());
  EXPECT_EQ(target.RegularExpression().View(), "a\tb");
  // Property names are exact.
  EXPECT_THROW(classlib::ReadComponentFromText(
                   "object : TRegularExpression\n  casesensitive = False\nend\n", target, nullptr),
               EFormError);
  // The refused form asked for False, so True shows that it had no effect.
  EXPECT_TRUE(target.CaseSensitive());
}

// A form of more than 2^31 lines: 2^31 blank lines, then a line that is no
// form header.  The text is one 2 MiB block of newlines mapped over and over
// (so it costs 2 MiB of memory, not 2 GiB), with a last page of its own.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
// Clang answers through __has_feature, which gives 1 or 0. GCC's macro is tested first, and the
// call stands behind a check that it is defined, as other compilers could not parse it.
constexpr bool kSanitized = __has_feature(address_sanitizer);
#else
constexpr bool kSanitized = false;
#endif

TEST(FormErrors, LineNumbersBeyondTwoToTheThirtyFirst) {
  // The text is longer than 2^31 bytes and needs one unbroken range of addresses, which a 32-bit
  // process cannot count on.
  if (sizeof(void*) < 8) GTEST_SKIP() << "needs a 64-bit address space";
  // About 16 s optimised, over three minutes under the sanitizers: the plain
  // build runs it.
  if (kSanitized) GTEST_SKIP() << "2^31 lines take minutes under AddressSanitizer";
  constexpr std::size_t kBlock = std::size_t{2} << 20;
  // 2^31 divided by 2 MiB gives 1024 mappings.
  constexpr std::size_t kBlocks = (std::size_t{1} << 31) / kBlock;  // 2^31 newlines
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  // The tail takes a full page because memory is mapped in whole pages, though only five bytes of
  // it are used.
  const std::size_t total = kBlock * kBlocks + page;
  const int block_fd = memfd_create("form-newlines", 0);
  const int tail_fd = memfd_create("form-tail", 0);
  ASSERT_GE(block_fd, 0);
  ASSERT_GE(tail_fd, 0);
  // A new memfd is empty, and touching a mapping beyond the end of its file raises SIGBUS, so both
  // files get their size first.
  ASSERT_EQ(ftruncate(block_fd, static_cast<off_t>(kBlock)), 0);
  ASSERT_EQ(ftruncate(tail_fd, static_cast<off_t>(page)), 0);
  // This reserves the whole range without access. MAP_FIXED below replaces whatever lies at its
  // address, so it may only be aimed at addresses this process has already set aside.
  void* const base =
      mmap(nullptr, total, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(base, MAP_FAILED);
  auto* const bytes = static_cast<char*>(base);
  // A failure is recorded here and asserted only at the end, because a fatal assertion in between
  // would return without unmapping the range or closing the files.
  bool mapped = true;
  for (std::size_t i = 0; i < kBlocks && mapped; ++i)
    mapped = mmap(bytes + i * kBlock, kBlock, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED,
                  block_fd, 0) != MAP_FAILED;
  mapped = mapped && mmap(bytes + kBlocks * kBlock, page, PROT_READ | PROT_WRITE,
                          MAP_SHARED | MAP_FIXED, tail_fd, 0) != MAP_FAILED;
  if (mapped) {
    std::memset(bytes, '\n', kBlock);  // every mapping of the block shows these
    const std::string last = "bogus";
    std::memcpy(bytes + kBlocks * kBlock, last.data(), last.size());
    // The view ends right after "bogus", so the zero bytes in the rest of the page are not part of
    // the text.
    const std::string_view text(bytes, kBlock * kBlocks + last.size());
    TRegularExpression re(nullptr);
    try {
      classlib::ReadComponentFromText(text, re, nullptr);
      ADD_FAILURE() << "a form without a header was read";
    } catch (const EFormError& e) {
      EXPECT_EQ(e.Line(), std::int64_t{2147483649});
      EXPECT_STREQ(e.what(), "line 2147483649: a form starts with 'object Name: Class'");
    }
  }
  // One call over the full length removes the block mappings, the tail and any part still only
  // reserved.
  munmap(base, total);
  close(block_fd);
  close(tail_fd);
  ASSERT_TRUE(mapped) << "could not map the form text";
}

}  // namespace
