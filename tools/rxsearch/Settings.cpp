// Parsing -m ROLE=CHAR and applying the settings to a component.
//
// Roles are found by name in the published-property information of
// TMetaCharacters and written through the property's own writer, so the
// component's duplicate check and its message apply unchanged.
#include "Settings.h"

#include <charconv>

#include "Error.h"
#include "classlib/Exceptions.h"
#include "classlib/Forms.h"

namespace rxsearch {
namespace {

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::vector<const classlib::TPropInfo*> Roles() {
  std::vector<const classlib::TPropInfo*> roles;
  for (const classlib::TPropInfo* prop : classlib::GetPropList(rx::TMetaCharacters::kClassInfo))
    if (prop->Kind == classlib::TTypeKind::tkChar) roles.push_back(prop);
  return roles;
}

// CHAR: exactly one byte, or 0x (0X) followed by one or two hex digits.
bool ParseCharacter(std::string_view text, unsigned char& out) {
  if (text.size() == 1) {
    out = static_cast<unsigned char>(text[0]);
    return true;
  }
  if (text.size() < 3 || text.size() > 4 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X'))
    return false;
  unsigned value = 0;
  const char* first = text.data() + 2;
  const char* last = text.data() + text.size();
  const auto [end, ec] = std::from_chars(first, last, value, 16);
  if (ec != std::errc() || end != last) return false;
  out = static_cast<unsigned char>(value);
  return true;
}

}  // namespace

std::string RoleNames() {
  std::string names;
  for (const classlib::TPropInfo* prop : Roles()) {
    if (!names.empty()) names += ", ";
    names += prop->Name;
  }
  return names;
}

Setting ParseMetaSetting(std::string_view arg) {
  const std::size_t eq = arg.find('=');
  if (eq == std::string_view::npos)
    throw Error("--meta '" + std::string(arg) + "': ROLE=CHAR expected");
  const std::string_view name = arg.substr(0, eq);
  const std::string_view character = arg.substr(eq + 1);
  Setting setting;
  setting.kind = Setting::Kind::kMeta;
  setting.context = std::string(arg);
  for (const classlib::TPropInfo* prop : Roles())
    if (SameNameIgnoringCase(prop->Name, name)) setting.role = prop;
  if (setting.role == nullptr)
    throw Error("unknown metacharacter role '" + std::string(name) + "' (roles: " + RoleNames() +
                ")");
  if (!ParseCharacter(character, setting.value))
    throw Error("--meta '" + std::string(arg) +
                "': CHAR must be one character or a byte code 0xNN");
  return setting;
}

void ApplySettings(std::span<const Setting> settings, rx::TRegularExpression& re) {
  for (const Setting& setting : settings) {
    try {
      switch (setting.kind) {
        case Setting::Kind::kCaseSensitive:
          re.SetCaseSensitive(setting.flag);
          break;
        case Setting::Kind::kMeta:
          setting.role->Set(re.MetaCharacters(), classlib::TPropValue(setting.value));
          break;
        case Setting::Kind::kForm:
          // No root: a form that names a handler is refused, as the tool
          // publishes none.
          classlib::ReadComponentFromText(setting.text, re, nullptr);
          break;
        case Setting::Kind::kPattern:
          re.SetRegularExpression(classlib::AnsiString(setting.text));
          break;
      }
    } catch (const classlib::Exception& e) {
      throw Error(setting.context + ": " + e.Message());
    }
  }
}

}  // namespace rxsearch
