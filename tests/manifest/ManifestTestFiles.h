#pragma once

#include <string>

// Writes bytes to a new temporary file and returns its path; the caller deletes it.
std::wstring WriteTemporaryFile(const std::string& bytes);
