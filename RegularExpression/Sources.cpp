// The stream source's character access: one seek and one byte per call.
#include "RegularExpression/Sources.h"

namespace rx {

unsigned char TStreamSource::GetCharacter(std::int64_t index) {
  stream_.SetPosition(index - 1);
  unsigned char c = 0;
  stream_.ReadBuffer(&c, 1);
  return c;
}

}  // namespace rx
