/*
 * Reads the arguments once from left to right, then checks that the options found go together.
 * Order counts: a FILE is accepted only after --list, and --add turns what follows it into words.
 * The first mistake ends the parsing with its message in why and nullopt returned.
 */
#include "checker/options.h"

#include "checker/messages.h"

namespace sc {

namespace {

std::string unexpected(std::string_view arg) {
  return formatted(tr("unexpected argument '%s' (FILEs go with --list)"), std::string(arg).c_str());
}

}  // namespace

std::optional<Options> parse_options(std::span<char* const> args, std::string& why) {
  Options o;
  const auto fail = [&why](std::string text) -> std::optional<Options> {
    why = std::move(text);
    return std::nullopt;
  };
  bool options_end = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (options_end) {
      if (!o.list) return fail(unexpected(arg));
      o.files.push_back(arg);
      continue;
    }
    // Even "--" and "--help" are words from here on.
    if (o.add) {
      // Everything after --add is a word, but for one --like MODEL at the end.
      if (arg == "--like") {
        // Exactly one argument must follow: in "--add w --like m" i is 2 and the size 4.
        if (i + 2 != args.size()) return fail(tr("--like takes one MODEL, after one WORD"));
        o.like = args[++i];
      } else {
        o.words.push_back(arg);
      }
      continue;
    }
    if (arg == "--") {
      options_end = true;
    } else if (arg == "--help" || arg == "-h") {
      // Parsing goes on, so a mistake later in the line still fails.
      o.help = true;
    } else if (arg == "--version") {
      o.version = true;
    } else if (arg == "--list" || arg == "-l") {
      o.list = true;
    } else if (arg == "--suggest") {
      o.suggest = true;
    } else if (arg == "--no-pause") {
      o.no_pause = true;
    } else if (arg == "--add") {
      o.add = true;
    } else if (arg == "--save" || arg.starts_with("--save=")) {
      // Checked before ++i below, which would otherwise step past the last argument.
      if (arg == "--save" && i + 1 == args.size()) return fail(tr("--save needs a FILE"));
      // The 7 skips "--save=", so "--save=a.txt" gives "a.txt" and a bare "--save=" gives an empty
      // name, refused below.
      const std::string_view file = arg == "--save" ? std::string_view(args[++i]) : arg.substr(7);
      if (file.empty()) return fail(tr("--save needs a FILE"));
      o.save = std::string(file);
    } else if (o.list && (arg == "-" || !arg.starts_with("-"))) {
      o.files.push_back(arg);
    } else if (arg.starts_with("-")) {
      return fail(formatted(tr("unknown option '%s'"), std::string(arg).c_str()));
    } else {
      return fail(unexpected(arg));
    }
  }
  if (o.add && o.words.empty()) return fail(tr("--add needs a WORD"));
  if (o.add && o.like && o.words.size() != 1) return fail(tr("--like takes one WORD"));
  if (o.add && (o.list || o.suggest || o.no_pause || o.save)) {
    return fail(tr("--add goes with no other option"));
  }
  if (o.list && (o.save || o.no_pause)) {
    // With both options present only --save is named.
    return fail(
        formatted(tr("%s is for typing, not for --list"), o.save ? "--save" : "--no-pause"));
  }
  return o;
}

}  // namespace sc
