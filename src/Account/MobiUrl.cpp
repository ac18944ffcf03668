/*
 * Rewrites a C buffer in place. Its plain query, read up to the first NUL or the capacity, is
 * enciphered and replaced by the base address plus the cipher.
 */
#include "MobiUrl.h"

#include <cstring>

#include "Core/Common/DolCode.h"

int BuildMobiUrl(char* buffer, std::size_t capacity, const std::string& base,
                 const std::string& configKey) {
    if (buffer == nullptr || capacity < 2) return 0;
    std::string cipher;
    if (vesk::DolEncrypt(cipher, configKey, std::string(buffer, strnlen(buffer, capacity))) < 0)
        return 0;
    const std::string address = base + cipher;
    if (address.size() > capacity - 2) return 0;
    std::memcpy(buffer, address.c_str(), address.size() + 1);
    return 1;
}
