// The package: unit tables, the class registry and palette, the resource
// formats, the bitmap encodings, and the built module loaded at run time,
// installed, used and unloaded, with the designer stand-in run over it.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Escape.h"

#include "RegularExpression/TRegularExpression.h"
#include "RegularExpressionVersion.h"
#include "classlib/Forms.h"
#include "classlib/Graphics.h"
#include "classlib/PackageFile.h"
#include "classlib/Packages.h"
#include "classlib/Registry.h"
#include "classlib/Resources.h"
#include "classlib/Sha256.h"
#include "classlib/Units.h"
#include "png_decode.h"

namespace {

using classlib::TResourceType;
using Bytes = std::vector<std::uint8_t>;

// Records what the unit trace hook is told, for the life of the recorder.
class UnitRecorder {
 public:
  // The hook holds this recorder's address, and SetUnitTrace hands back the hook it replaces,
  // which is kept for the destructor. The two vectors are declared before previous_, so they
  // already exist when the hook is installed and can take an event at once.
  UnitRecorder()
      : previous_(classlib::SetUnitTrace([this](std::string_view unit, classlib::TUnitEvent ev) {
          (ev == classlib::TUnitEvent::ueInitialized ? initialized : finalized).emplace_back(unit);
        })) {}
  // The destructor body runs before the members are destroyed, so the hook is gone before the
  // vectors it writes to. Putting the earlier hook back lets recorders nest, as long as they end
  // in reverse order.
  ~UnitRecorder() { classlib::SetUnitTrace(previous_); }
  // A copy would leave the hook pointing at the first object and would put the earlier hook back
  // twice, so copying is ruled out.
  UnitRecorder(const UnitRecorder&) = delete;
  UnitRecorder& operator=(const UnitRecorder&) = delete;

  std::vector<std::string> initialized, finalized;

 private:
  classlib::TUnitTrace previous_;
};

// A file name in the test's temporary folder that no concurrently running
// test process uses.
std::string TempFile(const std::string& name) {
  // The process id keeps parallel test processes apart, but within one process the same name gives
  // the same path. Tests therefore remove their files when done, and some also remove them before
  // they start.
  return testing::TempDir() + "/rx_package_test_" + std::to_string(getpid()) + "_" + name;
}

// A file that cannot be opened gives an empty vector and no error, so callers notice it only
// through their own checks of size or content.
Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The ASSERT needs a function returning void and leaves only this function; the calling test goes
// on after a failed write. The flush brings a buffered write error to light while the path can
// still be named.
void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.flush()) << path;
}

// The result is a view with no copy, so the text must outlive it. A temporary passed inside one
// call expression lives long enough.
std::span<const std::uint8_t> AsBytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// The bytes are taken from the highest down: 0x04 0x03 with n = 2 gives 3 first, then 3 << 8 | 4 =
// 0x0304. At most four bytes fit the result, and at() throws when the field runs past the end of
// the buffer.
std::uint32_t LE(const Bytes& b, std::size_t at, int n) {
  std::uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | b.at(at + static_cast<std::size_t>(i));
  return v;
}

// ---- unit tables ------------------------------------------------------------------

int g_init_calls = 0;
void InitCounting() { ++g_init_calls; }
void InitFailing() { throw classlib::Exception("unit B refuses to start"); }

// Units are counted by name over both tables. The first table starts A, B and C; the second finds
// B up, raises its count to 2 and starts only D. Finalising the first walks C, B, A, but B merely
// drops from 2 to 1 and gives no event; finalising the second then ends D and, with the count at
// 0, B.
TEST(Units, InitialisedInTableOrderFinalisedInReverseOnceForAllTables) {
  const classlib::TPackageUnitEntry first[] = {
      {"TestA", &InitCounting, nullptr}, {"TestB", nullptr, nullptr}, {"TestC", nullptr, nullptr}};
  const classlib::TPackageUnitEntry second[] = {{"TestB", nullptr, nullptr},
                                                {"TestD", nullptr, nullptr}};
  const classlib::TPackageInfoTable one{3, first};
  const classlib::TPackageInfoTable two{2, second};
  UnitRecorder log;
  // The counter is a global that outlives the test, so it is reset here to hold also when the
  // tests are repeated in one process.
  g_init_calls = 0;
  classlib::InitializeUnits(one);
  classlib::InitializeUnits(two);  // TestB is up already
  EXPECT_EQ(log.initialized, (std::vector<std::string>{"TestA", "TestB", "TestC", "TestD"}));
  EXPECT_EQ(g_init_calls, 1);
  EXPECT_EQ(classlib::UnitInitCount("TestB"), 2);

  classlib::FinalizeUnits(one);  // TestB stays: the second table still holds it
  EXPECT_EQ(log.finalized, (std::vector<std::string>{"TestC", "TestA"}));
  EXPECT_EQ(classlib::UnitInitCount("TestB"), 1);
  classlib::FinalizeUnits(two);
  EXPECT_EQ(log.finalized, (std::vector<std::string>{"TestC", "TestA", "TestD", "TestB"}));
  EXPECT_EQ(classlib::UnitInitCount("TestB"), 0);
}

// TestB throws, so TestA is the one unit that came up and the one that is taken down again. The
// failing unit itself gives no event in either list, TestC is not reached, and all three counts
// end at 0, so a later attempt starts afresh.
TEST(Units, AFailingInitialisationUndoesTheUnitsBeforeIt) {
  const classlib::TPackageUnitEntry units[] = {
      {"TestA", nullptr, nullptr}, {"TestB", &InitFailing, nullptr}, {"TestC", nullptr, nullptr}};
  UnitRecorder log;
  EXPECT_THROW(classlib::InitializeUnits({3, units}), classlib::Exception);
  EXPECT_EQ(log.initialized, std::vector<std::string>{"TestA"});
  EXPECT_EQ(log.finalized, std::vector<std::string>{"TestA"});
  for (const char* name : {"TestA", "TestB", "TestC"}) EXPECT_EQ(classlib::UnitInitCount(name), 0);
}

// ---- class registry and palette ----------------------------------------------------

const classlib::TClassInfo kNotAComponent{
    "TNotAComponent", &classlib::TPersistent::kClassInfo, {}, {}, nullptr};
// It shares its name with the real component but is another TClassInfo object. That separates the
// two cases below: the same object registered again is accepted, another object under a taken name
// is refused.
const classlib::TClassInfo kImpostor{
    "TRegularExpression", &classlib::TComponent::kClassInfo, {}, {}, [](classlib::TComponent* o) {
      return new classlib::TComponent(o);
    }};

TEST(Registry, RegisterComponentsIsAllOrNothing) {
  const auto* re = &rx::TRegularExpression::kClassInfo;
  const auto* component = &classlib::TComponent::kClassInfo;
  // Only the address matters: it stands for a module, and entries made inside the scope carry it
  // as their Module.
  const int token = 0;
  {
    const classlib::TRegistrationScope scope(&token);
    // In this list and the next the good class comes first, so registering item by item would
    // leave it behind when the second item is refused. The two look-ups that follow would then
    // find it.
    EXPECT_THROW(classlib::RegisterComponents("Test", {re, &kNotAComponent}),
                 classlib::ERegistryError);
    EXPECT_THROW(classlib::RegisterComponents("Test", {re, re}), classlib::ERegistryError);
    EXPECT_THROW(classlib::RegisterComponents("", {re}), classlib::ERegistryError);
    EXPECT_EQ(classlib::FindPaletteEntry("TRegularExpression"), nullptr);
    EXPECT_EQ(classlib::FindClass("TRegularExpression"), nullptr);

    classlib::RegisterComponents("Test", {re, component});
    // A try block takes the place of EXPECT_THROW because the wording is checked too; ADD_FAILURE
    // marks the path on which nothing was thrown.
    try {
      classlib::RegisterComponents("Other", {re});
      ADD_FAILURE() << "registered twice";
    } catch (const classlib::ERegistryError& e) {
      EXPECT_STREQ(e.what(),
                   "Class TRegularExpression is already registered on palette page 'Test'");
    }
    EXPECT_THROW(classlib::RegisterClass(kImpostor), classlib::ERegistryError);
    EXPECT_NO_THROW(classlib::RegisterClass(*re));  // the same class again: nothing happens
  }
  EXPECT_EQ(classlib::PalettePages(), std::vector<std::string>{"Test"});
  EXPECT_EQ(classlib::PaletteClasses("Test"),
            (std::vector<const classlib::TClassInfo*>{re, component}));
  EXPECT_EQ(classlib::FindPaletteEntry("TComponent")->Module, &token);
  EXPECT_EQ(classlib::FindClass("TRegularExpression"), re);

  // The count is 2 for the two components registered under this token. Their class registrations
  // go with the palette entries, which also leaves the shared registry empty for the tests that
  // expect that.
  EXPECT_EQ(classlib::UnregisterModule(&token), 2u);
  EXPECT_TRUE(classlib::PalettePages().empty());
  EXPECT_EQ(classlib::FindClass("TRegularExpression"), nullptr);
  EXPECT_EQ(classlib::FindClass("TComponent"), nullptr);
}

// The class is registered twice, first by the host outside any scope and then through the module's
// palette registration. Unregistering the module takes away the palette entry, but the class can
// still be found until the host withdraws its own registration.
TEST(Registry, UnregisteringAModuleKeepsTheHostsOwnClassRegistrations) {
  const auto& re = rx::TRegularExpression::kClassInfo;
  classlib::RegisterClass(re);  // the host's, outside any scope
  const int token = 0;
  {
    const classlib::TRegistrationScope scope(&token);
    classlib::RegisterComponents("Test", {&re});
  }
  classlib::UnregisterModule(&token);
  EXPECT_EQ(classlib::FindPaletteEntry(re.Name), nullptr);
  EXPECT_EQ(classlib::FindClass(re.Name), &re);
  classlib::UnregisterClass(re);
  EXPECT_EQ(classlib::FindClass(re.Name), nullptr);
}

// ---- resource formats --------------------------------------------------------------

TEST(Resources, TableRoundTripAndLookUpByName) {
  // The key is the type together with the name, and names are put into upper case on encoding. So
  // "Picture" and "PICTURE" can stand side by side under different types, while "A" and "a" under
  // one type clash, as the end of the test shows.
  const std::vector<classlib::TResource> resources{
      {TResourceType::rtBitmap, "Picture", {1, 2, 3}},
      {TResourceType::rtRCData, "PICTURE", {4}},  // same name, other type
      {TResourceType::rtRCData, "EMPTY", {}},
  };
  const Bytes bytes = classlib::EncodeResourceTable(resources);
  EXPECT_EQ(bytes.size() % 4, 0u);
  const classlib::TResourceTable table(bytes);
  ASSERT_EQ(table.Entries().size(), 3u);
  EXPECT_EQ(table.Entries()[0].Name, "PICTURE");
  const auto picture = table.Find(TResourceType::rtBitmap, "picture");
  ASSERT_TRUE(picture);
  EXPECT_EQ(Bytes(picture->begin(), picture->end()), (Bytes{1, 2, 3}));
  EXPECT_EQ(table.Find(TResourceType::rtRCData, "Picture")->size(), 1u);
  // A resource with no data is still found, as a span of size 0; an absent one gives an empty
  // optional, as the next check shows.
  EXPECT_EQ(table.Find(TResourceType::rtRCData, "EMPTY")->size(), 0u);
  EXPECT_FALSE(table.Find(TResourceType::rtVersion, "PICTURE"));

  EXPECT_THROW(classlib::EncodeResourceTable(std::vector<classlib::TResource>{
                   {TResourceType::rtRCData, "A", {}}, {TResourceType::rtRCData, "a", {}}}),
               classlib::EResourceError);
  EXPECT_THROW(classlib::EncodeResourceTable(
                   std::vector<classlib::TResource>{{TResourceType::rtRCData, "TWO WORDS", {}}}),
               classlib::EResourceError);
}

TEST(Resources, MalformedTablesAreRefusedAtEveryLength) {
  // Five data bytes need three more to reach a multiple of four. The loop below therefore stops at
  // size - 4: a cut of up to three bytes could take away nothing but padding, so no refusal is
  // demanded there. Writing n + 3 on the left also keeps the unsigned arithmetic from wrapping.
  const Bytes bytes = classlib::EncodeResourceTable(
      std::vector<classlib::TResource>{{TResourceType::rtRCData, "DATA", {9, 9, 9, 9, 9}}});
  // Cut short anywhere inside the header, the entries or the data: refused,
  // never read past the end (the sanitizer build checks that).
  for (std::size_t n = 0; n + 3 < bytes.size(); ++n)
    EXPECT_THROW(classlib::TResourceTable(std::span(bytes.data(), n)), classlib::EResourceError)
        << n;
  Bytes bad = bytes;
  bad[0] = 'X';
  EXPECT_THROW(classlib::TResourceTable{bad}, classlib::EResourceError);
}

TEST(Resources, NamesThatCouldNeverBeFoundAreRefused) {
  // Found by fuzzing: a table whose entry name is in lower case (or holds a
  // space or a control byte) was read, but no look-up could reach it.
  const Bytes good = classlib::EncodeResourceTable(
      std::vector<classlib::TResource>{{TResourceType::rtRCData, "DATA", {1}}});
  const std::string_view text(reinterpret_cast<const char*>(good.data()), good.size());
  // The name is searched for, so the test does not depend on the layout of the table. Its second
  // letter is then replaced, giving for example "DaTA", with lengths and offsets unchanged, so the
  // name alone is what can be refused.
  const std::size_t at = text.find("DATA");
  ASSERT_NE(at, std::string_view::npos);
  for (char replacement : {'a', ' ', '\x01', '\xC9'}) {
    Bytes bad = good;
    bad[at + 1] = static_cast<std::uint8_t>(replacement);
    EXPECT_THROW(classlib::TResourceTable{bad}, classlib::EResourceError) << int(replacement);
  }
}

// Unlike the resource table above, this encoding must be refused at every shorter length, down to
// a cut of its last byte.
TEST(Resources, PackageInfoRoundTrip) {
  classlib::TPackageInfo info;
  info.Flags = classlib::pfDesignTime;
  info.Requires = {"libfoo.so.1"};
  info.Contains = {"UnitA", "UnitB"};
  const Bytes bytes = classlib::EncodePackageInfo(info);
  const classlib::TPackageInfo back = classlib::DecodePackageInfo(bytes);
  EXPECT_EQ(back.Flags, info.Flags);
  EXPECT_EQ(back.Requires, info.Requires);
  EXPECT_EQ(back.Contains, info.Contains);
  for (std::size_t n = 0; n < bytes.size(); ++n)
    EXPECT_THROW(classlib::DecodePackageInfo(std::span(bytes.data(), n)), classlib::EResourceError);
}

TEST(Resources, VersionInfoRoundTripWithTheUsualLayout) {
  classlib::TVersionInfo info;
  info.FileVersion = {1, 2, 3, 4};
  info.ProductVersion = {5, 6, 7, 8};
  // The strings cover an empty value, a two-byte UTF-8 character and one outside the basic plane,
  // which takes two UTF-16 units. Lengths counted in UTF-8 bytes or in characters would not
  // survive the round trip.
  info.StringTables.push_back({0x0C09,
                               1252,
                               {{"InternalName", "Unit"},
                                {"Comments", ""},
                                {"FileDescription", "Caf\xC3\xA9 \xF0\x9F\x98\x80"}}});
  info.Translations.emplace_back(0x0C09, 1252);
  const Bytes bytes = classlib::EncodeVersionInfo(info);
  EXPECT_EQ(LE(bytes, 0, 2), bytes.size());  // the root's length covers everything
  EXPECT_EQ(LE(bytes, 2, 2), 52u);           // the fixed part
  // Three 16-bit fields take 6 bytes, and the key "VS_VERSION_INFO" with its terminator takes 16
  // units, or 32 bytes. That ends at 38, and padding to a multiple of four gives 40.
  EXPECT_EQ(LE(bytes, 40, 4), 0xFEEF04BDu);  // its signature, after the padded key
  // A string table's key is its language and code page as eight hex digits: 0x0C09, and 1252 =
  // 0x04E4. The loop below turns the key into little-endian UTF-16 bytes, so it can be looked for
  // in the raw data without relying on the decoder.
  const std::u16string key = classlib::Utf8ToUtf16("0C0904E4");
  const std::string bytes_text(bytes.begin(), bytes.end());
  std::string key_bytes;
  for (const char16_t c : key) key_bytes += {static_cast<char>(c), '\0'};
  EXPECT_NE(bytes_text.find(key_bytes), std::string::npos);

  const classlib::TVersionInfo back = classlib::DecodeVersionInfo(bytes);
  EXPECT_EQ(back.FileVersion, info.FileVersion);
  EXPECT_EQ(back.ProductVersion, info.ProductVersion);
  ASSERT_EQ(back.StringTables.size(), 1u);
  EXPECT_EQ(back.StringTables[0].Language, 0x0C09);
  EXPECT_EQ(back.StringTables[0].CodePage, 1252);
  EXPECT_EQ(back.StringTables[0].Strings, info.StringTables[0].Strings);
  EXPECT_EQ(back.Translations, info.Translations);
  // The first 92 bytes are the 40 up to the fixed part and its 52, so any shorter cut lacks
  // something the root must have. Longer cuts are not covered by this loop.
  for (std::size_t n = 0; n < 92; ++n)
    EXPECT_THROW(classlib::DecodeVersionInfo(std::span(bytes.data(), n)), classlib::EResourceError)
        << n;
}

TEST(Resources, Utf16TextTable) {
  const std::pair<std::string, std::u16string> cases[] = {
      {"", u""},
      {"Regular Expression", u"Regular Expression"},
      {"\xC3\xA9", u"\u00E9"},
      {"\xE2\x82\xAC", u"\u20AC"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},
  };
  for (const auto& [utf8, utf16] : cases) {
    EXPECT_EQ(classlib::Utf8ToUtf16(utf8), utf16);
    EXPECT_EQ(classlib::Utf16ToUtf8(utf16), utf8);
    EXPECT_EQ(classlib::DecodeUtf16z(classlib::EncodeUtf16z(utf8)), utf8);
  }
  // The lone surrogate becomes U+FFFD and the x after it is kept, so one bad unit does not swallow
  // its neighbour. In both literals the x ends the hex escape, as it is no hex digit.
  EXPECT_EQ(classlib::Utf16ToUtf8(u"\xD800x"), "\xEF\xBF\xBDx");  // an unpaired surrogate
  // Two bytes make one UTF-16 unit, here the letter a with no zero unit after it, so the missing
  // terminator is the reason for the refusal.
  EXPECT_THROW(classlib::DecodeUtf16z(Bytes{'a', 0}), classlib::EResourceError);
}

// ---- bitmaps -------------------------------------------------------------------------

TEST(Graphics, DibRoundTripsAtEveryDepthAndOddWidths) {
  for (const int bits : {1, 4, 8}) {
    for (const int width : {1, 7, 24, 33}) {
      // At 8 bits the palette still has 16 colours, not 256, so the expected size below must
      // follow the palette's real length and not the depth.
      const auto palette = classlib::VgaPalette().first(bits == 1 ? 2 : 16);
      classlib::TBitmap bmp(width, 5, bits, palette);
      for (int y = 0; y < 5; ++y)
        for (int x = 0; x < width; ++x)
          bmp.SetPixel(x, y, static_cast<std::uint8_t>((x * 3 + y * 5) % palette.size()));
      const Bytes dib = bmp.ToDib();
      EXPECT_EQ(LE(dib, 0, 4), 40u);
      // Rows are padded to whole 32-bit words. At 1 bit, width 24 gives (24 + 31) / 32 = 1 word,
      // or 4 bytes, and width 33 gives 2 words, or 8 bytes; at 4 bits, width 7 has 28 bits and
      // also fits one word.
      const std::size_t stride = ((static_cast<std::size_t>(width) * bits + 31) / 32) * 4;
      EXPECT_EQ(dib.size(), 40 + 4 * palette.size() + stride * 5);
      const classlib::TBitmap back = classlib::TBitmap::FromDib(dib);
      ASSERT_EQ(back.Width(), width);
      ASSERT_EQ(back.Height(), 5);
      EXPECT_EQ(back.Palette(), bmp.Palette());
      for (int y = 0; y < 5; ++y)
        for (int x = 0; x < width; ++x) ASSERT_EQ(back.Pixel(x, y), bmp.Pixel(x, y)) << bits;
    }
  }
}

TEST(Graphics, BottomUpRowsAndHighNibbleFirst) {
  classlib::TBitmap bmp(2, 2, 4, classlib::VgaPalette());
  bmp.SetPixel(0, 0, 0xA);  // top left
  bmp.SetPixel(1, 1, 0x5);  // bottom right
  const Bytes dib = bmp.ToDib();
  // The 40-byte header and 16 colours of 4 bytes put the pixels at 104. Two 4-bit pixels fill one
  // byte, but each row is padded to 4 bytes, so the second row begins at 108.
  const std::size_t pixels = 40 + 16 * 4;
  EXPECT_EQ(dib.at(pixels), 0x05);      // first stored row is the bottom one: 0, 5
  EXPECT_EQ(dib.at(pixels + 4), 0xA0);  // then the top row: A, 0
  // The file is a 14-byte header followed by the DIB unchanged. Its field at 2 holds the whole
  // size, 14 + 104 + 8 = 126, and the field at 10 holds where the pixels start, 14 + 104 = 118.
  const Bytes file = bmp.ToBmpFile();
  EXPECT_EQ(file.at(0), 'B');
  EXPECT_EQ(file.at(1), 'M');
  EXPECT_EQ(LE(file, 2, 4), file.size());
  EXPECT_EQ(LE(file, 10, 4), 14 + pixels);
  EXPECT_TRUE(std::equal(dib.begin(), dib.end(), file.begin() + 14));
}

TEST(Graphics, MalformedDibsAreRefused) {
  const Bytes good = classlib::TBitmap(3, 3, 4, classlib::VgaPalette()).ToDib();
  for (std::size_t n = 0; n < good.size(); ++n)
    EXPECT_THROW(classlib::TBitmap::FromDib(std::span(good.data(), n)), classlib::EInvalidGraphic);
  // Bytes 16 and 14 are the low bytes of the header's compression and bit-count fields. The rest
  // of the copy stays valid, so each refusal comes from that single field.
  Bytes compressed = good;
  compressed[16] = 2;
  EXPECT_THROW(classlib::TBitmap::FromDib(compressed), classlib::EInvalidGraphic);
  Bytes deep = good;
  deep[14] = 24;
  EXPECT_THROW(classlib::TBitmap::FromDib(deep), classlib::EInvalidGraphic);
}

// ---- SHA-256 and the designer's escaping -------------------------------------------

TEST(Sha256, KnownVectors) {
  // The lengths matter for the padding. The 56-byte text leaves no room in its 64-byte block for
  // the marker byte and the 8-byte length, so a second block is needed; the 112-byte text leaves
  // 48 bytes in its second block, where 48 + 1 + 8 = 57 still fits.
  const std::pair<std::string, std::string> cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlm"
       "nopqrsmnopqrstnopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
  };
  for (const auto& [text, hex] : cases)
    EXPECT_EQ(classlib::DigestHex(classlib::Sha256(AsBytes(text))), hex) << text;

  // A million 'a' fed in uneven pieces (crossing the 64-byte blocks every
  // way), and the same length of zeros through UpdateZeros.
  const std::string a(1000000, 'a');
  // The step goes 1, 8, 15 and so on, and stays between 7 and 137 after the first piece, so a
  // piece may lie within one block or span several. substr shortens the last piece to what is
  // left.
  classlib::TSha256 h;
  for (std::size_t at = 0, step = 1; at < a.size(); at += step, step = step % 131 + 7)
    h.Update(AsBytes(std::string_view(a).substr(at, step)));
  EXPECT_EQ(classlib::DigestHex(h.Final()),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
  const std::string zeros(1000, '\0');
  // The same hasher is used again right after Final, so Final must leave it as a newly made one;
  // otherwise the digest would also depend on the million bytes before.
  h.Update(AsBytes("x"));
  h.UpdateZeros(zeros.size());
  EXPECT_EQ(h.Final(), classlib::Sha256(AsBytes("x" + zeros)));
}

TEST(Escape, ControlsAndBadBytesBecomeEscapesPrintableTextStays) {
  // Some literals are split, as in "\xC2\x9B" followed by "31m", because a hex escape would
  // otherwise take in the digits after it. The text with a zero byte gives its length, 7, since it
  // would end at that byte. Among the results, control characters that are valid UTF-8 beyond
  // ASCII appear as code points, while bytes that are no valid UTF-8 appear one by one.
  const std::pair<std::string, std::string> cases[] = {
      {"Regular Expression Pattern Matching", "Regular Expression Pattern Matching"},
      {"'\\' Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
       "'\\' Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"\x1B[2J\x07", "\\e[2J\\x07"},
      {std::string("a\0b\n\t\r\x7F", 7), "a\\x00b\\n\\t\\r\\x7F"},
      {"\xC2\x9B"
       "31m",
       "\\u{009B}31m"},                                   // C1 control sequence introducer
      {"abc\xE2\x80\xAEgpj.exe", "abc\\u{202E}gpj.exe"},  // right-to-left override
      {"\xFF\xC3(\xC0\xAF", "\\xFF\\xC3(\\xC0\\xAF"},     // not UTF-8; an overlong '/'
      {"\xED\xA0\x80", "\\xED\\xA0\\x80"},                // a surrogate
      {"\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},       // above U+10FFFF
      {"\xE2\x82", "\\xE2\\x82"},                         // cut short
  };
  for (const auto& [raw, shown] : cases) EXPECT_EQ(rxdesigner::Escape(raw), shown) << shown;
}

// ---- the built package module ---------------------------------------------------------

#ifdef RX_PACKAGE_PATH

const std::string kDescription = "Regular Expression Pattern Matching";

TEST(Package, LoadInstallCreateAndUnload) {
  // The recorder must exist before Load, which already initialises the units. Being declared
  // first, it is also destroyed last, so it still takes the events of the unload if an ASSERT
  // leaves the test early.
  UnitRecorder log;
  auto package = classlib::TPackage::Load(RX_PACKAGE_PATH);

  // The unit table: the class library's units first, RegularExpression last;
  // all initialised in that order.
  std::vector<std::string> table;
  for (const auto& unit : package->Units()) table.emplace_back(unit.Name);
  const auto library = classlib::ClassLibraryUnits();
  // This stops the test before the loop below can index past the table. It asks for strictly more
  // entries because the package must add at least its own unit to the library's.
  ASSERT_GT(table.size(), library.size());
  for (std::size_t i = 0; i < library.size(); ++i) EXPECT_EQ(table[i], library[i].Name);
  EXPECT_EQ(table.back(), "RegularExpression");
  EXPECT_EQ(log.initialized, table);
  EXPECT_EQ(classlib::UnitInitCount("RegularExpression"), 1);
  EXPECT_TRUE(classlib::PalettePages().empty()) << "loading alone registers nothing";

  package->Install();
  EXPECT_EQ(classlib::PalettePages(), std::vector<std::string>{"Extras"});
  EXPECT_EQ(classlib::PaletteClasses("Extras"),
            std::vector<const classlib::TClassInfo*>{&rx::TRegularExpression::kClassInfo});
  ASSERT_EQ(package->PaletteEntries().size(), 1u);
  EXPECT_EQ(package->PaletteEntries()[0]->Module, package.get());

  // Create one through the registry, as a designer dropping it on a form does.
  const classlib::TClassInfo* info = classlib::FindClass("TRegularExpression");
  ASSERT_NE(info, nullptr);
  {
    // The form is the owner passed to Create, so the new component is counted among its
    // components. The block ends before the package is released, so the form is gone while the
    // module is still loaded.
    classlib::TComponent form(nullptr);
    classlib::TComponent* made = info->Create(&form);
    auto* re = dynamic_cast<rx::TRegularExpression*>(made);
    ASSERT_NE(re, nullptr);
    re->SetRegularExpression("b+c");
    EXPECT_EQ(re->SearchString("abbc"), 2);
    EXPECT_EQ(form.ComponentCount(), 1);
  }
  // Forms read through the class the package registered.
  {
    auto loaded = classlib::CreateComponentFromText(
        "object Finder: TRegularExpression\n  RegularExpression = 'x'\nend\n", nullptr, nullptr);
    EXPECT_EQ(loaded->ClassName(), "TRegularExpression");
  }
  // Installing is allowed once for each loaded package; a second call is an error and not a silent
  // repeat.
  EXPECT_THROW(package->Install(), classlib::EPackageError);

  package.reset();
  EXPECT_EQ(log.finalized, std::vector<std::string>(table.rbegin(), table.rend()));
  EXPECT_EQ(classlib::FindPaletteEntry("TRegularExpression"), nullptr);
  EXPECT_EQ(classlib::FindClass("TRegularExpression"), nullptr);
  EXPECT_TRUE(classlib::PalettePages().empty());
  EXPECT_EQ(classlib::UnitInitCount("RegularExpression"), 0);
}

TEST(Package, RefusedInstallRegistersNothingAndReloadWorks) {
  auto package = classlib::TPackage::Load(RX_PACKAGE_PATH);
  // While the first package object is alive, the same module cannot be loaded a second time. After
  // the reset further down the same call succeeds.
  EXPECT_THROW(classlib::TPackage::Load(RX_PACKAGE_PATH), classlib::EPackageError);

  // The host has put the class on a page of its own: the package's Register
  // is refused with a message naming the class, and nothing is left behind.
  classlib::RegisterComponents("Host", {&rx::TRegularExpression::kClassInfo});
  try {
    package->Install();
    ADD_FAILURE() << "installed a class that is already on the palette";
  } catch (const classlib::ERegistryError& e) {
    EXPECT_STREQ(e.what(), "Class TRegularExpression is already registered on palette page 'Host'");
  }
  EXPECT_FALSE(package->Installed());
  EXPECT_EQ(classlib::PalettePages(), std::vector<std::string>{"Host"});
  // Components registered outside any scope belong to the null module, so this clears the host's
  // page. The Install that follows must then succeed on the same object, which shows that a
  // refused one can be tried again.
  classlib::UnregisterModule(nullptr);

  package->Install();
  EXPECT_EQ(classlib::PaletteClasses("Extras").size(), 1u);
  package.reset();
  auto again = classlib::TPackage::Load(RX_PACKAGE_PATH);
  again->Install();
  EXPECT_EQ(classlib::PaletteClasses("Extras").size(), 1u);
}

TEST(Package, ModulesThatAreNoPackagesAreRefused) {
  try {
    classlib::TPackage::Load(RX_SHARED_LIBRARY_PATH);
    ADD_FAILURE() << "the class library itself was taken for a package";
  } catch (const classlib::EPackageError& e) {
    EXPECT_EQ(e.Message(), std::string("'") + RX_SHARED_LIBRARY_PATH +
                               "' is not a package: it exports no GetPackageInfoTable");
  }
  const std::string text_file = TempFile("not_a_module.so");
  // The stream is a temporary, so the file is written and closed at the end of this statement,
  // before Load reads it.
  std::ofstream(text_file) << "hello\n";
  EXPECT_THROW(classlib::TPackage::Load(text_file), classlib::EPackageError);
  EXPECT_THROW(classlib::TPackage::Load(TempFile("missing.so")), classlib::EPackageError);
  EXPECT_THROW(classlib::ReadPackageDescription(text_file), classlib::EPackageError);
  EXPECT_THROW(classlib::ReadPackageDescription(RX_SHARED_LIBRARY_PATH), classlib::EPackageError);
  std::filesystem::remove(text_file);
}

// ---- checking a module file before it is loaded ------------------------------------

const Bytes& ModuleBytes() {
  // The module is read from disk once and shared by the tests through a const reference, so a test
  // that damages the image must take its own copy.
  static const Bytes bytes = ReadFile(RX_PACKAGE_PATH);
  return bytes;
}

// The counterpart of LE for writing, with up to eight bytes, as the 64-bit ELF header fields need.
// at() throws if the field lies outside the buffer.
void SetLE(Bytes& b, std::size_t at, std::uint64_t value, int n) {
  for (int i = 0; i < n; ++i)
    b.at(at + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(value >> (8 * i));
}

// The checker's message for `image`, or "" when it passes.
std::string CheckError(std::span<const std::uint8_t> image) {
  // The name "m.so" is only the label used in the messages, which is why the expected texts below
  // begin with it. An exception of any type but EPackageError passes through and fails the calling
  // test.
  try {
    (void)classlib::CheckPackageImage(image, "m.so");
    return "";
  } catch (const classlib::EPackageError& e) {
    return e.Message();
  }
}

TEST(PackageFile, TheBuiltModuleIsSealedAndWellFormed) {
  const Bytes& image = ModuleBytes();
  const classlib::TPackageFileInfo info = classlib::CheckPackageImage(image, "m.so");
  EXPECT_EQ(info.Description, kDescription);
  EXPECT_TRUE(info.HasRegister);
  EXPECT_NE(info.RecordedDigest, classlib::TSha256Digest{});
  // This bound must hold before the digest field is compared or overwritten below, as both go
  // through plain iterators with no check.
  ASSERT_LE(info.DigestOffset + 32, image.size());
  EXPECT_TRUE(std::equal(info.RecordedDigest.begin(), info.RecordedDigest.end(),
                         image.begin() + static_cast<long>(info.DigestOffset)));
  // The digest is over the file with its own field as zeros.
  Bytes zeroed = image;
  // A file cannot hold its own digest, so the field counts as zeros while hashing. An image left
  // in that state is reported as not sealed, and not as one whose digest does not match.
  std::fill_n(zeroed.begin() + static_cast<long>(info.DigestOffset), 32, 0);
  EXPECT_EQ(classlib::Sha256(zeroed), info.RecordedDigest);
  EXPECT_EQ(CheckError(zeroed),
            "'m.so' is not a package: it was never sealed (its digest note is empty)");
}

TEST(PackageFile, EveryCutAndRandomlyFlippedCopyIsRefused) {
  const Bytes& image = ModuleBytes();
  // A passing image gives "" and so fails this test as well. Messages must start with the quoted
  // name and stay on one line.
  const auto refused = [](const std::string& message) {
    return message.starts_with("'m.so' is ") && message.find('\n') == std::string::npos;
  };
  for (std::size_t n = 0; n < image.size(); ++n) {
    const std::string message = CheckError(std::span(image.data(), n));
    ASSERT_TRUE(refused(message)) << "cut at " << n << ": " << message;
  }
  Bytes copy = image;
  std::mt19937 random(15);
  for (int i = 0; i < 300; ++i) {
    const std::size_t at = random() % copy.size();
    // The value lies between 1 and 255, so the XOR always changes the byte. The same XOR after the
    // check restores it, which keeps each trial to a single damaged byte without copying the
    // module again. The fixed seed repeats the same trials on every run.
    const auto flip = static_cast<std::uint8_t>(1 + random() % 255);
    copy[at] ^= flip;
    const std::string message = CheckError(copy);
    ASSERT_TRUE(refused(message)) << "byte " << at << " ^ " << int(flip) << ": " << message;
    copy[at] ^= flip;
  }
}

TEST(PackageFile, WhatIsWrongIsNamedInOneLine) {
  const Bytes& image = ModuleBytes();
  const std::size_t digest_at = classlib::CheckPackageImage(image, "m.so").DigestOffset;
  struct Case {
    const char* what;
    std::function<void(Bytes&)> damage;
    const char* message;
  };
  // The closure holds its arguments by value, since it runs later, from the table, when this call
  // has long returned.
  const auto patch = [](std::size_t at, std::uint64_t value, int n) {
    return [=](Bytes& b) { SetLE(b, at, value, n); };
  };
  // The zero bytes on both sides match the name only as a whole string, not as part of a longer
  // one. The pointer then steps past the leading zero and turns "Initialize" into "Jnitialize":
  // same length, so no offset moves, and the search goes on from the changed letter.
  const auto rename = [](const std::string& name) {
    return [=](Bytes& b) {
      const std::string needle = '\0' + name + '\0';
      for (auto it = b.begin();
           (it = std::search(it, b.end(), needle.begin(), needle.end())) != b.end();)
        *++it = 'J';  // every string table, the dynamic one among them
    };
  };
  // The patched numbers are ELF64 header offsets: 4 class, 5 byte order, 16 type, 18 machine, 32
  // and 40 the two table offsets, 60 the section count. Offsets near 2^64 would wrap in a bounds
  // check that adds sizes to them. A patched copy no longer fits its digest either, so the named
  // fault must be found before the digest is compared.
  const Case cases[] = {
      {"text",
       [](Bytes& b) {
         b.assign({'h', 'e', 'l', 'l', 'o', '\n'});
       },
       "is not a package: it is not an ELF file"},
      {"32-bit", patch(4, 1, 1), "is not a package: it is a 32-bit ELF file; packages are 64-bit"},
      {"big-endian", patch(5, 2, 1),
       "is not a package: it is a big-endian ELF file; packages are little-endian"},
      {"executable", patch(16, 2, 2), "is not a package: it is not a shared object (ELF type 2)"},
      {"machine", patch(18, 40, 2), "is not a package: it is built for ELF machine 40, not "},
      {"program headers far out", patch(32, ~std::uint64_t{0} - 8, 8),
       "is damaged: its program header table lies outside the file"},
      {"section headers far out", patch(40, ~std::uint64_t{0} - 16, 8),
       "is damaged: its section header table lies outside the file"},
      {"many sections", patch(60, 0xFFFF, 2),
       "is damaged: its section header table lies outside the file"},
      {"note size", patch(digest_at - 20, 0xFFFFFFF0, 4),
       "is damaged: a note's contents run past its section"},
      {"entry point", rename("Initialize"), "is not a package: it exports no Initialize"},
      {"digest", [=](Bytes& b) { b[digest_at] ^= 0x5A; },  // a flip, whatever the digest is
       "is damaged: its bytes do not match the digest its build recorded"},
  };
  for (const Case& c : cases) {
    Bytes copy = image;
    c.damage(copy);
    const std::string message = CheckError(copy);
    // Only the start is compared, because some messages go on with details that differ between
    // builds, such as the machine number after "not ".
    EXPECT_TRUE(message.starts_with(std::string("'m.so' ") + c.message))
        << c.what << ": " << message;
  }
}

TEST(Package, FilesThatAreNoRegularFilesAreRefusedWithoutWaiting) {
  const std::string fifo = TempFile("fifo.so");
  // mkfifo fails when the path exists, so a leftover from an earlier run is removed first. Opening
  // a pipe for reading normally blocks until a writer comes, and here none does, so the kind of
  // file must be found out without such an open.
  std::filesystem::remove(fifo);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::pair<std::string, std::string> cases[] = {{fifo, "it is a named pipe"},
                                                       {"/dev/null", "it is a device"},
                                                       {testing::TempDir(), "it is a directory"}};
  for (const auto& [path, what] : cases) {
    const std::string message = "'" + path + "' is not a package: " + what;
    try {
      classlib::TPackage::Load(path);
      ADD_FAILURE() << path;
    } catch (const classlib::EPackageError& e) {
      EXPECT_EQ(e.Message(), message);
    }
    try {
      classlib::ReadPackageDescription(path);
      ADD_FAILURE() << path;
    } catch (const classlib::EPackageError& e) {
      EXPECT_EQ(e.Message(), message);
    }
  }
  std::filesystem::remove(fifo);
}

TEST(Package, NoCodeOfARefusedModuleRuns) {
  const std::string mark = TempFile("constructor_mark");
  std::filesystem::remove(mark);
  // The variable tells the test modules' constructors which file to create. A file at that path
  // after Load therefore means that code of the module ran.
  ASSERT_EQ(setenv("RX_CONSTRUCTOR_MARK", mark.c_str(), 1), 0);
  const std::string forged = TempFile("forged.so");
  Bytes impostor = ReadFile(RX_IMPOSTOR_MODULE_PATH);
  // InspectPackageImage is used to find the digest field because this module is not sealed, and
  // CheckPackageImage would throw for it. Filling the field with 0xAA gets the copy past the
  // "never sealed" answer and on to the comparison of digests.
  const std::size_t digest_at = classlib::InspectPackageImage(impostor, forged).DigestOffset;
  std::fill_n(impostor.begin() + static_cast<long>(digest_at), 32,
              0xAA);  // a digest, but not its own
  WriteFile(forged, impostor);
  const std::string cut = TempFile("cut.so");
  // The length 8000 comes back in the expected message for this file below, so the two must change
  // together.
  WriteFile(cut, Bytes(ModuleBytes().begin(), ModuleBytes().begin() + 8000));
  const std::pair<std::string, std::string> cases[] = {
      {RX_CONSTRUCTOR_MODULE_PATH, "is not a package: it exports no GetPackageInfoTable"},
      {RX_IMPOSTOR_MODULE_PATH, "is not a package: it was never sealed (its digest note is empty)"},
      {forged, "is damaged: its bytes do not match the digest its build recorded"},
      {cut, "is damaged: its section header table lies outside the file (8000 bytes)"},
  };
  for (const auto& [path, message] : cases) {
    try {
      classlib::TPackage::Load(path);
      ADD_FAILURE() << path;
    } catch (const classlib::EPackageError& e) {
      EXPECT_EQ(e.Message(), "'" + path + "' " + message);
    }
    EXPECT_FALSE(std::filesystem::exists(mark)) << "the constructor of " << path << " ran";
  }
  // The mark does show when the constructor runs: loaded past the checker.
  void* handle = dlopen(RX_CONSTRUCTOR_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  EXPECT_TRUE(std::filesystem::exists(mark));
  dlclose(handle);
  // The environment belongs to the whole process, so the variable is taken out again before other
  // tests load modules or start programs.
  unsetenv("RX_CONSTRUCTOR_MARK");
  for (const std::string& f : {mark, forged, cut}) std::filesystem::remove(f);
}

TEST(Package, ABareFileNameIsTheFileInTheCurrentFolder) {
  // Not a search along the library path: the file checked is the file loaded.
  const std::filesystem::path module(RX_PACKAGE_PATH);
  const std::filesystem::path previous = std::filesystem::current_path();
  // The current folder is shared by the whole process, so it must be put back whatever happens.
  // That is why a refusal is caught below instead of ending the test, and why the result is
  // compared only after the folder is restored.
  std::filesystem::current_path(module.parent_path());
  std::string loaded;
  try {
    // The package is a temporary that is unloaded at the end of this statement; its file name has
    // been copied into the string by then.
    loaded = classlib::TPackage::Load(module.filename().string())->FileName();
  } catch (const classlib::EPackageError& e) {
    ADD_FAILURE() << e.what();
  }
  std::filesystem::current_path(previous);
  EXPECT_EQ(loaded, module.filename().string());
}

TEST(Package, TheDescriptionIsInTheModuleHeaderAndItsResources) {
  EXPECT_EQ(classlib::ReadPackageDescription(RX_PACKAGE_PATH), kDescription);

  const auto package = classlib::TPackage::Load(RX_PACKAGE_PATH);
  EXPECT_EQ(package->Description(), kDescription);
  const auto raw = package->FindResource(TResourceType::rtRCData, "DESCRIPTION");
  ASSERT_TRUE(raw);
  // The resource is UTF-16 with a terminator: 35 characters and one zero unit make 72 bytes. The
  // text is plain ASCII, so each low byte is the character and each high byte is 0.
  ASSERT_EQ(raw->size(), 2 * (kDescription.size() + 1));
  for (std::size_t i = 0; i < kDescription.size(); ++i) {
    EXPECT_EQ((*raw)[2 * i], static_cast<std::uint8_t>(kDescription[i]));
    EXPECT_EQ((*raw)[2 * i + 1], 0);
  }
  EXPECT_EQ((*raw)[raw->size() - 2], 0);
  EXPECT_EQ((*raw)[raw->size() - 1], 0);

  const auto options = package->FindResource(TResourceType::rtRCData, "PACKAGEOPTIONS");
  ASSERT_TRUE(options);
  EXPECT_TRUE(std::string(options->begin(), options->end()).ends_with("=" + kDescription));

  const classlib::TPackageInfo& info = package->Info();
  EXPECT_EQ(info.Requires, std::vector<std::string>{RX_SHARED_LIBRARY_SONAME});
  EXPECT_NE(std::find(info.Contains.begin(), info.Contains.end(), "RegularExpression"),
            info.Contains.end());
  EXPECT_EQ(info.Flags, classlib::pfRunTime | classlib::pfDesignTime);
}

TEST(Package, VersionResource) {
  const auto package = classlib::TPackage::Load(RX_PACKAGE_PATH);
  const auto bytes = package->FindResource(TResourceType::rtVersion, "1");
  ASSERT_TRUE(bytes);
  const classlib::TVersionInfo info = classlib::DecodeVersionInfo(*bytes);
  const std::array<std::uint16_t, 4> one{1, 0, 0, 0};
  EXPECT_EQ(info.FileVersion, one);
  EXPECT_EQ(info.ProductVersion, one);
  ASSERT_EQ(info.StringTables.size(), 1u);
  const auto& table = info.StringTables[0];
  EXPECT_EQ(table.Language, 0x0C09);
  EXPECT_EQ(table.CodePage, 1252);
  // The optional tells a missing key from one with empty text. The loop over the four names below
  // uses this: they must be present, but their text may be anything, even empty.
  const auto value = [&](const std::string& name) -> std::optional<std::string> {
    for (const auto& [key, text] : table.Strings)
      if (key == name) return text;
    return std::nullopt;
  };
  EXPECT_EQ(value("InternalName"), "RegularExpression");
  EXPECT_EQ(value("FileVersion"), "1.0.0.0");
  EXPECT_EQ(value("ProductVersion"), "1.0.0.0");
  EXPECT_EQ(value("FileDescription"), kDescription);
  for (const char* name : {"CompanyName", "LegalCopyright", "OriginalFilename", "ProductName"})
    EXPECT_TRUE(value(name)) << name;
  EXPECT_EQ(info.Translations,
            (std::vector<std::pair<std::uint16_t, std::uint16_t>>{{0x0C09, 1252}}));
}

TEST(Package, PaletteBitmapIsOliveWithFourBlackGlyphs) {
  const auto package = classlib::TPackage::Load(RX_PACKAGE_PATH);
  const auto dib = package->FindResource(TResourceType::rtBitmap, "TREGULAREXPRESSION");
  ASSERT_TRUE(dib);
  const Bytes raw(dib->begin(), dib->end());
  // BITMAPINFOHEADER: size, width, height, planes, bits, compression, colours.
  EXPECT_EQ(LE(raw, 0, 4), 40u);
  EXPECT_EQ(LE(raw, 4, 4), 24u);
  EXPECT_EQ(LE(raw, 8, 4), 24u);
  EXPECT_EQ(LE(raw, 12, 2), 1u);
  EXPECT_EQ(LE(raw, 14, 2), 4u);
  EXPECT_EQ(LE(raw, 16, 4), 0u);
  // A row of 24 pixels at 4 bits is 96 bits, or 12 bytes, which is already a multiple of four. The
  // total is 40 + 64 + 288 = 392 bytes.
  EXPECT_EQ(raw.size(), 40u + 16 * 4 + 24 * 12);
  // The VGA palette, stored blue, green, red, zero.
  const std::uint8_t vga[16][3] = {{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                                   {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
                                   {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                                   {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
  // The table lists red, green, blue, and the file holds them the other way round, so entry 3,
  // olive, is stored as 0, 128, 128, 0.
  for (std::size_t i = 0; i < 16; ++i) {
    EXPECT_EQ(raw[40 + 4 * i + 2], vga[i][0]) << i;
    EXPECT_EQ(raw[40 + 4 * i + 1], vga[i][1]) << i;
    EXPECT_EQ(raw[40 + 4 * i + 0], vga[i][2]) << i;
    EXPECT_EQ(raw[40 + 4 * i + 3], 0) << i;
  }

  const classlib::TBitmap bmp = classlib::TBitmap::FromDib(raw);
  // Only olive paper and black ink; the border is paper.
  std::vector<int> ink_columns;
  int ink = 0;
  for (int x = 0; x < 24; ++x) {
    bool column_has_ink = false;
    for (int y = 0; y < 24; ++y) {
      const std::uint8_t p = bmp.Pixel(x, y);
      // Pixel gives a palette index and not a colour: 0 is black and 3 is olive in the palette
      // checked above.
      ASSERT_TRUE(p == 0 || p == 3) << x << "," << y;
      if (p == 0) {
        ++ink;
        column_has_ink = true;
        EXPECT_TRUE(y > 0 && y < 23) << "ink on the border at " << x << "," << y;
      }
    }
    ink_columns.push_back(column_has_ink ? 1 : 0);
  }
  EXPECT_GT(ink, 40);
  EXPECT_LT(ink, 24 * 24 / 3);
  // Four glyphs side by side: four runs of inked columns, paper between them.
  int runs = 0;
  // A run is counted at its first column, one with ink whose left neighbour has none: columns 0 1
  // 1 0 1 give 2. The test for x == 0 comes first, so the index x - 1 is not formed at the left
  // edge.
  for (int x = 0; x < 24; ++x)
    if (ink_columns[static_cast<std::size_t>(x)] == 1 &&
        (x == 0 || ink_columns[static_cast<std::size_t>(x - 1)] == 0))
      ++runs;
  EXPECT_EQ(runs, 4);
  EXPECT_EQ(ink_columns.front(), 0);
  EXPECT_EQ(ink_columns.back(), 0);
}

#ifdef RX_DESIGNER_PATH

struct RunResult {
  int status;
  std::string out;
};

// Runs rxdesigner with `args` (a shell command line) in `folder` (empty:
// the test's own working directory); standard output and error together.
RunResult RunDesigner(const std::string& args, const std::string& folder = "") {
  // The output goes to a file because std::system returns only a status. When a folder is given,
  // the cd comes before the redirection, so this path and the program's must be absolute. Error
  // output is redirected after standard output and so lands in the same file. A run ended by a
  // signal gives status -1.
  const std::string out_file = TempFile("rxdesigner.out");
  const std::string command = (folder.empty() ? "" : "cd " + folder + " && ") +
                              std::string(RX_DESIGNER_PATH) + " " + args + " >" + out_file +
                              " 2>&1";
  const int raw = std::system(command.c_str());
  const Bytes out = ReadFile(out_file);
  std::filesystem::remove(out_file);
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, std::string(out.begin(), out.end())};
}

TEST(Designer, ShowsThePaletteVersionAndInspector) {
  const RunResult r = RunDesigner(RX_PACKAGE_PATH);
  ASSERT_EQ(r.status, 0) << r.out;
  for (const char* expected :
       {"[package]\n", "description  Regular Expression Pattern Matching\n", "[palette]\n",
        "Extras  TRegularExpression  TREGULAREXPRESSION 24x24 4-bit\n", "[version]\n",
        "  InternalName      RegularExpression\n", "[properties TRegularExpression]\n"})
    EXPECT_NE(r.out.find(expected), std::string::npos) << expected << "\n" << r.out;
  // Inspector lines: property, type, value, default, stored.
  const std::string meta_line = r.out.substr(r.out.find("\nMetaCharacters.QuoteChar"));
  EXPECT_TRUE(meta_line.starts_with("\nMetaCharacters.QuoteChar  ")) << meta_line;
  EXPECT_NE(meta_line.find("  Char  "), std::string::npos);
  EXPECT_NE(r.out.find("\nCaseSensitive "), std::string::npos);

  EXPECT_EQ(RunDesigner(std::string("--describe ") + RX_PACKAGE_PATH).out, kDescription + "\n");
}

TEST(Designer, ExportsThePaletteBitmapAsBmpAndPng) {
  const std::string bmp_file = TempFile("palette.bmp");
  const std::string png_file = TempFile("palette.png");
  // Old files are removed first, so the ones read below can only come from this run.
  std::filesystem::remove(bmp_file);
  std::filesystem::remove(png_file);
  const RunResult r = RunDesigner(std::string(RX_PACKAGE_PATH) + " --bmp " + bmp_file + " --png " +
                                  png_file + " --scale 8");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, "");

  const auto package = classlib::TPackage::Load(RX_PACKAGE_PATH);
  const auto dib = package->FindResource(TResourceType::rtBitmap, "TREGULAREXPRESSION");
  ASSERT_TRUE(dib);
  const Bytes bmp = ReadFile(bmp_file);
  ASSERT_EQ(bmp.size(), 14 + dib->size());
  EXPECT_EQ(bmp[0], 'B');
  EXPECT_EQ(bmp[1], 'M');
  EXPECT_TRUE(std::equal(dib->begin(), dib->end(), bmp.begin() + 14));

  const classlib::TBitmap picture = classlib::TBitmap::FromDib(*dib);
  rx::testing::DecodedPng png;
  // DecodePng can raise fatal failures of its own, which by themselves would leave only that
  // function. The wrapper ends this test as well, before a half-filled picture is compared.
  ASSERT_NO_FATAL_FAILURE(png = rx::testing::DecodePng(ReadFile(png_file)));
  ASSERT_EQ(png.width, 192u);
  ASSERT_EQ(png.height, 192u);
  // At scale 8 each source pixel becomes a square of 8 by 8, so 24 pixels become 192. Dividing
  // leads back: 0 to 7 give 0, and 191 gives 23.
  for (std::uint32_t y = 0; y < 192; ++y)
    for (std::uint32_t x = 0; x < 192; ++x)
      ASSERT_EQ(png.pixels[y * 192 + x],
                picture.Color(static_cast<int>(x / 8), static_cast<int>(y / 8)));
  std::filesystem::remove(bmp_file);
  std::filesystem::remove(png_file);
}

TEST(Designer, ExitStatusAndErrors) {
  const std::string pkg = RX_PACKAGE_PATH;
  // Each pair is an argument line and the entire expected output, so extra lines or a changed hint
  // fail too. The number '8x' checks that digits followed by other text are refused and not read
  // as 8.
  const std::pair<std::string, std::string> failures[] = {
      {"", "rxdesigner: no PACKAGE given (see rxdesigner --help)\n"},
      {pkg + " " + pkg,
       "rxdesigner: only one PACKAGE, not also '" + pkg + "' (see rxdesigner --help)\n"},
      {pkg + " --scale 0 --png x.png",
       "rxdesigner: option '--scale' wants a whole number from 1 to 64, not '0' (see rxdesigner "
       "--help)\n"},
      {pkg + " --scale=8x --png x.png",
       "rxdesigner: option '--scale' wants a whole number from 1 to 64, not '8x' (see "
       "rxdesigner --help)\n"},
      {pkg + " --png=",
       "rxdesigner: option '--png' needs a file name, not '' (see rxdesigner "
       "--help)\n"},
      {std::string(RX_SHARED_LIBRARY_PATH),
       std::string("rxdesigner: '") + RX_SHARED_LIBRARY_PATH +
           "' is not a package: it exports no GetPackageInfoTable\n"},
      {pkg + " --component TNoSuch --bmp x.bmp",
       "rxdesigner: the package registers no component 'TNoSuch'\n"},
      {pkg + " --bmp /nonexistent/dir/x.bmp",
       "rxdesigner: cannot write '/nonexistent/dir/x.bmp'\n"},
  };
  for (const auto& [args, message] : failures) {
    const RunResult r = RunDesigner(args);
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_EQ(r.out, message) << args;
  }
}

// The option forms of the shared parser, as rxsearch reads them: arguments
// after "=" or as the next word, long-name prefixes, -h, --version ending
// the reading, "--" before a PACKAGE that starts with "-", and one-line
// usage errors with the hint to --help.
TEST(Designer, ReadsOptionsAsTheOtherToolDoes) {
  const std::string pkg = RX_PACKAGE_PATH;
  const std::string png = TempFile("forms.png");
  // The help text is taken once here and serves as the expected output for -h, --he and the case
  // with --help in the middle.
  const RunResult help = RunDesigner("--help");
  ASSERT_EQ(help.status, 0);
  ASSERT_TRUE(help.out.starts_with("Usage: rxdesigner [OPTIONS] PACKAGE\n")) << help.out;
  const std::string hint = " (see rxdesigner --help)\n";
  struct Case {
    std::string args;
    int status;
    std::string out;
    int png_side = 0;  // the PNG written to `png`, when not 0
  };
  // An unambiguous prefix is enough: --sc means --scale and --pn means --png. --vers fits two
  // options and is refused, while --version is accepted because a full name wins, though it also
  // begins --version-info. Reading is in order: --help before an unknown option prints the help,
  // after one it is too late. The sides are 24 times the scale, which is 1 when not given.
  const Case cases[] = {
      {pkg + " --png=" + png, 0, "", 24},
      {pkg + " --png " + png, 0, "", 24},
      {"--scale=8 --png " + png + " " + pkg, 0, "", 192},
      {pkg + " --sc 2 --pn=" + png, 0, "", 48},
      {"-h", 0, help.out},
      {"--he", 0, help.out},
      {pkg + " --help --frobnicate", 0, help.out},
      {"--version", 0, "rxdesigner " RX_PROJECT_VERSION "\n"},
      {"--version " + pkg + " --png", 0, "rxdesigner " RX_PROJECT_VERSION "\n"},
      {"--frobnicate " + pkg, 2, "rxdesigner: unknown option '--frobnicate'" + hint},
      {"--frobnicate --help", 2, "rxdesigner: unknown option '--frobnicate'" + hint},
      {"-x " + pkg, 2, "rxdesigner: unknown option '-x'" + hint},
      {pkg + " --png", 2, "rxdesigner: option '--png' needs an argument" + hint},
      {pkg + " --vers", 2,
       "rxdesigner: option '--vers' is ambiguous (--version-info, --version)" + hint},
      {"--package=yes " + pkg, 2, "rxdesigner: option '--package' takes no argument" + hint},
      {"serve --frobnicate", 2,
       "rxdesigner serve: unknown option '--frobnicate' (see rxdesigner serve --help)\n"},
  };
  for (const Case& c : cases) {
    // Without this, a picture from the case before could pass for one written by this case, or
    // break the check that no file was written.
    std::filesystem::remove(png);
    const RunResult r = RunDesigner(c.args);
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.out;
    EXPECT_EQ(r.out, c.out) << c.args;
    if (c.png_side == 0) {
      EXPECT_FALSE(std::filesystem::exists(png)) << c.args;
      continue;
    }
    rx::testing::DecodedPng picture;
    ASSERT_NO_FATAL_FAILURE(picture = rx::testing::DecodePng(ReadFile(png))) << c.args;
    EXPECT_EQ(picture.width, static_cast<std::uint32_t>(c.png_side)) << c.args;
    EXPECT_EQ(picture.height, static_cast<std::uint32_t>(c.png_side)) << c.args;
  }
  std::filesystem::remove(png);

  // A package whose relative path starts with "-": an option unless "--"
  // comes before it.
  const std::string folder = TempFile("dash");
  std::filesystem::create_directory(folder);
  // The copy replaces a file left by an earlier run that happened to have the same process id. The
  // name begins with "-r", which is why the call without "--" complains about the option '-r'.
  std::filesystem::copy_file(pkg, folder + "/-rx.so",
                             std::filesystem::copy_options::overwrite_existing);
  const RunResult dashed = RunDesigner("--describe -- -rx.so", folder);
  EXPECT_EQ(dashed.status, 0) << dashed.out;
  EXPECT_EQ(dashed.out, kDescription + "\n");
  const RunResult undashed = RunDesigner("--describe -rx.so", folder);
  EXPECT_EQ(undashed.status, 2);
  EXPECT_EQ(undashed.out, "rxdesigner: unknown option '-r'" + hint);
  std::filesystem::remove_all(folder);
}

// Runs rxdesigner with `args`, standard output to `out` and standard error
// to a file; the exit status, or 128 + the signal that ended it.
struct Spawned {
  int status;
  std::string err;
};
Spawned Spawn(const std::vector<std::string>& args, const char* out = "/dev/null") {
  const std::string err_file = TempFile("spawn.err");
  // The child leaves by _exit on each failing path, so it does not run the test program's exit
  // handlers or flush its copied buffers. Status 99 means the outputs could not be set up and 98
  // that the program could not be started; both differ from the 2 that the tests expect from
  // rxdesigner itself.
  const pid_t pid = fork();
  if (pid == 0) {
    const int o = open(out, O_WRONLY);
    const int e = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (o < 0 || e < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0) _exit(99);
    // execv takes pointers to non-const characters but does not change the strings, hence the
    // casts. The pointers refer to args, which stays alive in the child, and the list must end
    // with a null pointer.
    std::vector<char*> argv{const_cast<char*>(RX_DESIGNER_PATH)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // The alarm carries over into the program started by execv. With SIGALRM as 14, a hang comes
    // back as 128 + 14 = 142.
    alarm(30);  // a hang ends as SIGALRM, which the caller sees
    execv(argv[0], argv.data());
    _exit(98);
  }
  int raw = 0;
  waitpid(pid, &raw, 0);
  const Bytes err = ReadFile(err_file);
  std::filesystem::remove(err_file);
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw),
          std::string(err.begin(), err.end())};
}

TEST(Designer, OutputThatCannotBeWrittenIsAnError) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--package", RX_PACKAGE_PATH},
        {"--describe", RX_PACKAGE_PATH},
        {"--help"},
        {"--version"},
        {"serve", "-h"}}) {
    // Each write to /dev/full fails for lack of space. Output that was only buffered must
    // therefore be flushed and checked before exit, or the program would end with status 0. Even
    // the serve form reports this under the plain program name.
    const Spawned r = Spawn(args, "/dev/full");
    EXPECT_EQ(r.status, 2) << args[0];
    EXPECT_EQ(r.err, "rxdesigner: cannot write to standard output: No space left on device\n")
        << args[0];
  }
}

TEST(Designer, PipesAndDevicesAreRefusedWithoutHanging) {
  const std::string fifo = TempFile("designer_fifo.so");
  std::filesystem::remove(fifo);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // The two paths would hang a careless reader in different ways: opening the pipe waits for a
  // writer, and reading /dev/zero does not come to an end. A hang would show as 142 in place of 2.
  for (const std::string& path : {fifo, std::string("/dev/zero")})
    for (const bool describe : {false, true}) {
      std::vector<std::string> args{path};
      if (describe) args.insert(args.begin(), "--describe");
      const Spawned r = Spawn(args);
      EXPECT_EQ(r.status, 2) << path;
      EXPECT_EQ(r.err, "rxdesigner: '" + path + "' is not a package: it is " +
                           (path == fifo ? "a named pipe" : "a device") + "\n");
    }
  std::filesystem::remove(fifo);
}

#ifdef RX_SEAL_PATH
TEST(Designer, APackagesNoteReachesTheTerminalEscaped) {
  // A copy whose description note holds terminal controls and bad bytes,
  // sealed again so that it is a sound package file.
  Bytes copy = ModuleBytes();
  const auto at = std::search(copy.begin(), copy.end(), kDescription.begin(), kDescription.end());
  ASSERT_NE(at, copy.end());
  // The literal is split where the next character is a hex digit, as before "1m" and "abc", since
  // the escape would otherwise take it in.
  const std::string crafted =
      "\x1B]0;owned\x07\x1B[2J\xFF\xC2\x9B"
      "1m\xE2\x80\xAE"
      "abc";
  ASSERT_LE(crafted.size(), kDescription.size());
  // The crafted text is shorter than the description, so the rest is filled with spaces and the
  // module keeps its size and layout. With 25 bytes out of 35 used, the expected output ends in 10
  // spaces.
  std::fill_n(at, kDescription.size(), ' ');
  std::copy(crafted.begin(), crafted.end(), at);
  const std::string path = TempFile("crafted.so");
  WriteFile(path, copy);
  // The changed bytes no longer fit the recorded digest. Without sealing again, the file would be
  // refused as damaged and its description would not be printed.
  ASSERT_EQ(std::system((std::string(RX_SEAL_PATH) + " " + path).c_str()), 0);
  const RunResult r = RunDesigner("--describe " + path);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, "\\e]0;owned\\x07\\e[2J\\xFF\\u{009B}1m\\u{202E}abc" +
                       std::string(kDescription.size() - crafted.size(), ' ') + "\n");
  std::filesystem::remove(path);
}
#endif

// The damaged-package sweep, bounded: cuts spread over the whole file and
// copies with a random byte flipped, each through the designer itself.
TEST(Designer, DamagedCopiesGiveOneLineAndStatusTwo) {
  const Bytes& image = ModuleBytes();
  const std::string path = TempFile("damaged.so");
  const std::string prefix = "rxdesigner: '" + path + "' ";
  std::mt19937 random(2);
  // The ASSERTs leave only this lambda, so after a failure the sweep goes on with the next copy. A
  // crash gives 128 plus its signal, and so is told apart from the orderly status 2.
  const auto check = [&](const std::string& what) {
    for (const bool describe : {false, true}) {
      const Spawned r = describe ? Spawn({"--describe", path}) : Spawn({path});
      ASSERT_EQ(r.status, 2) << what << ": " << r.err;
      ASSERT_TRUE(r.err.starts_with(prefix)) << what << ": " << r.err;
      ASSERT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << what << ": " << r.err;
    }
  };
  for (int i = 0; i < 100; ++i) {
    // The first cut is fixed at 8000 bytes and the others fall anywhere from 0 to one byte short
    // of the whole, so the full, valid image does not occur.
    const std::size_t n = i == 0 ? 8000 : random() % image.size();
    WriteFile(path, Bytes(image.begin(), image.begin() + static_cast<long>(n)));
    check("cut at " + std::to_string(n));
  }
  for (int i = 0; i < 100; ++i) {
    Bytes copy = image;
    const std::size_t at = random() % copy.size();
    copy[at] ^= static_cast<std::uint8_t>(1 + random() % 255);
    WriteFile(path, copy);
    check("byte " + std::to_string(at) + " flipped");
  }
  std::filesystem::remove(path);
}

#endif  // RX_DESIGNER_PATH
#endif  // RX_PACKAGE_PATH

}  // namespace
