#pragma once
// Replaces a file's contents all at once: write a temporary file beside it,
// flush it to disk, rename over the old one.

#include <string>
#include <string_view>

namespace engine {

// Returns false and fills `error` on failure; the old file is left untouched.
bool WriteFileAtomically(const std::string& path, std::string_view contents, std::string& error,
                         bool ownerOnly = false);
bool ReadWholeFile(const std::string& path, std::string& out);

}  // namespace engine
