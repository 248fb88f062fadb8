#include "content/index_gen.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "content/search.h"

using namespace content;

TEST(IndexGen, WeightsIdentifiersAndOrder) {
  auto m = parseManifest(R"({"sections": [
    {"id": "tim", "file": "tim.md", "title": "Таймеры", "title_en": "Timers", "subsections": [{"title": "Предделитель"}]},
    {"id": "gpio", "file": "gpio.md", "title": "Порты"}]})");
  ASSERT_TRUE(m);
  auto bodyOf = [](const Section &s, std::string_view lang) -> std::optional<std::string> {
    if (s.id == "tim" && lang == "ru")
      return "## 3 Таймеры общего назначения\n\nТаймер TIM2 считает до `TIM2->ARR`.\n\n```c\nTIM2->PSC = 7199;\nstart_timer();\nint i;\n```\n";
    if (s.id == "gpio" && lang == "ru") return "Таймеры тут ни при чём: порт `GPIOA`.";
    return std::nullopt;
  };
  std::string text = buildSearchIndex(*m, bodyOf);
  EXPECT_EQ(text, buildSearchIndex(*m, bodyOf));  // same bytes every run
  auto j = nlohmann::ordered_json::parse(text);
  // Title 5 + heading 3 + body 1 ("Таймер" stems alike) for tim; body 1 for gpio.
  EXPECT_EQ(j["words"]["таймер"], nlohmann::ordered_json::parse(R"({"tim": 9, "gpio": 1})"));
  EXPECT_EQ(j["words"]["timers"]["tim"], 5);
  EXPECT_EQ(j["words"]["предделитель"]["tim"], 3);
  // TIM2: prose 1, inline span 2, fenced code 1.
  EXPECT_EQ(j["idents"]["TIM2"]["tim"], 4);
  EXPECT_EQ(j["idents"]["ARR"]["tim"], 2);
  EXPECT_EQ(j["idents"]["start_timer"]["tim"], 1);
  EXPECT_FALSE(j["idents"].contains("int"));
  EXPECT_EQ(j["idents"]["GPIOA"]["gpio"], 2);
  // Keys in byte order.
  std::string prev;
  for (auto it = j["words"].begin(); it != j["words"].end(); ++it) {
    EXPECT_LT(prev, it.key()) << prev;
    prev = it.key();
  }
  auto idx = SearchIndex::parse(text, *m);
  ASSERT_TRUE(idx);
  auto hits = (*idx)->search("таймеры");
  ASSERT_TRUE(hits && hits->size() == 2u);
  EXPECT_EQ((*hits)[0].section->id, "tim");
}

TEST(IndexGen, CodeIdentifiers) {
  EXPECT_EQ(codeIdentifiers("GPIOC->ODR ^= (1u << 13); delay(100); for (int i = 0; x_y; i++) uint32_t v;"),
            (std::vector<std::string>{"GPIOC", "ODR", "delay", "x_y", "uint32_t"}));
}
