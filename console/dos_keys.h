// The DOS key bytes that getche returns and the programs act on, and the PC scan codes that
// follow the extended-key prefix. Every part of the programs and their tests names a key from
// here, so that a key's byte is written once.
#pragma once

#include <array>

namespace sc::dos {

inline constexpr unsigned char kExtended = 0;  // an extended key follows: its scan code is next
inline constexpr unsigned char kCtrlC = 3;
inline constexpr unsigned char kBackspace = 8;
inline constexpr unsigned char kTab = 9;
inline constexpr unsigned char kLineFeed = 10;  // Ctrl-J
inline constexpr unsigned char kEnter = 13;
inline constexpr unsigned char kEsc = 27;

// The scan codes of an extended key: alone, with Shift, with Ctrl, with Alt. Shift alone
// changes none of the cursor keys' codes.
struct ScanCodes {
  unsigned char plain, shift, ctrl, alt;
};

inline constexpr ScanCodes kUp{72, 72, 141, 152};
inline constexpr ScanCodes kDown{80, 80, 145, 160};
inline constexpr ScanCodes kLeft{75, 75, 115, 155};
inline constexpr ScanCodes kRight{77, 77, 116, 157};
inline constexpr ScanCodes kHome{71, 71, 119, 151};
inline constexpr ScanCodes kEnd{79, 79, 117, 159};
inline constexpr ScanCodes kPgUp{73, 73, 132, 153};
inline constexpr ScanCodes kPgDn{81, 81, 118, 161};
inline constexpr ScanCodes kInsert{82, 82, 146, 162};
inline constexpr ScanCodes kDelete{83, 83, 147, 163};
// F1 to F12.
inline constexpr std::array<ScanCodes, 12> kFunction = {{
    {59, 84, 94, 104},
    {60, 85, 95, 105},
    {61, 86, 96, 106},
    {62, 87, 97, 107},
    {63, 88, 98, 108},
    {64, 89, 99, 109},
    {65, 90, 100, 110},
    {66, 91, 101, 111},
    {67, 92, 102, 112},
    {68, 93, 103, 113},
    {133, 135, 137, 139},
    {134, 136, 138, 140},
}};

// The extended keys that are no cursor or function key.
inline constexpr unsigned char kScanNul = 3;  // Ctrl-@: the prefix, then 3
inline constexpr unsigned char kScanAltBackspace = 14;
inline constexpr unsigned char kScanShiftTab = 15;
inline constexpr unsigned char kScanAltEnter = 28;
// Alt with a letter, digit or punctuation key: the first scan code of each row of the PC
// keyboard ("qwertyuiop[]", "asdfghjkl;'`", "\zxcvbnm,./", "1234567890-="), the rest in order.
inline constexpr unsigned char kScanAltQ = 16;
inline constexpr unsigned char kScanAltA = 30;
inline constexpr unsigned char kScanAltBackslash = 43;
inline constexpr unsigned char kScanAlt1 = 120;

}  // namespace sc::dos
