#pragma once

#include <cstddef>
#include <string>

// Replaces the plain query in `buffer` by `base` + the query enciphered with
// the configuration key. Returns 1 when done; 0, leaving the buffer as it was,
// when the buffer is missing, enciphering fails or the address would be
// longer than capacity - 2 characters.
int BuildMobiUrl(char* buffer, std::size_t capacity, const std::string& base,
                 const std::string& configKey);
