// Reading-side work that runs inside one frame: a search per keystroke, highlighting
// a large C text, and splitting plus hint-linking a large section body. Opening the trainer
// over a planted "trainer.boxes" of a million entries, and one answer there.
#include <benchmark/benchmark.h>

#include <optional>
#include <set>
#include <string>

#include "base/prefs.h"
#include "base/random.h"
#include "content/highlight.h"
#include "content/hints.h"
#include "content/markdown.h"
#include "content/search.h"
#include "content/trainer.h"

using namespace content;

namespace {

const char *kRoots[] = {"регистр", "таймер", "порт", "прерыван", "тактирован", "делител", "счётчик", "вывод",
                        "шин", "памят", "флеш", "канал", "преобразовател", "передач", "приём", "буфер"};
const char *kEndings[] = {"", "а", "ы", "ом", "ами", "ов", "ей", "е"};

std::string syllables(base::Random &rng, int n) {
  static const char *syl[] = {"ра", "то", "ми", "ке", "лу", "сна", "про", "вет", "гин", "дер", "ко", "ши"};
  std::string s;
  for (int i = 0; i < n; ++i) s += syl[rng.nextInt(12)];
  return s;
}

struct SearchSetup {
  Manifest manifest;
  std::shared_ptr<const SearchIndex> index;
  std::string indexText;
  SearchSetup() {
    base::Random rng(7);
    for (int i = 0; i < 300; ++i) {
      Section s;
      s.id = "s" + std::to_string(i);
      s.file = s.id + ".md";
      s.number = i + 1;
      s.titleRu = std::string(kRoots[i % 16]) + kEndings[i % 8] + " и " + syllables(rng, 3);
      s.titleEn = "Section " + std::to_string(i) + " " + syllables(rng, 2);
      s.tags = {syllables(rng, 2), "STM32F103"};
      for (int k = 0; k < 6; ++k) s.subsections.push_back({std::string(kRoots[(i + k) % 16]) + " " + syllables(rng, 3)});
      manifest.sections.push_back(std::move(s));
    }
    manifest.index();
    // The index text is written by hand: 40,000 keys in one JSON tree would dominate set-up.
    auto weights = [&] {
      std::string w = "{";
      int n = 1 + static_cast<int>(rng.nextInt(8));
      for (int k = 0; k < n; ++k)
        w += (k ? ", \"s" : "\"s") + std::to_string(rng.nextInt(300)) + "\": " + std::to_string(1 + rng.nextInt(20));
      return w + "}";
    };
    std::set<std::string> words, idents;
    for (const char *r : kRoots) words.insert(r);
    while (words.size() < 30000) words.insert(syllables(rng, 3 + static_cast<int>(rng.nextInt(3))));
    static const char *pre[] = {"GPIO", "RCC_", "TIM", "USART", "ADC", "DMA", "SPI", "I2C", "NVIC_", "HAL_"};
    while (idents.size() < 10000)
      idents.insert(std::string(pre[rng.nextInt(10)]) + std::to_string(rng.nextInt(100000)) + "_" + (rng.nextBool() ? "CR" : "SR"));
    std::string text = "{\"words\": {";
    bool first = true;
    for (const auto &w : words) {
      text += (first ? "\"" : ", \"") + w + "\": " + weights();
      first = false;
    }
    text += "}, \"idents\": {";
    first = true;
    for (const auto &id : idents) {
      text += (first ? "\"" : ", \"") + id + "\": " + weights();
      first = false;
    }
    text += "}}";
    index = *SearchIndex::parse(text, manifest);
    indexText = std::move(text);
  }
};

SearchSetup &searchSetup() {
  static SearchSetup s;
  return s;
}

// The user types "регистрами тактирования" one letter at a time.
void BM_SearchPerKeystroke(benchmark::State &state) {
  auto &s = searchSetup();
  const std::u32string query = U"регистрами тактирования";
  std::vector<std::string> prefixes;
  std::string cur;
  for (char32_t c : query) {
    std::string utf8;
    if (c < 0x80) utf8 += static_cast<char>(c);
    else {
      utf8 += static_cast<char>(0xC0 | (c >> 6));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    }
    cur += utf8;
    prefixes.push_back(cur);
  }
  size_t i = 0;
  for (auto _ : state) {
    auto hits = s.index->search(prefixes[i++ % prefixes.size()]);
    benchmark::DoNotOptimize(hits);
  }
}
BENCHMARK(BM_SearchPerKeystroke)->Unit(benchmark::kMicrosecond);

void BM_SearchIdentifier(benchmark::State &state) {
  auto &s = searchSetup();
  for (auto _ : state) {
    auto hits = s.index->search("gpio12");
    benchmark::DoNotOptimize(hits);
  }
}
BENCHMARK(BM_SearchIdentifier)->Unit(benchmark::kMicrosecond);

// The first search of a session also reads the index.
void BM_IndexParse(benchmark::State &state) {
  auto &s = searchSetup();
  for (auto _ : state) {
    auto idx = SearchIndex::parse(s.indexText, s.manifest);
    benchmark::DoNotOptimize(idx);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.indexText.size()));
}
BENCHMARK(BM_IndexParse)->Unit(benchmark::kMillisecond);

std::string cText(int lines) {
  static const char *sample[] = {
      "#include \"stm32f1xx.h\"",
      "/* Blink PC13 at 1 Hz from the SysTick interrupt. */",
      "static volatile uint32_t ticks = 0;",
      "void SysTick_Handler(void) { ticks++; }",
      "int main(void) {",
      "    RCC->APB2ENR |= RCC_APB2ENR_IOPCEN;      // clock port C",
      "    GPIOC->CRH = (GPIOC->CRH & ~(0xFu << 20)) | (0x2u << 20);",
      "    SysTick_Config(72000000 / 1000);",
      "    while (1) { if (ticks >= 500) { ticks = 0; GPIOC->ODR ^= 1u << 13; } }",
      "    printf(\"t=%lu\\n\", (unsigned long)ticks); float k = 1.5e-3f;",
      "}",
  };
  std::string out;
  for (int i = 0; i < lines; ++i) {
    out += sample[i % 11];
    out += '\n';
  }
  return out;
}

void BM_HighlightC10kLines(benchmark::State &state) {
  std::string code = cText(10000);
  for (auto _ : state) {
    auto spans = highlightC(code, CodePalette::light);
    benchmark::DoNotOptimize(spans);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * code.size()));
}
BENCHMARK(BM_HighlightC10kLines)->Unit(benchmark::kMillisecond);

void BM_SplitAndLinkHints500KB(benchmark::State &state) {
  std::set<std::string, std::less<>> keys;
  for (int i = 0; i < 2000; ++i) keys.insert("REG" + std::to_string(i) + "_CR");
  std::string body;
  int n = 0;
  while (body.size() < 500 * 1024) {
    body += "## " + std::to_string(n) + ".1 Регистр `REG" + std::to_string(n % 2500) + "_CR`\n\n";
    body += "Бит `EN` регистра `REG" + std::to_string((n * 7) % 2500) + "_CR` включает блок; запись в `REG" +
            std::to_string((n * 13) % 2500) + "_CR` сбрасывает флаг. См. www.st.com/resource/rm0008.\n\n";
    body += "- пункт `HAL_Init()`\n\n- пункт второй\n\n";
    body += "```c\nREG1_CR |= 1u << 3;  // `REG2_CR` in code\n```\n\n> ⚠ Осторожно с `REG5_CR`.\n\n";
    ++n;
  }
  auto known = [&](std::string_view k) { return keys.find(k) != keys.end(); };
  for (auto _ : state) {
    auto blocks = splitBlocks(body);
    size_t total = 0;
    for (auto &b : blocks) total += linkHints(b.text, known).size();
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_SplitAndLinkHints500KB)->Unit(benchmark::kMillisecond);

}  // namespace

// Opening the trainer's boxes when answer is false; one answer over them when it is true.
void BM_TrainerOverPlantedBoxes(benchmark::State &state, bool answer) {
  const int n = static_cast<int>(state.range(0));
  std::string boxes = "{";
  for (int i = 0; i < n; ++i) boxes += (i ? ",\"t" : "\"t") + std::to_string(i) + "\":" + std::to_string(1 + i % 5);
  boxes += "}";
  for (auto _ : state) {
    state.PauseTiming();
    base::MemoryPrefStore prefs;
    prefs.setString(Leitner::kPrefKey, boxes);
    std::optional<Result<Leitner>> l;
    if (answer) l = Leitner::open(prefs);
    state.ResumeTiming();
    if (answer) benchmark::DoNotOptimize(*l && (*l)->answer("t7", true));
    else benchmark::DoNotOptimize(Leitner::open(prefs));
  }
}
BENCHMARK_CAPTURE(BM_TrainerOverPlantedBoxes, open, false)->Arg(60'000)->Arg(1'000'000)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TrainerOverPlantedBoxes, answer, true)->Arg(60'000)->Arg(1'000'000)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
