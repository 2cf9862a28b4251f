// Character classification in the ANSI code page (Windows-1252), as the system applies it to
// the characters of WM_CHAR and to anything passed as a CHAR.
#include "win32_api.h"

#include <array>

namespace {

enum CharClass : unsigned char { Other = 0, Letter = 1, Digit = 2 };

constexpr std::array<unsigned char, 256> MakeClasses()
{
    std::array<unsigned char, 256> classes{};
    for (int c = 'A'; c <= 'Z'; ++c)
        classes[c] = Letter;
    for (int c = 'a'; c <= 'z'; ++c)
        classes[c] = Letter;
    for (int c = '0'; c <= '9'; ++c)
        classes[c] = Digit;
    // The superscript digits count as digits.
    for (int c : {0xB2, 0xB3, 0xB9})
        classes[c] = Digit;
    // Latin letters above ASCII: Ƒ Š Œ Ž š œ ž Ÿ ª µ º and the accented blocks without × and ÷.
    for (int c : {0x83, 0x8A, 0x8C, 0x8E, 0x9A, 0x9C, 0x9E, 0x9F, 0xAA, 0xB5, 0xBA})
        classes[c] = Letter;
    for (int c = 0xC0; c <= 0xFF; ++c)
        if (c != 0xD7 && c != 0xF7)
            classes[c] = Letter;
    return classes;
}

constexpr std::array<unsigned char, 256> charClasses = MakeClasses();

unsigned char ClassOf(CHAR ch) { return charClasses[static_cast<unsigned char>(ch)]; }

} // namespace

BOOL IsCharAlphaA(CHAR ch) { return ClassOf(ch) == Letter; }
BOOL IsCharAlphaNumericA(CHAR ch) { return ClassOf(ch) != Other; }
