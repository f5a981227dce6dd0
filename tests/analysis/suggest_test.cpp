#include "analysis/suggest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "analysis/rasbor.h"
#include "analysis/text.h"
#include "scratch.h"

namespace sc {
namespace {

using test::cp866;

std::string letters_of(const Text& t) {
  std::string s;
  for (const unsigned char c : t) {
    if (c == 0 || c == '\n') break;
    s.push_back(static_cast<char>(c));
  }
  return s;
}

Text text_of(const std::string& utf8) {
  const std::string b = cp866(utf8);
  Text t{};
  std::copy_n(b.begin(), std::min(b.size(), t.size()), t.begin());
  return t;
}

// A dictionary of whole words (UTF-8), judged as typed, or with the typed side folded as the full
// checker folds it; every word it is asked about is kept, in order.
struct FakeDictionary {
  std::set<std::string> words;
  bool fold = true;
  std::vector<std::string> asked;

  explicit FakeDictionary(std::initializer_list<const char*> utf8, bool folds = true)
      : fold(folds) {
    for (const char* w : utf8)
      words.insert(cp866(w));
  }
  Verdict verdict() {
    return [this](const Text& word) {
      std::string w = letters_of(word);
      asked.push_back(w);
      if (fold)
        std::transform(w.begin(), w.end(), w.begin(), [](char c) {
          return static_cast<char>(rud(static_cast<unsigned char>(c)));
        });
      return words.contains(w);
    };
  }
};

// The suggestions for typed (UTF-8), in CP866.
std::vector<std::string> suggested(const std::string& typed, FakeDictionary& dict) {
  std::vector<std::string> out;
  for (const Text& t : suggest(text_of(typed), dict.verdict()))
    out.push_back(letters_of(t));
  return out;
}

std::vector<std::string> cp866_of(const std::vector<std::string>& utf8) {
  std::vector<std::string> out;
  for (const std::string& w : utf8)
    out.push_back(cp866(w));
  return out;
}

// True when b is a at most one drop, addition, replacement or swap of neighbours away.
bool one_edit_apart(const std::string& a, const std::string& b) {
  if (a.size() < b.size()) return one_edit_apart(b, a);
  std::size_t i = 0;
  while (i < b.size() && a[i] == b[i])
    ++i;
  const std::string tail = a.substr(std::min(a.size(), i + 1));
  if (a.size() == b.size() + 1) return tail == b.substr(i);
  if (a.size() != b.size()) return false;
  if (i == a.size() || tail == b.substr(i + 1)) return true;
  return i + 1 < a.size() && a[i] == b[i + 1] && a[i + 1] == b[i] &&
         a.substr(i + 2) == b.substr(i + 2);
}

struct Case {
  const char* typed;
  std::initializer_list<const char*> dictionary;
  std::vector<std::string> expected;
};

void expect_suggestions(std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    FakeDictionary dict(c.dictionary);
    EXPECT_EQ(suggested(c.typed, dict), cp866_of(c.expected)) << c.typed;
  }
}

TEST(Suggest, FindsEachKindOfSingleEdit) {
  expect_suggestions({
      {"обзательно", {"обязательно"}, {"обязательно"}},    // a letter left out
      {"обяззательно", {"обязательно"}, {"обязательно"}},  // a letter doubled
      {"обяазтельно", {"обязательно"}, {"обязательно"}},   // neighbours swapped
      {"обезательно", {"обязательно"}, {"обязательно"}},   // a letter replaced
      {"щитать", {"считать"}, {"считать"}},                // щ for сч
      {"считать", {"щитать"}, {"щитать"}},                 // сч for щ
      {"пpивет", {"привет"}, {"привет"}},                  // a Latin letter drawn alike
      {"teh", {"the"}, {"the"}},                           // a Latin word
      {"обязательно", {}, {}},
  });
}

TEST(Suggest, RussianConfusionsAndKeyNeighboursRankFirst) {
  expect_suggestions({
      // о/а before another vowel before any letter.
      {"карова", {"корова", "кирова", "карота"}, {"корова", "кирова", "карота"}},
      // е/ё before е/и before another vowel.
      {"еще", {"ещё", "ещи", "ещу"}, {"ещё", "ещи", "ещу"}},
      // A key next to the one meant (к above в) before a key far away.
      {"вывод", {"выход", "выкод"}, {"выкод", "выход"}},
      // A missing ь (-тся/-ться) before a doubled vowel.
      {"учится", {"учитсяя", "учиться"}, {"учиться", "учитсяя"}},
      // ъ for ь before a neighbour.
      {"подьезд", {"подтезд", "подъезд"}, {"подъезд", "подтезд"}},
      // A single consonant doubled, an added ь, before another letter added.
      {"класный", {"класоный", "класьный", "классный"}, {"классный", "класьный", "класоный"}},
      // A voiced consonant for a voiceless one before a consonant or at the end, not before a
      // vowel; ы for и after ц, ж, ш, ч, щ only; a spelling of щ for another.
      {"сдесь", {"здесь", "смесь"}, {"здесь", "смесь"}},
      {"зуп", {"зум", "зуб"}, {"зуб", "зум"}},
      {"рота", {"рода", "рова"}, {"рова", "рода"}},
      {"цырк", {"церк", "цирк"}, {"цирк", "церк"}},
      {"быр", {"бир", "бер"}, {"бер", "бир"}},
      {"мущина", {"мужчина", "мужина"}, {"мужчина", "мужина"}},
      // The first letters are the ones typed right most often.
      {"сыр", {"ыср", "сры"}, {"сры", "ыср"}},
  });
}

TEST(Suggest, EqualCostsInTheOrderOfTheirBytes) {
  expect_suggestions({
      {"кот", {"кут", "кит", "кет"}, {"кет", "кит", "кут"}},
  });
}

TEST(Suggest, TwoEditsOnlyWhileFewerThanFiveAreFound) {
  expect_suggestions({
      {"ращитать", {"рассчитать"}, {"рассчитать"}},
      {"извените", {"извините", "извинете"}, {"извините", "извинете"}},
      // Two cheap edits rank above one dear one.
      {"малако", {"малапо", "молоко"}, {"молоко", "малапо"}},
  });

  // Five found one edit away: no word two edits away is judged.
  FakeDictionary dict({"бар", "бур", "быр", "бер", "бир"});
  EXPECT_EQ(suggested("бор", dict).size(), kMaxSuggestions);
  for (const std::string& w : dict.asked)
    EXPECT_TRUE(one_edit_apart(w, cp866("бор"))) << w;
}

TEST(Suggest, JudgesABoundedNumberOfWordsTheSameWayEveryTime) {
  FakeDictionary first({});
  FakeDictionary second({});
  const std::string typed = "абвгдеёжзийклмнопрстуфхцчшщъы";  // 29 letters, the most a word holds
  EXPECT_TRUE(suggested(typed, first).empty());
  suggested(typed, second);
  EXPECT_EQ(first.asked, second.asked);
  // Drops, replacements and swaps; no letter added to a word already as long as can be.
  const std::size_t one_edit = 29 + 29 * 32 + 28;
  EXPECT_LE(first.asked.size(), one_edit + kMaxSecondEdits);
  EXPECT_GT(first.asked.size(), one_edit);
  for (const std::string& w : first.asked)
    EXPECT_LE(w.size(), kTextSize - 1);

  // A buffer full of letters is no word the checker looks up.
  Text full{};
  full.fill(static_cast<unsigned char>(cp866("а")[0]));
  FakeDictionary dict({"аааааааааааааааааааааааааааааа"});
  EXPECT_TRUE(suggest(full, dict.verdict()).empty());
  EXPECT_TRUE(dict.asked.empty());
}

TEST(Suggest, KeepsTheTypedCapitals) {
  expect_suggestions({
      {"Спосибо", {"спасибо"}, {"Спасибо"}},
      {"СПОСИБО", {"спасибо"}, {"СПАСИБО"}},
      {"Teh", {"the", "The"}, {"The"}},
  });
  // The word offered is the word judged: with no folding, a capital word must be in the
  // dictionary with its capital.
  FakeDictionary exact({"москва", "Москва"}, false);
  EXPECT_EQ(suggested("Мосвка", exact), cp866_of({"Москва"}));
  FakeDictionary small({"москва"}, false);
  EXPECT_TRUE(suggested("Мосвка", small).empty());
}

// Any bytes at all: up to five words, each one the verdict accepted as offered, none longer than
// a word can be, the same every time.
TEST(Suggest, AnyBytesGiveOnlyAcceptedWords) {
  std::mt19937 random(7);
  for (int round = 0; round < 200; ++round) {
    Text typed{};
    const std::size_t n = random() % kTextSize;
    for (std::size_t i = 0; i < n; ++i)
      typed[i] = static_cast<unsigned char>(random() % 3 == 0 ? random() : 0xA0 + random() % 16);
    std::set<std::string> accepted;
    const auto some = [&accepted](const Text& word) {
      const std::string w = letters_of(word);
      const bool yes = std::hash<std::string>{}(w) % 7 == 0;
      if (yes) accepted.insert(w);
      return yes;
    };
    const std::vector<Text> first = suggest(typed, some);
    EXPECT_LE(first.size(), kMaxSuggestions);
    for (const Text& t : first) {
      EXPECT_TRUE(accepted.contains(letters_of(t)));
      EXPECT_EQ(t[kTextSize - 1], 0);
    }
    EXPECT_EQ(suggest(typed, some), first);
  }
}

// The suggestions for typed (UTF-8), in CP866, ranked with counts given as UTF-8 lines.
std::vector<std::string> ranked(const std::string& typed, FakeDictionary& dict,
                                const std::string& counts) {
  const WordCounts c = WordCounts::parse(cp866(counts));
  std::vector<std::string> out;
  for (const Text& t : suggest(text_of(typed), dict.verdict(), &c))
    out.push_back(letters_of(t));
  return out;
}

TEST(WordCounts, ReadsWordsAndCountsFoldingYo) {
  const WordCounts c = WordCounts::parse(
      cp866("ещё 3\nеще 4\nнужно 12\n без 5\nслово\nмного 7x\nмало 99999999999\nкот 2"));
  const struct {
    const char* word;
    std::uint32_t count;
  } cases[] = {
      {"еще", 7},          {"ещё", 7},    // ё counted as е, lines of one word added up
      {"нужно", 12},       {"кот", 2},    // the last line needs no line feed
      {"без", 0},          {" без", 0},   // a line starting with a space is no word
      {"слово", 0},        {"много", 7},  // no count; a count up to its first non-digit
      {"мало", 999999999}, {"нежно", 0},  // a count too long stops short; a word never seen
  };
  for (const auto& k : cases)
    EXPECT_EQ(c.count(cp866(k.word)), k.count) << k.word;
  EXPECT_EQ(c.most(), 999999999U);
  EXPECT_EQ(WordCounts::parse("").size(), 0U);
  EXPECT_FALSE(WordCounts::read("/nonexistent/counts.dat").has_value());
}

TEST(Suggest, CommonWordsRankFirstAmongAboutEqualCosts) {
  const struct {
    const char* typed;
    std::initializer_list<const char*> dictionary;
    const char* counts;
    std::vector<std::string> expected;
  } cases[] = {
      // Equal costs: the commoner first, whatever the order of the bytes.
      {"ныжно", {"нежно", "нужно"}, "", {"нежно", "нужно"}},
      {"ныжно", {"нежно", "нужно"}, "нужно 100\nнежно 1\n", {"нужно", "нежно"}},
      // A replacement far off the keyboard against a vowel: only a much commoner word wins.
      {"кот", {"кит", "кол"}, "кол 1000\n", {"кол", "кит"}},
      {"кот", {"кит", "кол"}, "кол 4\n", {"кит", "кол"}},
      // Five found at one cost; a dearer word common enough still comes among them.
      {"кот",
       {"кит", "кет", "кут", "кэт", "кют", "кол"},
       "кол 1000\n",
       {"кол", "кет", "кит", "кут", "кэт"}},
      {"кот", {"кит", "кет", "кут", "кэт", "кют", "кол"}, "", {"кет", "кит", "кут", "кэт", "кют"}},
  };
  for (const auto& c : cases) {
    FakeDictionary dict(c.dictionary);
    EXPECT_EQ(ranked(c.typed, dict, c.counts), cp866_of(c.expected)) << c.typed << " " << c.counts;
  }
}

TEST(Suggest, WithCountsTheSameAsWithoutWhenNoneIsCounted) {
  std::mt19937 random(11);
  const WordCounts none = WordCounts::parse(cp866("зззз 5\n"));
  for (int round = 0; round < 100; ++round) {
    Text typed{};
    const std::size_t n = 1 + random() % 8;
    for (std::size_t i = 0; i < n; ++i)
      typed[i] = static_cast<unsigned char>(0xA0 + random() % 16);
    const auto some = [](const Text& word) {
      return std::hash<std::string>{}(letters_of(word)) % 5 == 0;
    };
    EXPECT_EQ(suggest(typed, some, &none), suggest(typed, some)) << letters_of(typed);
  }
}

TEST(Suggest, NothingForAWordWithoutLetters) {
  for (const char* typed : {"", "1234", "--", "#!"}) {
    FakeDictionary dict({"1", "12345", "-"});
    EXPECT_TRUE(suggested(typed, dict).empty()) << typed;
    EXPECT_TRUE(dict.asked.empty()) << typed;
  }
}

}  // namespace
}  // namespace sc
