// An application's use of the component: a pattern, a rewrite handler that
// anchors it, a progress handler that draws a bar and can stop the search,
// and searches over a string and a file stream.
//
//   search_example [PATTERN [FILE]]
#include <cstdio>
#include <filesystem>
#include <string>

#include "RegularExpression/RegularExpression.h"

namespace {

using classlib::AnsiString;
using classlib::TObject;
using rx::TRegExprStage;

class Application {
 public:
  // Called just before the pattern is compiled: may rewrite what is compiled.
  void AnchorAtEnd(TObject* sender, AnsiString& pattern) {
    if (!anchor_) return;
    auto& re = static_cast<rx::TRegularExpression&>(*sender);
    pattern = pattern + std::string(1, static_cast<char>(re.MetaCharacters().EndOfLine()));
  }

  // Called before, during and after each search; false stops it.
  bool ShowProgress(TObject* /*sender*/, TRegExprStage stage, std::uint8_t percent) {
    if (stage == rx::resSearchExpressionAbort) {
      std::fprintf(stderr, "\n  search stopped\n");
      return true;
    }
    if (percent != last_percent_ || stage != rx::resSearchExpressionStep) {
      std::fprintf(stderr, "\r  [%-20.*s] %3u%%", percent / 5, "####################", percent);
      last_percent_ = percent;
    }
    const bool go_on = percent <= stop_at_;
    if (stage == rx::resSearchExpressionFinish || !go_on) std::fprintf(stderr, "\n");
    return go_on;
  }

  bool anchor_ = false;
  unsigned stop_at_ = 100;

 private:
  unsigned last_percent_ = 255;
};

}  // namespace

int main(int argc, char** argv) {
  Application app;
  rx::TRegularExpression re(nullptr);
  re.SetRegularExpression(argc > 1 ? argv[1] : "[a-z]+@[a-z]+\\.com");
  re.SetOnBuildTokenList(rx::TBuildTokenListEvent::Bind<&Application::AnchorAtEnd>(app));
  re.SetOnProgress(rx::TRegExprProgressEvent::Bind<&Application::ShowProgress>(app));

  const AnsiString text = "Write to bob@example.com or to ann@example.com";
  std::printf("pattern «%s» in a string: %lld\n", re.RegularExpression().c_str(),
              static_cast<long long>(re.SearchString(text)));

  app.anchor_ = true;
  re.BuildTokenListDeferred(false);  // the rewrite changed: compile again
  std::printf("anchored at the end: %lld\n", static_cast<long long>(re.SearchString(text)));
  app.anchor_ = false;
  re.BuildTokenListDeferred(false);

  try {
    std::string path;
    if (argc > 2) {
      path = argv[2];
    } else {
      path = (std::filesystem::temp_directory_path() / "search_example.txt").string();
      classlib::TFileStream out(path, classlib::fmCreate);
      std::string body(100000, '.');
      body += "carol@example.com";
      out.WriteBuffer(body.data(), static_cast<std::int64_t>(body.size()));
    }
    classlib::TFileStream file(path, classlib::fmOpenRead);
    std::printf("in file %s: %lld\n", path.c_str(), static_cast<long long>(re.SearchStream(file)));
    app.stop_at_ = 40;  // a handler that gives up part way
    std::printf("stopped at 40%%: %lld\n", static_cast<long long>(re.SearchStream(file)));
    if (argc <= 2) std::filesystem::remove(path);
  } catch (const classlib::Exception& e) {
    std::fprintf(stderr, "search_example: %s\n", e.what());
    return 2;
  }
  return 0;
}
