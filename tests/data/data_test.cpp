// The sample dict.dat and spec.dat, and the spec.dat for the full dictionary, as the programs
// read them: within the formats' limits, and the sample good enough for everyday sentences.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/rasbor.h"
#include "analysis/text.h"
#include "analysis/token_file.h"
#include "checker/lookup.h"
#include "checker/rules.h"
#include "console/cp866.h"

namespace sc {
namespace {

const std::string kSample = SC_SAMPLE_DIR;
const std::string kFull = SC_FULL_DIR;

struct Token {
  std::string bytes;
  bool too_long = false;
};

std::vector<Token> tokens_of(const std::string& path) {
  std::optional<TokenFile> f = TokenFile::open(path.c_str());
  EXPECT_TRUE(f) << path;
  std::vector<Token> out;
  if (!f) return out;
  for (;;) {
    std::array<unsigned char, 64> buf{};
    const TokenFile::Read got = f->read(std::span(buf.data(), 31));
    if (got == TokenFile::Read::none) break;
    out.push_back(
        {std::string(reinterpret_cast<const char*>(buf.data())), got == TokenFile::Read::too_long});
  }
  return out;
}

bool has_capital(std::string_view t) {
  for (const char c : t)
    if (rud(static_cast<unsigned char>(c)) != static_cast<unsigned char>(c)) return true;
  return false;
}

// Both affix files: at most 80 tokens of at most 9 bytes, the three markers in order, and no
// capital letter (the stored side is never folded, so a capital would never match).
TEST(Data, AffixFilesKeepTheFormat) {
  for (const std::string& path : {kSample + "/spec.dat", kFull + "/spec.dat"}) {
    const std::vector<Token> toks = tokens_of(path);
    ASSERT_FALSE(toks.empty()) << path;
    EXPECT_LE(toks.size(), 80u) << path;
    std::string markers;
    for (const Token& t : toks) {
      EXPECT_FALSE(t.too_long) << path;
      EXPECT_LE(t.bytes.size(), 9u) << path << ": " << utf8_from_cp866(t.bytes);
      EXPECT_FALSE(has_capital(t.bytes)) << path << ": " << utf8_from_cp866(t.bytes);
      if (t.bytes[0] == '1' || t.bytes[0] == '2' || t.bytes[0] == '*') markers += t.bytes[0];
    }
    EXPECT_EQ(markers, "12*") << path;
    EXPECT_EQ(toks.back().bytes, "*") << path << ": nothing may follow the star";
  }
}

// Every dictionary token can match: at most 29 bytes, small letters only.
TEST(Data, SampleDictionaryTokensCanMatch) {
  const std::vector<Token> toks = tokens_of(kSample + "/dict.dat");
  EXPECT_GT(toks.size(), 500u);
  for (const Token& t : toks) {
    EXPECT_FALSE(t.too_long) << utf8_from_cp866(t.bytes);
    EXPECT_LE(t.bytes.size(), 29u) << utf8_from_cp866(t.bytes);
    EXPECT_FALSE(has_capital(t.bytes)) << utf8_from_cp866(t.bytes);
  }
}

// The look-up of one word, as the full build hands it over: the word, then a space.
bool found(const std::string& utf8_word, const std::string& dir) {
  std::optional<TokenFile> fd = TokenFile::open((dir + "/dict.dat").c_str());
  std::optional<TokenFile> fs = TokenFile::open((dir + "/spec.dat").c_str());
  if (!fd || !fs) return false;
  const std::string w = cp866_from_utf8(utf8_word);
  Text slovo{};
  if (w.size() >= slovo.size()) return false;
  std::copy(w.begin(), w.end(), slovo.begin());
  slovo[w.size()] = ' ';
  return lookup(slovo, *fd, *fs, kFullRules, nullptr).found;
}

std::vector<std::string> words_of(std::string_view sentence) {
  std::vector<std::string> out;
  std::string cur;
  for (const char c : sentence) {
    if (std::string_view(" .,!?:;-").find(c) != std::string_view::npos) {
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

// Everyday sentences, each word found by its root or as a whole with the sample data; capitals
// at the start of a sentence are folded.
TEST(Data, SampleAcceptsEverydaySentences) {
  const char* sentences[] = {
      "Сегодня утром я пошёл в магазин и купил хлеб, молоко и сыр.",
      "Вчера вечером мы с друзьями смотрели новый фильм в кино.",
      "Моя сестра учится в университете и хочет стать врачом.",
      "Летом мы поедем на море, если будет хорошая погода.",
      "Пожалуйста, позвони мне завтра после работы.",
      "Дети играют во дворе, а бабушка сидит на скамейке.",
      "Я не знаю, что сказать, но я очень рад тебя видеть.",
      "Когда ты вернёшься домой, напиши мне сообщение.",
      "Мама приготовила вкусный обед: суп, картошку и салат.",
      "Я люблю читать книги и слушать музыку по вечерам.",
      "Этот вопрос очень важный, давай обсудим его завтра.",
      "Мы долго гуляли по парку и разговаривали о жизни.",
      "Сколько стоит этот билет? Я хочу купить два.",
      "Привет! Как у тебя дела? У меня всё хорошо.",
      "В субботу мы ездили к бабушке в деревню.",
      "Дай мне, пожалуйста, стакан воды.",
  };
  for (const char* s : sentences)
    for (const std::string& w : words_of(s))
      EXPECT_TRUE(found(w, kSample)) << w << " in: " << s;
}

// Slips in the stems of everyday words stay red. (A slip in an ending goes through: the endings
// are stripped whatever they are, and the root is listed.)
TEST(Data, SampleRejectsSlipsInStems) {
  const char* slips[] = {"сегдня", "магазн", "малоко", "пожалуста", "здрасте", "собакк",
                         "вчира",  "симья",  "сабака", "спосибо",   "рабта",   "дамой"};
  for (const char* w : slips)
    EXPECT_FALSE(found(w, kSample)) << w;
}

// The full dictionary, as the build lays it out beside bin/: every word of everyday text found,
// and with it what readers never doubt (numbers, initials and abbreviations, "№", a quote left
// alone at the end of a sentence, Latin words); misspellings stay red.
TEST(Data, FullAcceptsEverydayTextAndWhatReadersNeverDoubt) {
  for (const char* s : {"Вчера мы гуляли в парке, и я увидел красивую птицу. Она на ветке.",
                        "Столица, документы, пришлите, Александр Пушкин, ёлка.",
                        "Л. Н. Толстой, т. е., т. д., г. Москва, 5-й, 2024, 10, 150, 9999, № 7.",
                        "Google, email, Internet, OK."})
    for (const std::string& w : words_of(s))
      EXPECT_TRUE(found(w, kFull)) << w << " in: " << s;
  for (const char* w : {"\"", "'", "[", "]", "{", "}", "<", ">", "\"Привет", "\"Привет\""})
    EXPECT_TRUE(found(w, kFull)) << w;
  for (const char* w : {"10000", "007"})
    EXPECT_TRUE(found(w, kFull)) << w;
  for (const char* w : {"сидила", "сабака", "малако", "превед", "аа", "gogle"})
    EXPECT_FALSE(found(w, kFull)) << w;
}

// Every token of the full dictionary can match: at most 29 bytes, no Cyrillic capital (Latin
// words stay as written), shortest first.
TEST(Data, FullDictionaryTokensCanMatch) {
  const std::vector<Token> toks = tokens_of(kFull + "/dict.dat");
  EXPECT_GT(toks.size(), 1'000'000u);
  std::size_t bad = 0;
  for (std::size_t i = 0; i < toks.size(); ++i) {
    const Token& t = toks[i];
    const bool ok = !t.too_long && t.bytes.size() <= 29 && !has_capital(t.bytes) &&
                    (i == 0 || toks[i - 1].bytes.size() <= t.bytes.size());
    if (!ok && bad++ < 10) ADD_FAILURE() << utf8_from_cp866(t.bytes);
  }
  EXPECT_EQ(bad, 0u);
}

}  // namespace
}  // namespace sc
