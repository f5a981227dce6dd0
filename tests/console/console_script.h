// What the console_script test program shows on the kept row, for the tests that run it (UTF-8).
#pragma once

namespace sc::script {

// Longer than any test's terminal is wide.
inline constexpr const char* kLongRow =
    "обезательно -> обязательно, обязательна, обязательны, обязателен, обязательство; "
    "спосибо -> спасибо, способы, спасибу";
inline constexpr const char* kShortRow = "кот -> кит";

}  // namespace sc::script
