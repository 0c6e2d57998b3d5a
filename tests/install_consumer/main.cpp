// Links against the installed library and checks one search.
#include "RegularExpression/RegularExpression.h"

int main() {
  rx::TRegularExpression re(nullptr);
  re.SetRegularExpression("a+b");
  return re.SearchString("xaab") == 2 ? 0 : 1;
}
