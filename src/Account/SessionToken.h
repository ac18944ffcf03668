#pragma once

#include <string>

// The per-process session token `sx`: 8 lower-case hex digits, drawn once
// from the cryptographic random source (it is a cipher key for the answers).
const std::string& sessionToken();
