/*
 * Streams a whole file into a string; a failed open becomes an error naming the file, an empty
 * file yields empty text.
 */
#include "services/cloud/text_file.h"

#include <fstream>
#include <sstream>

#include "services/protocol/cloud/error_kinds.h"

namespace skyduel::cloud {

Result<std::string> ReadTextFile(const std::string& file) {
  std::ifstream in(file);
  if (!in) return MakeError(kind::kUnavailable, "cannot read " + file);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace skyduel::cloud
