#include "content/trainer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "base/prefs.h"
#include "util.h"
#include "../base/racing_store.h"

using namespace content;

TEST(Trainer, FixtureHasEveryFamily) {
  auto d = TrainerData::load(AssetReader(fixtureAssets()));
  ASSERT_TRUE(d) << d.error().message;
  const TrainerData &t = **d;
  for (auto *list : {&t.terms, &t.questions, &t.code, &t.pitfalls, &t.rterms, &t.regs, &t.calc, &t.facts, &t.order,
                     &t.frames, &t.bugs})
    EXPECT_FALSE(list->empty());
  EXPECT_EQ(t.terms[0].q, "prescaler");
  EXPECT_EQ(t.terms[0].a, "предделитель");
  EXPECT_TRUE(t.terms[0].isTerm);
  EXPECT_EQ(t.questions[0].why, "RM0008, 3.3.3");
  EXPECT_EQ(t.questions[0].kind, "");
  EXPECT_TRUE(t.code[0].arm);
  EXPECT_FALSE(t.code[1].arm);  // null
  EXPECT_EQ(t.code[0].q, "");
  EXPECT_EQ(t.pitfalls[0].kind, "pit");
  EXPECT_EQ(t.rterms[0].a, "output data register");
  EXPECT_EQ(t.facts[0].ask, "Номер бита в RCC_APB2ENR?");
  EXPECT_EQ(t.frames[0].kind, "calc");  // frames look like calculations
  EXPECT_EQ(t.calc.size(), 1u);
  EXPECT_EQ(t.bugs[0].kind, "bug");
  auto all = t.all();
  ASSERT_EQ(all.size(), 12u);
  EXPECT_EQ(all[0]->id, "q-flash");
  EXPECT_EQ(all[1]->id, "t-prescaler");
  EXPECT_EQ(all.back()->id, "b-delay");
  EXPECT_EQ(TrainerData::load(AssetReader(fixtureAssets()))->get(), d->get());  // cached
}

TEST(Trainer, MinimalBankAndFailures) {
  auto d = TrainerData::parse(R"({"terms": [], "questions": [], "bugs": null})");
  ASSERT_TRUE(d);
  EXPECT_TRUE(d->all().empty());
  const char *bad[] = {
      R"({"terms": []})",
      R"({"questions": []})",
      R"([])",
      R"({"terms": [], "questions": [{"id": "q", "sec": "s", "q": "?", "a": "1", "opts": ["1"]}]})",
      R"({"terms": [], "questions": [], "code": [{"id": "c", "sec": "s", "a": "1", "opts": ["1"], "why": "", "code": "", "arm": 1}]})",
      R"({"terms": [{"id": "t", "sec": "s", "en": "x", "ru": "y", "opts": ["y", 2]}], "questions": []})",
      R"({"terms": [], "questions": [], "facts": {}})",
  };
  for (const char *b : bad) EXPECT_FALSE(TrainerData::parse(b)) << b;
}

TEST(Leitner, BoxRuleAndStoredOrder) {
  base::MemoryPrefStore prefs;
  ASSERT_TRUE(prefs.setString("trainer.boxes", R"({"old": 3, "gone": 5})"));
  auto l = Leitner::open(prefs);
  ASSERT_TRUE(l);
  EXPECT_EQ(l->box("new"), 0);
  EXPECT_TRUE(l->answer("new", true));
  EXPECT_EQ(l->box("new"), 2);
  l->answer("old", true);
  EXPECT_EQ(l->box("old"), 4);
  l->answer("old", false);
  EXPECT_EQ(l->box("old"), 1);
  l->answer("gone", true);
  EXPECT_EQ(l->box("gone"), 5);
  EXPECT_EQ(prefs.getString("trainer.boxes"), std::optional<std::string>(R"({"old":1,"gone":5,"new":2})"));

  struct Bad {
    const char *text, *message;
  } bads[] = {{"[1]", "trainer.boxes: expected an object"},
              {"5", "trainer.boxes: expected an object"},
              {R"({"a": "2"})", "trainer.boxes: expected integer boxes"},
              {R"({"a": 1.5})", "trainer.boxes: expected integer boxes"},
              {R"({"a": {"b": 1}})", "trainer.boxes: expected integer boxes"},
              {R"({"a": [1]})", "trainer.boxes: expected integer boxes"},
              {R"({"a": null})", "trainer.boxes: expected integer boxes"},
              {R"({"a": 9223372036854775808})", "trainer.boxes: expected integer boxes"},
              {"nope", "trainer.boxes: not JSON"},
              {R"({"a": 1} {})", "trainer.boxes: not JSON"},
              {R"({"a": 1)", "trainer.boxes: not JSON"}};
  for (const Bad &b : bads) {
    prefs.setString("trainer.boxes", b.text);
    const auto opened = Leitner::open(prefs);
    ASSERT_FALSE(opened) << b.text;
    EXPECT_EQ(opened.error().message, b.message) << b.text;
  }
  // A key given twice keeps its first place and its last box.
  prefs.setString("trainer.boxes", R"({"a": 1, "b": 2, "a": 3})");
  EXPECT_EQ(Leitner::open(prefs)->toJson(), R"({"a":3,"b":2})");
  prefs.remove("trainer.boxes");
  EXPECT_TRUE(Leitner::open(prefs)->boxes().empty());
}

// A planted file of many boxes, most for ids the bank does not hold, opens and answers in
// linear time; every entry stays, in its place, until an answer rewrites them all.
TEST(Leitner, ManyStoredBoxesStayInTheirOrder) {
  base::MemoryPrefStore prefs;
  constexpr int kBoxes = 60000;
  std::string text = "{";
  for (int i = kBoxes; i-- > 0;) text += (i + 1 < kBoxes ? ",\"x" : "\"x") + std::to_string(i) + "\":" + std::to_string(1 + i % 5);
  text += "}";
  ASSERT_TRUE(prefs.setString("trainer.boxes", text));
  auto l = Leitner::open(prefs);
  ASSERT_TRUE(l);
  ASSERT_EQ(l->boxes().size(), size_t{kBoxes});
  EXPECT_EQ(l->boxes().front().first, "x" + std::to_string(kBoxes - 1));
  EXPECT_EQ(l->box("x7"), 3);
  EXPECT_EQ(l->toJson(), text);
  ASSERT_TRUE(l->answer("x7", true));
  ASSERT_TRUE(l->answer("new", false));
  const std::string stored = prefs.getString("trainer.boxes").value_or("");
  EXPECT_EQ(stored.substr(0, stored.find("\"x7\"")), text.substr(0, text.find("\"x7\"")));
  EXPECT_NE(stored.find("\"x7\":4,"), std::string::npos);
  EXPECT_TRUE(stored.ends_with(",\"new\":1}"));
  EXPECT_EQ(Leitner::open(prefs)->boxes().size(), size_t{kBoxes + 1});
}

// Two running copies on one store: the first answers after the second opened its trainer,
// then exits; the second's next answer moves one box in the boxes the file holds now.
TEST(Leitner, AnswerAfterATakeoverKeepsTheOtherCopysAnswers) {
  TempAssets dir;
  const std::string file = (dir.path / "prefs.json").string();
  auto a = std::make_unique<base::FilePrefStore>(file);
  ASSERT_TRUE(a->open());
  ASSERT_TRUE(a->setString("trainer.boxes", R"({"shared": 2})"));
  auto la = Leitner::open(*a);
  ASSERT_TRUE(la);
  base::FilePrefStore b(file);
  ASSERT_TRUE(b.open());
  auto lb = Leitner::open(b);
  ASSERT_TRUE(lb);
  EXPECT_TRUE(la->answer("A_late_q", true));
  EXPECT_TRUE(la->answer("shared", true));
  a.reset();
  EXPECT_TRUE(lb->answer("B_q", false));
  EXPECT_EQ(lb->box("A_late_q"), 2);
  EXPECT_EQ(lb->box("shared"), 3);
  base::FilePrefStore check(file);
  ASSERT_TRUE(check.open());
  EXPECT_EQ(check.getString("trainer.boxes"), std::optional<std::string>(R"({"shared":3,"A_late_q":2,"B_q":1})"));
}

// Two copies answer at the same moment: the other copy's answer lands after this one read
// the boxes and before its save. Two writers: the lock file is deleted just after this
// copy's check and the other copy opens and answers. Takeover: this copy only reads, and
// the writer answers and exits just before this copy's answer takes the store over.
// Both answers stay.
TEST(Leitner, AnswersOfTwoCopiesAtOneMomentBothStay) {
  TempAssets dir;
  const std::string file = (dir.path / "prefs.json").string();
  const std::string both = R"({"shared":2,"B_q":1,"A_q":2})";
  {
    RacingStore a(file);
    ASSERT_TRUE(a.open());
    ASSERT_TRUE(a.setString("trainer.boxes", R"({"shared": 2})"));
    auto la = Leitner::open(a);
    base::FilePrefStore b(file);
    a.afterCheck = [&] {
      std::filesystem::remove(file + ".lock");
      ASSERT_TRUE(b.open() && !b.readOnly());
      EXPECT_TRUE(Leitner::open(b)->answer("B_q", false));
    };
    EXPECT_TRUE(la->answer("A_q", true));
    EXPECT_EQ(la->box("B_q"), 1);
    base::FilePrefStore check(file);
    ASSERT_TRUE(check.open());
    EXPECT_EQ(check.getString("trainer.boxes"), both);
  }
  std::filesystem::remove(file);
  {
    auto a = std::make_unique<base::FilePrefStore>(file);
    ASSERT_TRUE(a->open());
    ASSERT_TRUE(a->setString("trainer.boxes", R"({"shared": 2})"));
    RacingStore b(file);
    ASSERT_TRUE(b.open() && b.readOnly());
    auto lb = Leitner::open(b);
    b.beforeCheck = [&] {
      EXPECT_TRUE(Leitner::open(*a)->answer("B_q", false));
      a.reset();
    };
    EXPECT_TRUE(lb->answer("A_q", true));
    EXPECT_EQ(lb->box("B_q"), 1);
    base::FilePrefStore check(file);
    ASSERT_TRUE(check.open());
    EXPECT_EQ(check.getString("trainer.boxes"), both);
  }
}

// An answer refused while another copy's save held the folder is shown and kept; it is
// saved after its trainer is closed, moving its box in the boxes the file holds then.
TEST(Leitner, RefusedAnswerIsSavedAfterTheTrainerCloses) {
  TempAssets dir;
  const std::string file = (dir.path / "prefs.json").string();
  TurnStore s(file);
  s.waitMs = 0;
  ASSERT_TRUE(s.open());
  ASSERT_TRUE(s.setString("trainer.boxes", R"({"shared": 2})"));
  base::os::FolderLock other;
  ASSERT_EQ(other.take(dir.path.string(), 0), base::os::FolderLock::Result::held);
  {
    auto l = Leitner::open(s);
    ASSERT_TRUE(l);
    EXPECT_FALSE(l->answer("shared", true));
    EXPECT_TRUE(s.lastChangeKept());
    EXPECT_EQ(l->box("shared"), 3);
  }
  // The other copy's answer lands meanwhile.
  std::ofstream(file + ".other") << R"({"trainer.boxes": "{\"shared\":2,\"B_q\":1}"})";
  std::filesystem::rename(file + ".other", file);
  other.release();
  EXPECT_TRUE(s.retryWrite());
  base::FilePrefStore check(file);
  ASSERT_TRUE(check.open());
  EXPECT_EQ(check.getString("trainer.boxes"), std::optional<std::string>(R"({"shared":3,"B_q":1})"));
}

TEST(Leitner, LearnedAndSessions) {
  std::vector<TrainerItem> items(15);
  std::vector<const TrainerItem *> pool;
  base::MemoryPrefStore prefs;
  std::string boxes = "{";
  for (int i = 0; i < 15; ++i) {
    items[i].id = "i" + std::to_string(i);
    pool.push_back(&items[i]);
    int box = i < 2 ? 1 : i < 7 ? 0 : 3;  // 2 wrong, 5 new, 8 in box 3
    if (box) boxes += (boxes.size() > 1 ? "," : "") + std::string("\"") + items[i].id + "\":" + std::to_string(box);
  }
  boxes += ",\"i14\":4}";
  prefs.setString("trainer.boxes", boxes);
  auto l = Leitner::open(prefs);
  ASSERT_TRUE(l);
  EXPECT_EQ(l->learned(pool), 1);  // box 4 counts, box 3 does not

  base::Random rng(42);
  auto s = l->session(pool, rng);
  ASSERT_EQ(s.size(), 10u);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(l->box(s[i]->id), 1);
  for (int i = 2; i < 7; ++i) EXPECT_EQ(l->box(s[i]->id), 0);
  for (int i = 7; i < 10; ++i) EXPECT_EQ(l->box(s[i]->id), 3);
  EXPECT_EQ(pool[0]->id, "i0");  // the given list is unchanged

  std::vector<const TrainerItem *> three = {pool[14], pool[7], pool[0]};
  auto s3 = l->session(three, rng);
  EXPECT_EQ(s3, (std::vector<const TrainerItem *>{pool[0], pool[7], pool[14]}));
  EXPECT_TRUE(l->session({}, rng).empty());
}
