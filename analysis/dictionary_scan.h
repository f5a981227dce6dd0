// The dictionary scan: "dict.dat" read from where it stands until a token equals the root or the
// whole word, done on whole buffers of the reader at a time instead of token by token.
#pragma once

#include "analysis/analysis_rules.h"
#include "analysis/text.h"
#include "analysis/token_file.h"

namespace sc {

// The instructions the search runs on: AVX2 (with BMI2) or SSE2, 32 or 16 bytes at a time, or
// plain C++, one byte at a time.
enum class ScanKernel { avx2, sse2, portable };

// What one token read from the dictionary tells the scan: the scan ends (no token left, or one
// beginning with a zero byte), the token matches, or the scan goes on.
enum class TokenVerdict { end, match, other };

// Reads the next token of fd and compares it with koren and slovo; a token that does not fit in
// 29 bytes matches nothing, never as its first 29 bytes.
TokenVerdict next_token(const Text& koren, const Text& slovo, TokenFile& fd,
                        const AnalysisRules& rules);

// The fastest kernel this processor runs.
ScanKernel best_scan_kernel();

// The verdict of reading fd token by token from where it stands until a token equals koren or
// slovo under ident (a token that does not fit in 29 bytes matching nothing, a token beginning
// with a zero byte ending the scan), and fd left just past the same token. The reader's buffer is
// searched for the folded texts standing as whole tokens; wherever a zero byte, a 26 or a 13 that
// joins two runs makes the bytes differ from the tokens, that token is read by the reader itself.
bool fast_scan_dictionary(const Text& koren, const Text& slovo, TokenFile& fd,
                          const AnalysisRules& rules, ScanKernel kernel = best_scan_kernel());

// Reads fd token by token from where it stands until a token equals koren or slovo. The scan
// ends at a token whose first byte is zero (the end of the file included); a token that does not
// fit in 29 bytes matches nothing.
bool scan_dictionary(const Text& koren, const Text& slovo, TokenFile& fd,
                     const AnalysisRules& rules);
// The same scan read one token at a time, the definition the fast scan is checked against.
bool plain_scan_dictionary(const Text& koren, const Text& slovo, TokenFile& fd,
                           const AnalysisRules& rules);

}  // namespace sc
