/*
 * Draws the token on the first call only; the function-local static then returns the same eight
 * zero-padded digits.
 */
#include "SessionToken.h"

#include <QRandomGenerator>

#include <cstdio>

const std::string& sessionToken() {
    static const std::string token = [] {
        char text[9];
        std::snprintf(text, sizeof text, "%08x", QRandomGenerator::system()->generate());
        return std::string(text);
    }();
    return token;
}
