// Text-form writing and reading.
//
// Writing walks the published properties with an explicit stack: a class
// property's sub-object is pushed and its properties come out under the
// dotted prefix before the walk goes on with the next property.  Reading
// parses the whole text into lines first (syntax errors come out before
// anything is set), then applies them to a scratch copy of the target and,
// when all were accepted, copies the named top-level properties over.
#include "classlib/Forms.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <set>
#include <vector>

#include "classlib/Object.h"

namespace classlib {

namespace {

// Converts a component's published properties to text and back, with the type information
// (TPropInfo, TClassInfo) supplying names, getters and setters. The writing side starts at
// WriteComponentToText, which formats values through FormatPropValue and QuoteFormString and names
// handlers through HandlerName. On the reading side ParseForm splits the text, Resolve finds the
// property a dotted path means, and ParseValue turns the value text into a TPropValue, undoing the
// quoting. CreateComponentFromText makes a new component and hands it to ReadComponentFromText.
// Failures found here are thrown as EFormError, with the line number when reading.
constexpr std::string_view kWhitespace = " \t\r";

// Returns a view into the same characters, so the result lives no longer than the caller's text.
// Because '\r' counts as whitespace, the CR left over from a CR LF line end disappears here.
std::string_view Trim(std::string_view s) {
  const auto first = s.find_first_not_of(kWhitespace);
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(kWhitespace);
  return s.substr(first, last - first + 1);
}

// Folds A to Z by hand, so the result does not depend on the locale; bytes outside ASCII must
// match exactly.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) {
             return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
           };
           return lower(x) == lower(y);
         });
}

// ---- writing ----------------------------------------------------------------

// The name under which `holder` publishes `method`, or empty.
std::string_view PublishedName(const TObject& holder, const TMethod& method) {
  // Starts at the object's own class and climbs to its ancestors, so a method published by a
  // derived class is found first. Each candidate is bound to the holder and compared by both code
  // and data: the same method bound to another object of the class does not match.
  for (const TClassInfo* c = &holder.ClassInfo(); c != nullptr; c = c->Parent)
    for (const TMethodInfo& m : c->Methods)
      // Bind only reads the object's address; the cast lets it take a TObject&.
      if (const TMethod bound = m.Bind(const_cast<TObject&>(holder));
          bound.Code == method.Code && bound.Data == method.Data)
        return m.Name;
  return {};
}

// Tries the component, then its owner, the owner's owner and so on, and takes the nearest match.
// The text keeps the bare name and not which object matched, so a later read must pass that object
// as root for the handler to bind to it again. `path` serves the error message.
std::string HandlerName(const TComponent& component, const TMethod& method, std::string_view path) {
  for (const TComponent* c = &component; c != nullptr; c = c->Owner())
    if (const std::string_view name = PublishedName(*c, method); !name.empty())
      return std::string(name);
  throw EFormError(
      0, Format("Cannot store %s of %s: its handler is not a published method of "
                "the component or of its owners",
                {path, component.Name().empty() ? component.ClassName() : component.Name()}));
}

// One level of the walk in WriteComponentToText: an object whose properties are being written, and
// how far the walk has got. `next` indexes the property to visit when control returns to this
// frame.
struct WriteFrame {
  std::string prefix;  // "" or "MetaCharacters."
  const TPersistent* object;
  std::vector<const TPropInfo*> props;
  std::size_t next = 0;
};

// ---- reading ----------------------------------------------------------------

struct Line {
  std::int64_t number;
  std::string_view path;
  std::string_view value;
};

// The views point into the text given to ParseForm, so that text must outlive the Form. A
// header_line of 0 means that no header has been seen yet, which works because lines are numbered
// from 1.
struct Form {
  std::int64_t header_line = 0;
  std::string_view owner_name;
  std::string_view name;
  std::string_view class_name;
  std::vector<Line> lines;
};

// A small state machine: until header_line is set, a non-blank line must be the header; then come
// property lines up to 'end'; after that, blank lines alone are accepted. Property names and
// values are not checked here, since that needs the class.
Form ParseForm(std::string_view text) {
  Form form;
  bool ended = false;
  std::int64_t number = 0;  // 64-bit: a form may have more than 2^31 lines
  std::size_t pos = 0;
  // The comparison is <= so that a last line without a line feed, and even an empty text, gets a
  // turn. At the end of the text eol equals its size, pos becomes size + 1 and the loop stops.
  while (pos <= text.size()) {
    const std::size_t eol = std::min(text.find('\n', pos), text.size());
    const std::string_view raw = text.substr(pos, eol - pos);
    pos = eol + 1;
    ++number;
    const std::string_view line = Trim(raw);
    if (line.empty()) continue;
    if (ended) throw EFormError(number, "text after the closing 'end'");
    if (form.header_line == 0) {
      // The size test comes before line[6] is read. The whitespace test keeps a word such as
      // "objects" from passing as the keyword.
      if (!line.starts_with("object") || line.size() == 6 ||
          kWhitespace.find(line[6]) == std::string_view::npos)
        throw EFormError(number, "a form starts with 'object Name: Class'");
      const std::string_view rest = Trim(line.substr(6));
      const auto colon = rest.find(':');
      if (colon == std::string_view::npos)
        throw EFormError(number, "a form starts with 'object Name: Class'");
      const std::string_view qualified = Trim(rest.substr(0, colon));
      form.class_name = Trim(rest.substr(colon + 1));
      // Splits at the last dot: "Form1.Finder" gives owner "Form1" and name "Finder". "Form1."
      // leaves the name empty, which is allowed, while an owner part must be a valid identifier
      // whenever a dot is present.
      if (const auto dot = qualified.rfind('.'); dot != std::string_view::npos) {
        form.owner_name = qualified.substr(0, dot);
        form.name = qualified.substr(dot + 1);
        if (!IsValidIdent(form.owner_name))
          throw EFormError(number, Format("bad owner name '%s'", {form.owner_name}));
      } else {
        form.name = qualified;
      }
      if (!form.name.empty() && !IsValidIdent(form.name))
        throw EFormError(number, Format("bad component name '%s'", {form.name}));
      if (!IsValidIdent(form.class_name))
        throw EFormError(number, Format("bad class name '%s'", {form.class_name}));
      form.header_line = number;
      continue;
    }
    // The match is exact and case-sensitive, and it is made before the search for '=', because a
    // bare "end" would otherwise be refused as a malformed property line.
    if (line == "end") {
      ended = true;
      continue;
    }
    // Splitting at the first '=' leaves later ones to the value, so X = 'a=b' gives the path X and
    // the value 'a=b'.
    const auto equals = line.find('=');
    if (equals == std::string_view::npos)
      throw EFormError(number, Format("expected 'Property = Value', found '%s'", {line}));
    const std::string_view path = Trim(line.substr(0, equals));
    if (path.empty()) throw EFormError(number, "a property line needs a property name");
    form.lines.push_back({number, path, Trim(line.substr(equals + 1))});
  }
  if (form.header_line == 0) throw EFormError(number, "the form is empty");
  if (!ended) throw EFormError(number, "the form has no closing 'end'");
  return form;
}

// Parses a string value: quoted runs and #n codes.
AnsiString ParseString(std::string_view text, std::int64_t line) {
  // An empty string has to be written as '' in a form; nothing at all after the equals sign is an
  // error.
  if (text.empty()) throw EFormError(line, "missing value");
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '\'') {
      ++i;
      for (;;) {
        if (i >= text.size()) throw EFormError(line, "unterminated string");
        if (text[i] == '\'') {
          // A doubled quote stands for one quote and keeps the run open; a single one closes it.
          // In 'c''' the c is taken, the next two quotes add one quote, and the last closes the
          // run, giving the two characters c and '.
          if (i + 1 < text.size() && text[i + 1] == '\'') {
            out += '\'';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        out += text[i++];
      }
    } else if (text[i] == '#') {
      ++i;
      unsigned code = 0;
      // from_chars stops at the first non-digit, so in #13#10 it reads 13 and leaves i on the
      // second '#'. A '#' without digits, a sign, a number too big for unsigned and a code such as
      // 256 all end in the error below.
      const auto [end, ec] = std::from_chars(text.data() + i, text.data() + text.size(), code);
      if (ec != std::errc() || end == text.data() + i || code > 255)
        throw EFormError(line, "a '#' code must be a number from 0 to 255");
      i = static_cast<std::size_t>(end - text.data());
      out += static_cast<char>(code);
    } else {
      // Runs and codes must touch: a space between them, as in 'a' #13, lands here.
      throw EFormError(line, Format("bad string value '%s'", {text}));
    }
  }
  return AnsiString(std::move(out));
}

// Checks the text against the property's kind and returns the variant alternative that the kind's
// setter expects. Nothing is set here. `root` matters for handlers alone.
TPropValue ParseValue(const TPropInfo& prop, std::string_view text, TComponent* root,
                      std::int64_t line) {
  switch (prop.Kind) {
    case TTypeKind::tkBool:
      if (EqualsIgnoringCase(text, "True")) return true;
      if (EqualsIgnoringCase(text, "False")) return false;
      throw EFormError(line, Format("%s expects True or False, not '%s'", {prop.Name, text}));
    case TTypeKind::tkInteger: {
      std::int64_t value = 0;
      const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
      // Requiring `end` to reach the end of the text refuses trailing characters, as in "12x".
      // Values beyond 64 bits are reported through `ec`, and a leading '+' is refused because
      // from_chars does not accept one.
      if (ec != std::errc() || end != text.data() + text.size() || text.empty())
        throw EFormError(line, Format("%s expects an integer, not '%s'", {prop.Name, text}));
      return value;
    }
    case TTypeKind::tkChar: {
      const AnsiString s = ParseString(text, line);
      if (s.Length() != 1)
        throw EFormError(line, Format("%s expects one character, not '%s'", {prop.Name, text}));
      // AnsiString counts from 1, so s[1] is the first and, after the length check, the sole
      // character.
      return s[1];
    }
    case TTypeKind::tkString:
      return ParseString(text, line);
    case TTypeKind::tkMethod: {
      if (EqualsIgnoringCase(text, "nil")) return TMethod{};
      if (!IsValidIdent(text))
        throw EFormError(line, Format("%s expects a handler name, not '%s'", {prop.Name, text}));
      if (root == nullptr)
        throw EFormError(line, Format("cannot bind %s to '%s': no root to look the handler up in",
                                      {prop.Name, text}));
      const TMethodInfo* method = GetMethodInfo(root->ClassInfo(), text);
      if (method == nullptr)
        throw EFormError(line, Format("%s publishes no method '%s'", {root->ClassName(), text}));
      // Signatures are compared when both sides declare one; if either is null, the method is
      // accepted by name alone.
      if (method->Signature != nullptr && prop.MethodType != nullptr &&
          *method->Signature != *prop.MethodType)
        throw EFormError(line, Format("method '%s' does not fit %s", {text, prop.Name}));
      return method->Bind(*root);
    }
    case TTypeKind::tkClass:
      break;
  }
  throw EFormError(line, Format("%s holds an object: set its sub-properties (%s.Name = Value)",
                                {prop.Name, prop.Name}));
}

// The object and property that `path` names, starting at `instance`.
std::pair<TPersistent*, const TPropInfo*> Resolve(TPersistent& instance, std::string_view path,
                                                  std::int64_t line) {
  // Follows the path one dotted segment at a time. For "MetaCharacters.QuoteChar" the first round
  // finds the class property and moves `object` to its sub-object; the second finds QuoteChar
  // there and returns it with that sub-object, on which the caller must then call the setter.
  TPersistent* object = &instance;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = path.find('.', start);
    const std::string_view segment =
        path.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    const TPropInfo* prop = GetPropInfo(object->ClassInfo(), segment);
    if (prop == nullptr)
      throw EFormError(line,
                       Format("unknown property '%s'", {path.substr(0, start + segment.size())}));
    if (dot == std::string_view::npos) return {object, prop};
    if (prop->Kind != TTypeKind::tkClass)
      throw EFormError(line, Format("property '%s' has no sub-properties", {segment}));
    object = std::get<TPersistent*>(prop->Get(*object));
    if (object == nullptr)
      throw EFormError(line, Format("property '%s' holds no object", {segment}));
    start = dot + 1;
  }
}

}  // namespace

std::string QuoteFormString(std::string_view bytes) {
  if (bytes.empty()) return "''";
  std::string out;
  bool quoted = false;
  // Opens and closes quotes as bytes change between printable and not, so a, CR, b becomes
  // 'a'#13'b'. A digit after a code cannot be misread as part of it, because it stands inside its
  // own quotes: CR followed by 5 gives #13'5'.
  for (const char ch : bytes) {
    // Without the cast, a byte above 127 would be negative where char is signed, and its code
    // would come out with a minus sign.
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 32 && c <= 126) {
      if (!quoted) out += '\'';
      quoted = true;
      out += ch;
      if (ch == '\'') out += '\'';
    } else {
      if (quoted) out += '\'';
      quoted = false;
      out += '#';
      out += std::to_string(c);
    }
  }
  if (quoted) out += '\'';
  return out;
}

// `value` must hold the alternative that belongs to `kind`; otherwise std::get throws
// std::bad_variant_access. The results for objects and handlers, "(TFoo)" or "(handler)", are
// descriptions that ParseValue does not read back.
std::string FormatPropValue(TTypeKind kind, const TPropValue& value) {
  switch (kind) {
    case TTypeKind::tkBool:
      return std::get<bool>(value) ? "True" : "False";
    case TTypeKind::tkChar: {
      const char c = static_cast<char>(std::get<unsigned char>(value));
      return QuoteFormString(std::string_view(&c, 1));
    }
    case TTypeKind::tkInteger:
      return std::to_string(std::get<std::int64_t>(value));
    case TTypeKind::tkString:
      return QuoteFormString(std::get<AnsiString>(value).View());
    case TTypeKind::tkClass: {
      const TPersistent* object = std::get<TPersistent*>(value);
      if (object == nullptr) return "nil";
      // Appended, not "(" + string: GCC 12 at -O3 warns wrongly (-Wrestrict) on that form.
      std::string text = "(";
      text += object->ClassName();
      text += ')';
      return text;
    }
    case TTypeKind::tkMethod:
      return std::get<TMethod>(value) ? "(handler)" : "nil";
  }
  return {};
}

std::string WriteComponentToText(const TComponent& component) {
  std::string text = "object ";
  if (component.Owner() != nullptr && !component.Owner()->Name().empty())
    text += component.Owner()->Name() + ".";
  text += component.Name() + ": " + std::string(component.ClassName()) + "\n";

  std::vector<WriteFrame> stack;
  // Holds the objects already entered, beginning with the component. It stops the walk from
  // looping when sub-objects refer back to each other, and a sub-object reachable by two
  // properties is written under the first.
  std::set<const TPersistent*> visited{&component};
  stack.push_back({"", &component, GetPropList(component.ClassInfo())});
  while (!stack.empty()) {
    WriteFrame& frame = stack.back();
    if (frame.next == frame.props.size()) {
      stack.pop_back();
      continue;
    }
    // `next` advances before anything is pushed, so the walk resumes after this property when the
    // sub-object's frame is popped. `prop` refers to the type information and not to the frame, so
    // it stays valid when the stack grows.
    const TPropInfo& prop = *frame.props[frame.next++];
    if (!prop.Stored) continue;
    const std::string path = frame.prefix + std::string(prop.Name);
    if (prop.Kind == TTypeKind::tkClass) {
      const TPersistent* sub = std::get<TPersistent*>(prop.Get(*frame.object));
      if (sub != nullptr && visited.insert(sub).second)
        stack.push_back({path + ".", sub, GetPropList(sub->ClassInfo())});  // invalidates frame
      continue;
    }
    // Object properties are handled before this test: they get no line of their own, and their
    // sub-properties are compared with their own defaults one by one.
    if (IsDefaultValue(prop, *frame.object)) continue;
    const TPropValue value = prop.Get(*frame.object);
    text += "  " + path + " = ";
    text += prop.Kind == TTypeKind::tkMethod
                ? HandlerName(component, std::get<TMethod>(value), path)
                : FormatPropValue(prop.Kind, value);
    text += "\n";
  }
  text += "end\n";
  return text;
}

void ReadComponentFromText(std::string_view text, TComponent& component, TComponent* root) {
  const Form form = ParseForm(text);
  const TClassInfo& info = component.ClassInfo();
  // The class name must match exactly, including case; a form for a parent or derived class is
  // refused.
  if (form.class_name != info.Name)
    throw EFormError(form.header_line,
                     Format("the form describes a %s, not a %s", {form.class_name, info.Name}));
  if (info.Create == nullptr)
    throw EFormError(form.header_line, Format("class %s cannot be created", {info.Name}));

  // The scratch copy: the target's values through the writers, Name aside.
  std::unique_ptr<TComponent> scratch(info.Create(nullptr));
  const std::vector<const TPropInfo*> props = GetPropList(info);
  try {
    // Values go through the setters in list order, so a setter that refuses one ends the read
    // here, before the target is changed. Properties without a setter are skipped.
    for (const TPropInfo* prop : props)
      if (prop->Name != "Name" && prop->Set != nullptr) prop->Set(*scratch, prop->Get(component));
  } catch (const Exception& e) {
    throw EFormError(form.header_line, Format("cannot copy the %s: %s", {info.Name, e.Message()}));
  }

  std::vector<const TPropInfo*> touched;  // top-level properties the form names
  for (const Line& line : form.lines) {
    // The path is resolved afresh for each line from the scratch copy, so a line sees the effect
    // of those before it. When a property is named twice, the last value wins.
    const auto [object, prop] = Resolve(*scratch, line.path, line.number);
    if (!prop->Stored || prop->Set == nullptr)
      throw EFormError(
          line.number,
          Format("property '%s' is not stored in forms%s",
                 {line.path, prop->Name == "Name" ? " (the header names the component)" : ""}));
    const TPropValue value = ParseValue(*prop, line.value, root, line.number);
    try {
      prop->Set(*object, value);
    } catch (const EFormError&) {
      throw;
    } catch (const Exception& e) {
      throw EFormError(line.number, Format("cannot set %s: %s", {line.path, e.Message()}));
    }
    // Copying to the target works on whole top-level properties, so "MetaCharacters.QuoteChar"
    // marks MetaCharacters. A path without a dot is taken whole, since substr accepts npos as a
    // length.
    const std::string_view top = line.path.substr(0, line.path.find('.'));
    const TPropInfo* top_prop = GetPropInfo(info, top);
    if (std::find(touched.begin(), touched.end(), top_prop) == touched.end())
      touched.push_back(top_prop);
  }

  // Everything was accepted: the name first (it alone can still be refused),
  // then the named properties in declaration order.
  if (form.name != component.Name()) {
    try {
      component.SetName(form.name);
    } catch (const Exception& e) {
      throw EFormError(form.header_line, e.Message());
    }
  }
  // Walks `props` and not `touched`, so the order of the form's lines does not decide the order of
  // setting. The search compares pointers, which relies on GetPropList and GetPropInfo giving the
  // same TPropInfo object for a property.
  for (const TPropInfo* prop : props)
    if (std::find(touched.begin(), touched.end(), prop) != touched.end())
      prop->Set(component, prop->Get(*scratch));
}

std::unique_ptr<TComponent> CreateComponentFromText(std::string_view text, TComponent* owner,
                                                    TComponent* root) {
  // This first parse supplies the class name; ReadComponentFromText parses the text again for the
  // rest.
  const Form form = ParseForm(text);
  const TClassInfo* info = FindClass(form.class_name);
  if (info == nullptr)
    throw EFormError(form.header_line, Format("unknown class '%s'", {form.class_name}));
  if (info->Create == nullptr)
    throw EFormError(form.header_line, Format("class %s cannot be created", {info->Name}));
  // The unique_ptr destroys the new component if the read below throws.
  std::unique_ptr<TComponent> component(info->Create(owner));
  ReadComponentFromText(text, *component, root);
  return component;
}

}  // namespace classlib
