#include "sci/view/sci_help.h"

#include <algorithm>

#include "base/utf.h"

namespace {

using Ex = SciHelpEx;
using Item = SciHelpItem;
using K = SciHelpKind;

std::vector<SciHelpSection> makeTable() {
  std::vector<SciHelpSection> t;

  t.push_back({"Ввод и правка", "Entry and editing", false, {
    {{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "."}, "0–9 ,", "0–9 .",
     "Цифры и десятичная запятая. С клавиатуры компьютера можно печатать прямо в строку.",
     "Digits and the decimal point. On a computer you can type straight into the line.",
     {{.expr = "2,5×4", .result = "10"}}},
    {{"+", "-", "×", "÷"}, "+ − × ÷", std::nullopt,
     "Четыре действия. Умножение и деление выполняются раньше сложения и вычитания; знак × можно не ставить: 2π, 3(1+2).",
     "The four operations. Multiplication and division come before addition and subtraction; × may be left out: 2π, 3(1+2).",
     {{.expr = "2+3×4", .result = "14"}, {.expr = "6÷2(1+2)", .result = "9"}}},
    {{"◀", "▶"}, "◀ ▶", std::nullopt,
     "Курсор влево и вправо по строке. В шаблоне функции ▶ переходит к следующему аргументу.",
     "Move the cursor left and right. In a function template ▶ jumps to the next argument.",
     {{.expr = "21+5", .result = "26", .keys = "2 + 5 ◀ ◀ 1 =", .kind = K::edit},
      {.expr = "nCr(5;2)", .result = "10", .keys = "nCr 5 ▶ 2 =", .kind = K::edit}}},
    {{"▲", "▼"}, "▲ ▼", std::nullopt,
     "Научный режим: выбрать строку блокнота выше или ниже. Выбранную строку можно исправить и пересчитать по «=».",
     "Scientific mode: select the notepad line above or below. A selected line can be edited and evaluated again with «=».",
     {{.expr = "2+4", .result = "6", .keys = "2+3 =  ▲ DEL 4 =", .kind = K::edit, .setup = {"2+3"}}}},
    {{"DEL"}, "DEL", std::nullopt,
     "Стереть знак перед курсором. Имя функции вместе со скобкой и Ans стираются целиком.",
     "Delete the character before the cursor. A function name with its bracket, and Ans, go at once.",
     {{.expr = "2+3", .result = "5", .keys = "2 + 3 5 DEL =", .kind = K::edit}}},
    {{"AC"}, "AC", std::nullopt,
     "Очистить строку ввода. Ответы, переменные, история и блокнот сохраняются.",
     "Clear the input line. Answers, variables, history and the notepad are kept.",
     {{.expr = "4", .result = "4", .keys = "2+3 AC 4 =", .kind = K::edit}}},
    {{"="}, "=", std::nullopt,
     "Вычислить строку: ответ становится Ans и попадает в историю. Следующая цифра начинает новое выражение, знак действия продолжает ответ.",
     "Evaluate the line: the answer becomes Ans and joins the list of past results. A digit then starts a new expression, an operator continues the answer.",
     {{.expr = "Ans×2", .result = "10", .keys = "2+3 = ×2 =", .kind = K::edit, .setup = {"2+3"}}}},
    {{"NEWL"}, "↵", std::nullopt,
     "Научный режим: вернуться к новой строке внизу блокнота; набранное там до ▲ не пропадает.",
     "Scientific mode: back to the new line at the bottom of the notepad; what you typed there before ▲ is kept.",
     {{.expr = "Ans×4", .result = "20", .keys = "2+3 =  ▲ ↵ ×4 =", .setup = {"2+3"}}}},
    {{"SHIFT"}, "SHIFT", std::nullopt,
     "Второй слой клавиш: следующая клавиша выполнит надпись над собой (x! над x⁻¹, nPr над nCr). Действует на одно нажатие.",
     "Second layer: the next key does what is written above it (x! above x⁻¹, nPr above nCr). Lasts for one key.",
     {{.expr = "5!", .result = "120", .keys = "5 SHIFT x! =", .kind = K::edit}}},
    {{"ALPHA"}, "ALPHA", std::nullopt,
     "Слой переменных: вместо приставок над клавишами появляются ячейки A–F, X, Y, M; нажатие вставляет имя.",
     "Variables layer: the chips row shows the cells A–F, X, Y, M in place of the prefixes; a tap inserts the name.",
     {{.expr = "A×2", .result = "10", .keys = "5 STO A  ALPHA A ×2 =", .kind = K::edit, .setup = {"5", "STO A"}}}},
    {{"(", ")", "sep"}, "( ) ;", "( ) ,",
     "Скобки и разделитель аргументов. В русском интерфейсе запятая — десятичная, аргументы делятся «;»; незакрытые скобки закрываются сами.",
     "Brackets and the argument separator. In English the separator is «,» (or «;»); open brackets are closed for you.",
     {{.expr = "GCD(12;18)", .result = "6"}, {.expr = "2×(3+4", .result = "14"}}},
  }});

  t.push_back({"Числа и приставки", "Numbers and prefixes", false, {
    {{}, "p n µ m k M G", std::nullopt,
     "Приставки СИ после числа: 5m = 0,005, 2,2k = 2200, 3G = 3·10⁹. Пробел разделяет: 5M — мега, 5 M — 5 умножить на M.",
     "SI prefixes after a number: 5m = 0.005, 2.2k = 2200, 3G = 3·10⁹. A blank separates: 5M is mega, 5 M is 5 times M.",
     {{.expr = "5m×200", .result = "1"}, {.expr = "2,2k+300", .result = "2500"}}},
    {{}, "4k7", std::nullopt,
     "Приставка вместо запятой, как на схемах: 4k7 = 4700, 2M2 = 2,2·10⁶, 1n5 = 1,5·10⁻⁹.",
     "Prefix in place of the decimal point, as on schematics: 4k7 = 4700, 2M2 = 2.2·10⁶, 1n5 = 1.5·10⁻⁹.",
     {{.expr = "4k7+300", .result = "5000"}, {.expr = "2M2÷1k", .result = "2200"}}},
    {{}, "0x 0b", std::nullopt,
     "Шестнадцатеричные и двоичные целые в обычном режиме: 0xFF = 255, 0b1010 = 10; «_» разделяет цифры.",
     "Hexadecimal and binary integers in the ordinary mode: 0xFF = 255, 0b1010 = 10; «_» separates digits.",
     {{.expr = "0xFF+1", .result = "256"}, {.expr = "0b1010×2", .result = "20"}}},
    {{"EE"}, "×10ˣ", std::nullopt,
     "Порядок числа: 1,5e3 = 1500. Клавиша ставит «e» после мантиссы.",
     "Power of ten: 1.5e3 = 1500. The key puts «e» after the mantissa.",
     {{.expr = "1,5e3+500", .result = "2000", .keys = "1,5 ×10ˣ 3 + 500 ="}, {.expr = "2e-3×1k", .result = "2"}}},
    {{"∥"}, "∥", std::nullopt,
     "Параллельное соединение: a∥b = a·b/(a+b) — резисторы параллельно, конденсаторы последовательно. На телефоне — SHIFT ×.",
     "Parallel combination: a∥b = a·b/(a+b) — resistors in parallel, capacitors in series. On a phone — SHIFT ×.",
     {{.expr = "10k∥10k", .result = "5000"}, {.expr = "1k∥4k", .result = "800"}}},
    {{"%"}, "%", std::nullopt,
     "Процент: делит на 100. 50+10% = 50,1, а 200×15% = 30. На телефоне — SHIFT +.",
     "Percent: divides by 100. 50+10% = 50.1, while 200×15% = 30. On a phone — SHIFT +.",
     {{.expr = "200×15%", .result = "30"}}},
    {{"π", "e"}, "π e", std::nullopt,
     "Числа π = 3,14159… и e = 2,71828…; заглавная E — переменная. На телефоне π — SHIFT ×10ˣ, e — SHIFT на клавише запятой.",
     "The numbers π = 3.14159… and e = 2.71828…; capital E is a variable. On a phone π is SHIFT ×10ˣ and e is SHIFT on the point key.",
     {{.expr = "2π", .result = "6,28318530718"}, {.expr = "e^2", .result = "7,38905609893"}}},
  }});

  t.push_back({"Функции", "Functions", false, {
    {{"sin", "cos", "tan"}, "sin cos tan", std::nullopt,
     "Синус, косинус, тангенс угла в текущих единицах (DEG, RAD, GRAD). В градусах углы, кратные 90°, дают точные 0 и ±1; tan 90° не определён.",
     "Sine, cosine, tangent of an angle in the current unit (DEG, RAD, GRAD). In degrees multiples of 90° give exact 0 and ±1; tan 90° is undefined.",
     {{.expr = "sin(30)", .result = "0,5"}, {.expr = "cos(180)", .result = "−1"},
      {.expr = "sin(π÷2)", .result = "1", .angle = AngleMode::rad}}},
    {{"asin", "acos", "atan"}, "sin⁻¹ cos⁻¹ tan⁻¹", std::nullopt,
     "Обратные: угол по синусу, косинусу или тангенсу, в текущих единицах. asin и acos — от −1 до 1.",
     "Inverses: the angle from its sine, cosine or tangent, in the current unit. asin and acos take −1 to 1.",
     {{.expr = "asin(0,5)", .result = "30"}, {.expr = "atan(1)", .result = "45"}}},
    {{"hyp"}, "hyp", std::nullopt,
     "Гиперболические sinh, cosh, tanh и обратные: hyp, затем клавиша тригонометрии.",
     "Hyperbolic sinh, cosh, tanh and their inverses: hyp, then a trigonometric key.",
     {{.expr = "sinh(1)", .result = "1,17520119364", .keys = "hyp sin 1 ="}, {.expr = "cosh(0)", .result = "1"}}},
    {{"log", "ln"}, "log ln", std::nullopt,
     "Десятичный и натуральный логарифм; аргумент больше нуля. log2(x) — по основанию 2.",
     "Common and natural logarithm; the argument must be positive. log2(x) is to base 2.",
     {{.expr = "log(1000)", .result = "3"}, {.expr = "ln(e^2)", .result = "2"}}},
    {{"10x", "ex"}, "10ˣ eˣ", std::nullopt,
     "Степени 10 и e: клавиши вставляют «10^» и «e^».",
     "Powers of 10 and of e: the keys insert «10^» and «e^».",
     {{.expr = "10^3", .result = "1000", .keys = "10ˣ 3 ="}, {.expr = "e^1", .result = "2,71828182846"}}},
    {{"logab"}, "logₐx", std::nullopt,
     "Логарифм по основанию: log(a;x), сначала основание.",
     "Logarithm to a base: log(a,x), the base first.",
     {{.expr = "log(2;1024)", .result = "10"}, {.expr = "log(3;81)", .result = "4"}}},
    {{"sqrt", "cbrt"}, "√ ∛", std::nullopt,
     "Квадратный и кубический корень. ∛ извлекается и из отрицательного: ∛(−8) = −2. На телефоне ∛ — SHIFT √.",
     "Square and cube root. ∛ also takes negatives: ∛(−8) = −2. On a phone ∛ is SHIFT √.",
     {{.expr = "√(16)", .result = "4"}, {.expr = "∛(−27)", .result = "−3"}}},
    {{"root"}, "ⁿ√", std::nullopt,
     "Корень степени n: root(n;x). Корень нечётной степени извлекается и из отрицательного.",
     "Root of degree n: root(n,x). An odd root also takes negatives.",
     {{.expr = "root(4;81)", .result = "3"}, {.expr = "root(3;−64)", .result = "−4"}}},
    {{"xn", "x2", "x3"}, "xⁿ x² x³", std::nullopt,
     "Степень: xⁿ вставляет «^», x² и x³ — готовые степени. 2^3^2 считается справа: 2^9. На телефоне x³ — SHIFT x².",
     "Powers: xⁿ inserts «^», x² and x³ are ready-made. 2^3^2 is taken from the right: 2^9. On a phone x³ is SHIFT x².",
     {{.expr = "2^10", .result = "1024"}, {.expr = "3²+4²", .result = "25"}}},
    {{"inv"}, "x⁻¹", std::nullopt,
     "Обратная величина: 4⁻¹ = 0,25.",
     "Reciprocal: 4⁻¹ = 0.25.",
     {{.expr = "4⁻¹", .result = "0,25"}, {.expr = "(2⁻¹+3⁻¹)⁻¹", .result = "1,2"}}},
    {{"fact!"}, "x!", std::nullopt,
     "Факториал целого от 0 до 170. На телефоне — SHIFT x⁻¹.",
     "Factorial of an integer 0…170. On a phone — SHIFT x⁻¹.",
     {{.expr = "5!", .result = "120"}, {.expr = "10!÷8!", .result = "90"}}},
    {{"abs"}, "Abs", std::nullopt,
     "Модуль числа: abs(−7) = 7.",
     "Absolute value: abs(−7) = 7.",
     {{.expr = "abs(3−10)", .result = "7"}, {.expr = "abs(−2,5)", .result = "2,5"}}},
    {{"ceil", "floor"}, "⌈x⌉ ⌊x⌋", std::nullopt,
     "Округление вверх и вниз до целого. На телефоне ⌊x⌋ — SHIFT ⌈x⌉.",
     "Round up and down to an integer. On a phone ⌊x⌋ is SHIFT ⌈x⌉.",
     {{.expr = "ceil(2,1)", .result = "3"}, {.expr = "floor(−2,1)", .result = "−3"}}},
    {{"round"}, "Rnd", std::nullopt,
     "Округление до ближайшего целого, половина — от нуля: round(2,5) = 3. На телефоне — SHIFT Abs.",
     "Round to the nearest integer, halves away from zero: round(2.5) = 3. On a phone — SHIFT Abs.",
     {{.expr = "round(2,5)", .result = "3"}, {.expr = "round(−2,5)", .result = "−3"}}},
  }});

  t.push_back({"Комбинаторика и целые", "Combinatorics and integers", false, {
    {{"nCr"}, "nCr", std::nullopt,
     "Сочетания: сколькими способами выбрать r из n без учёта порядка, nCr(n;r).",
     "Combinations: the ways to choose r of n, order ignored, nCr(n,r).",
     {{.expr = "nCr(5;2)", .result = "10"}, {.expr = "nCr(10;3)", .result = "120"}}},
    {{"nPr"}, "nPr", std::nullopt,
     "Размещения: выбор r из n с учётом порядка; nPr = nCr·r!. На телефоне — SHIFT nCr.",
     "Permutations: r of n in order; nPr = nCr·r!. On a phone — SHIFT nCr.",
     {{.expr = "nPr(5;2)", .result = "20"}}},
    {{"GCD"}, "GCD", std::nullopt,
     "Наибольший общий делитель двух целых.",
     "Greatest common divisor of two integers.",
     {{.expr = "GCD(12;18)", .result = "6"}}},
    {{"LCM"}, "LCM", std::nullopt,
     "Наименьшее общее кратное двух целых. На телефоне — SHIFT GCD.",
     "Least common multiple of two integers. On a phone — SHIFT GCD.",
     {{.expr = "LCM(4;6)", .result = "12"}}},
    {{"mod"}, "mod", std::nullopt,
     "Остаток от деления: a mod b = a − b·⌊a/b⌋, знак — как у b. На телефоне — SHIFT ÷.",
     "Remainder: a mod b = a − b·⌊a/b⌋, with the sign of b. On a phone — SHIFT ÷.",
     {{.expr = "17 mod 5", .result = "2"}, {.expr = "−7 mod 3", .result = "2"}}},
    {{"FACT"}, "FACT", std::nullopt,
     "Разложение ответа на простые множители (целое от 2 до 10¹²). На телефоне — SHIFT S⇔D.",
     "Prime factorisation of the answer (an integer 2…10¹²). On a phone — SHIFT S⇔D.",
     {{.expr = "360", .result = "2³·3²·5", .keys = "360 = FACT", .kind = K::fact}}},
    {{"Ran#"}, "Ran#", std::nullopt,
     "Случайное число от 0 до 0,999 с шагом 0,001 — по «=».",
     "Random number 0…0.999 in steps of 0.001 — on «=».",
     {{.expr = "Ran#", .result = "0…0,999", .kind = K::rand}}},
    {{"RanInt"}, "RanInt", std::nullopt,
     "Случайное целое от a до b включительно — по «=»: RanInt(a;b). На телефоне — SHIFT Ran#.",
     "Random integer a…b inclusive — on «=»: RanInt(a,b). On a phone — SHIFT Ran#.",
     {{.expr = "RanInt(1;6)", .result = "1…6", .kind = K::rand}}},
  }});

  t.push_back({"Углы и координаты", "Angles and coordinates", false, {
    {{"DEG"}, "DEG RAD GRAD", std::nullopt,
     "Единицы углов: градусы, радианы, грады; клавиша переключает их по кругу. В научном режиме строки с тригонометрией пересчитываются.",
     "Angle unit: degrees, radians, grads; the key cycles through them. In the scientific mode, lines with trigonometry are recalculated.",
     {{.expr = "cos(π)", .result = "−1", .angle = AngleMode::rad},
      {.expr = "sin(100)", .result = "1", .angle = AngleMode::grad}}},
    {{"DRG▸"}, "DRG▸", std::nullopt,
     "Перевод угла: выделенное число, число перед курсором или Ans — в другие единицы; результат встаёт на место числа. На телефоне — SHIFT DEG.",
     "Angle conversion: the selected number, the number before the cursor or Ans; the result takes its place. On a phone — SHIFT DEG.",
     {{.expr = "180", .result = "3,14159265359", .keys = "180 DRG▸ DEG → RAD", .kind = K::drg, .angleTo = AngleMode::rad},
      {.expr = "100", .result = "90", .keys = "100 DRG▸ GRAD → DEG", .kind = K::drg, .angle = AngleMode::grad}}},
    {{"°′″"}, "°′″", std::nullopt,
     "Градусы, минуты, секунды: в конце числа ставит ° → ′ → ″; на готовом ответе показывает его в °′″.",
     "Degrees, minutes, seconds: after a number it puts ° → ′ → ″; on an answer it shows it in °′″.",
     {{.expr = "1°30′", .result = "1,5", .keys = "1 °′″ 30 °′″ ="},
      {.expr = "2,75", .result = "2°45′0″", .keys = "2,75 = °′″", .kind = K::dms}}},
    {{"Pol"}, "Pol", std::nullopt,
     "Из прямоугольных в полярные: Pol(x;y) → r и θ (θ — в текущих единицах). r уходит в X, θ — в Y.",
     "Rectangular to polar: Pol(x,y) → r and θ (θ in the current unit). r goes to X, θ to Y.",
     {{.expr = "Pol(3;4)", .result = "r = 5, θ = 53,1301023542", .kind = K::pair}}},
    {{"Rec"}, "Rec", std::nullopt,
     "Из полярных в прямоугольные: Rec(r;θ) → x и y; x уходит в X, y — в Y. На телефоне — SHIFT Pol.",
     "Polar to rectangular: Rec(r,θ) → x and y; x goes to X, y to Y. On a phone — SHIFT Pol.",
     {{.expr = "Rec(2;60)", .result = "x = 1, y = 1,73205080757", .kind = K::pair}}},
  }});

  t.push_back({"Анализ", "Calculus", false, {
    {{"ddx"}, "d/dx", std::nullopt,
     "Производная в точке: d/dx(f;a), f — выражение от X.",
     "Derivative at a point: d/dx(f,a), f an expression in X.",
     {{.expr = "d/dx(X³;2)", .result = "12"}}},
    {{"int"}, "∫dx", std::nullopt,
     "Определённый интеграл: ∫(f;a;b), f — выражение от X, пределы a и b.",
     "Definite integral: ∫(f,a,b), f an expression in X, limits a and b.",
     {{.expr = "∫(X²;0;3)", .result = "9"}, {.expr = "∫(2X;0;5)", .result = "25"}}},
    {{"sum"}, "Σ", std::nullopt,
     "Сумма f(X) по целым X от a до b: Σ(f;a;b). Разность b − a — не больше миллиона.",
     "Sum of f(X) over the integers X from a to b: Σ(f,a,b). The difference b − a is at most a million.",
     {{.expr = "Σ(X;1;100)", .result = "5050"}, {.expr = "Σ(X²;1;10)", .result = "385"}}},
    {{"prod"}, "Π", std::nullopt,
     "Произведение f(X) по целым X от a до b: Π(f;a;b). На телефоне — SHIFT Σ.",
     "Product of f(X) over the integers X from a to b: Π(f,a,b). On a phone — SHIFT Σ.",
     {{.expr = "Π(X;1;6)", .result = "720"}}},
    {{"SOLVE", "eq"}, "SOLVE =", std::nullopt,
     "Корень уравнения с X (с «=» или выражение = 0), поиск от текущего X; корень уходит в X. Знак «=» в уравнение — SHIFT SOLVE.",
     "Root of an equation in X (with «=», or expression = 0), searched from the current X; the root goes to X. The «=» sign — SHIFT SOLVE.",
     {{.expr = "X²−4=0", .result = "X = 2", .keys = "X x² − 4 SHIFT = 0 SOLVE", .kind = K::solve},
      {.expr = "X²+2X−3=2X+6", .result = "X = 3", .keys = "X²+2X−3 = 2X+6 SOLVE", .kind = K::solve}}},
    {{"X", "Y"}, "X Y", std::nullopt,
     "Переменные X и Y: в них уходят корень SOLVE и пара Pol или Rec; X — переменная d/dx, ∫, Σ и Π. На телефоне Y — SHIFT X.",
     "Variables X and Y: SOLVE and Pol or Rec put their results there; X is the variable of d/dx, ∫, Σ and Π. On a phone Y is SHIFT X.",
     {{.expr = "X", .result = "5", .setup = {"Pol(3;4)"}}}},
  }});

  t.push_back({"Память", "Memory", false, {
    {{"STO", "RCL"}, "STO RCL", std::nullopt,
     "STO и буква — записать ответ (или значение строки) в переменную A–F, X, Y, M; RCL и буква — вставить её значение. На телефоне RCL — SHIFT STO.",
     "STO and a letter put the answer (or the value of the line) into A–F, X, Y, M; RCL and a letter insert its value. On a phone RCL is SHIFT STO.",
     {{.expr = "A×2", .result = "6,6", .keys = "3,3 STO A  A×2 =", .setup = {"3,3", "STO A"}},
      {.expr = "B+1", .result = "8", .keys = "7 STO B  RCL B +1 =", .setup = {"7", "STO B"}}}},
    {{"M+", "M-"}, "M+ M−", std::nullopt,
     "Прибавить ответ к M / вычесть из M. Память M умножают явно: 2·M (2M — это 2 мега).",
     "Add the answer to M / subtract it from M. Multiply by M explicitly: 2·M (2M means 2 mega).",
     {{.expr = "M", .result = "6", .keys = "10 M+  4 M−  M =", .setup = {"10", "M+", "4", "M-"}},
      {.expr = "2·M", .result = "10", .keys = "5 M+  2·M =", .setup = {"5", "M+"}}}},
    {{"Ans"}, "Ans", std::nullopt,
     "Последний ответ. После «=» знак действия сразу продолжает его: 5 = ×2 = даёт 10.",
     "The last answer. After «=» an operator continues it: 5 = ×2 = gives 10.",
     {{.expr = "Ans+1", .result = "42", .setup = {"41"}}}},
    {{"PreAns"}, "PreAns", std::nullopt,
     "Ответ перед последним, удобно для рядов: Ans+PreAns. На телефоне — SHIFT Ans.",
     "The answer before the last, handy for sequences: Ans+PreAns. On a phone — SHIFT Ans.",
     {{.expr = "Ans+PreAns", .result = "3", .setup = {"1", "2"}}}},
    {{}, "A–F X Y M", std::nullopt,
     "Девять ячеек памяти; живут, пока открыт калькулятор. Букву после числа ставьте через «·»: 2·A.",
     "Nine memory cells; they live while the calculator is open. After a number write «·»: 2·A.",
     {{.expr = "2·A", .result = "8", .setup = {"4", "STO A"}}}},
  }});

  t.push_back({"Вывод ответа", "Answer display", false, {
    {{"ENG"}, "ENG", std::nullopt,
     "Инженерная запись: порядок, кратный трём; каждое следующее нажатие — порядок на 3 больше.",
     "Engineering notation: exponent in steps of three; each further press raises it by 3.",
     {{.expr = "4700", .result = "4,7×10³", .keys = "4700 = ENG", .kind = K::eng},
      {.expr = "0,00015", .result = "150×10⁻⁶", .keys = "0,00015 = ENG", .kind = K::eng}}},
    {{"←ENG"}, "←ENG", std::nullopt,
     "То же, но порядок на 3 меньше. На телефоне — SHIFT ENG.",
     "The same, the exponent 3 lower. On a phone — SHIFT ENG.",
     {{.expr = "4700", .result = "4700×10⁰", .keys = "4700 = ←ENG", .kind = K::eng, .n = -1}}},
    {{"S⇔D"}, "S⇔D", std::nullopt,
     "Ответ обыкновенной дробью и обратно (знаменатель до 10⁶).",
     "Answer as a fraction and back (denominator up to 10⁶).",
     {{.expr = "0,75", .result = "3/4", .keys = "0,75 = S⇔D", .kind = K::frac},
      {.expr = "1÷3+1÷6", .result = "1/2", .keys = "1÷3+1÷6 = S⇔D", .kind = K::frac}}},
    {{"FSE"}, "FSE", std::nullopt,
     "Научный режим: формат ответа для всех строк — Float, Fix (знаков после запятой), Sci, Eng. Числа не округляются, меняется только вид.",
     "Scientific mode: answer format for every line — Float, Fix (decimals), Sci, Eng. Only the look changes, not the numbers.",
     {{.expr = "π", .result = "3,14", .keys = "FSE Fix 2  π =", .kind = K::fse, .n = 2, .fse = SciFse::fix},
      {.expr = "12345", .result = "1,23×10⁴", .keys = "FSE Sci 3  12345 =", .kind = K::fse, .n = 3, .fse = SciFse::sci}}},
  }});

  t.push_back({"Константы и пересчёт", "Constants and conversion", false, {
    {{"CONST"}, "CONST", std::nullopt,
     "Физические константы CODATA 2018: c, e, h, k, N_A, R, ε₀, μ₀, g, σ; выбранная встаёт в строку в скобках.",
     "Physical constants, CODATA 2018: c, e, h, k, N_A, R, ε₀, μ₀, g, σ; the chosen one goes into the line in brackets.",
     {{.expr = "(9,80665)×2", .result = "19,6133", .keys = "CONST g ×2 ="}}},
    {{"CONV"}, "CONV", std::nullopt,
     "Пересчёт ответа (или строки) в другие единицы: дюймы и mil — мм, °C — °F — K, дБ, дБм, AWG, Па — psi — бар. На телефоне — SHIFT CONST.",
     "Converts the answer (or the line): in and mil — mm, °C — °F — K, dB, dBm, AWG, Pa — psi — bar. On a phone — SHIFT CONST.",
     {{.expr = "12", .result = "304,8", .keys = "12 CONV дюйм → мм", .keysEn = "12 CONV in → mm", .kind = K::conv,
       .from = "in", .to = "mm"},
      {.expr = "100", .result = "212", .keys = "100 CONV °C → °F", .kind = K::conv, .from = "°C", .to = "°F"}}},
  }});

  t.push_back({"Научный режим (блокнот)", "Scientific mode (notepad)", false, {
    {{}, "Строки блокнота", "Notepad lines",
     "Каждое «=» добавляет пронумерованную строку с ответом. Выбранную строку можно исправить; строки ниже неё не пересчитываются.",
     "Each «=» adds a numbered line with its answer. A selected line can be edited; the lines below it keep their answers.",
     {{.expr = "Ans×2", .result = "42", .keys = "21 =  ×2 =", .setup = {"21"}}}},
    {{}, "Долгое нажатие на строку", "Long press on a line",
     "Меню строки: вставить ответ или выражение в скобках, исправить строку, скопировать ответ, удалить строку.",
     "The line menu: insert the answer or the expression in brackets, edit the line, copy the answer, delete the line.",
     {{.expr = "(2+3)×2", .result = "10", .setup = {"2+3"}}}},
    {{"DELL"}, "DEL стр", "DEL ln",
     "Удалить выбранную строку блокнота, а без выбора — последнюю. На телефоне CLR — SHIFT DEL стр.",
     "Delete the selected notepad line, or the last one when none is selected. On a phone CLR is SHIFT DEL ln.",
     {}},
    {{"CLRP"}, "CLR", std::nullopt,
     "Очистить весь блокнот после подтверждения. Ans, PreAns и переменные остаются.",
     "Clear the whole notepad after a confirmation. Ans, PreAns and the variables remain.",
     {}},
  }});

  t.push_back({"Системы счисления", "Base-N", true, {
    {{}, "DEC HEX BIN OCT", std::nullopt,
     "Система, в которой вводят и показывают; ответ виден сразу во всех четырёх. Префиксы 0x, 0b, 0o работают в любой.",
     "The base for entry and display; the answer is shown in all four at once. Prefixes 0x, 0b, 0o work in any base.",
     {{.expr = "FF+1", .result = "0100", .keys = "HEX, 16: FF + 1 =", .kind = K::base, .base = SciBase::hex, .bits = 16},
      {.expr = "0x1F+1", .result = "32", .keys = "DEC: 0x1F + 1 =", .kind = K::base}}},
    {{}, "8 16 32 64 · со знаком", "8 16 32 64 · signed",
     "Разрядность слова и знак: лишние старшие биты отбрасываются, переполнение отмечается. В слове со знаком старший бит означает минус.",
     "Word width and sign: extra high bits are dropped and the overflow is flagged. In a signed word the top bit means minus.",
     {{.expr = "255+1", .result = "0", .kind = K::base},
      {.expr = "127+1", .result = "−128", .kind = K::base, .signed_ = true}}},
    {{"AND", "OR", "XOR", "NOT", "NAND", "XNOR"}, "AND OR XOR NOT NAND XNOR", std::nullopt,
     "Побитовые операции над словом текущей разрядности; NOT переворачивает все биты.",
     "Bitwise operations on a word of the current width; NOT inverts every bit.",
     {{.expr = "1100 AND 1010", .result = "0000 1000", .keys = "BIN: 1100 AND 1010 =", .kind = K::base,
       .base = SciBase::bin},
      {.expr = "NOT 0", .result = "FF", .kind = K::base, .base = SciBase::hex}}},
    {{"<<", ">>", "ROL", "ROR"}, "<< >> ROL ROR", std::nullopt,
     "Сдвиги и циклические сдвиги на n бит; >> сохраняет знак у слова со знаком.",
     "Shifts and rotations by n bits; >> keeps the sign of a signed word.",
     {{.expr = "1 << 4", .result = "16", .kind = K::base},
      {.expr = "0x81 ROL 1", .result = "03", .kind = K::base, .base = SciBase::hex}}},
    {{"mod"}, "mod", std::nullopt,
     "Остаток целого деления, знак — как у делимого: −7 mod 2 = −1.",
     "Integer remainder with the sign of the dividend: −7 mod 2 = −1.",
     {{.expr = "−7 mod 2", .result = "−1", .kind = K::base, .signed_ = true}}},
    {{"A", "B", "C", "D", "E", "F"}, "A–F", std::nullopt,
     "Цифры от 10 до 15 шестнадцатеричной системы; в других системах клавиши неактивны.",
     "The hexadecimal digits 10 to 15; in the other bases the keys are inactive.",
     {{.expr = "A×B", .result = "6E", .kind = K::base, .base = SciBase::hex}}},
    {{"Ans"}, "Ans", std::nullopt,
     "Последний ответ этого режима; в выражении — слово ans.",
     "The last answer of this mode; in an expression it is the word ans.",
     {}},
  }});

  t.push_back({"Уравнения", "Equations", false, {
    {{}, "ax²+bx+c=0", std::nullopt,
     "Квадратное: коэффициенты a, b, c; корни и комплексные. В полях можно писать выражения: 1/3, 4k7, √2.",
     "Quadratic: coefficients a, b, c; complex roots too. Fields accept expressions: 1/3, 4k7, √2.",
     {{.result = "x₁ = 3, x₂ = −1", .kind = K::eqn, .n = 0, .coef = {"1", "-2", "-3"}},
      {.result = "x₁ = −1+2i, x₂ = −1−2i", .kind = K::eqn, .n = 0, .coef = {"1", "2", "5"}}}},
    {{}, "ax³+bx²+cx+d=0", std::nullopt,
     "Кубическое: коэффициенты a, b, c, d; три корня, среди них могут быть комплексные.",
     "Cubic: coefficients a, b, c, d; three roots, complex ones included.",
     {{.result = "x₁ = 3, x₂ = 2, x₃ = 1", .kind = K::eqn, .n = 1, .coef = {"1", "-6", "11", "-6"}}}},
    {{}, "Система 2×2 и 3×3", "System 2×2 and 3×3",
     "Линейные системы: в каждой строке коэффициенты при x, y (z) и правая часть. Определитель 0 — решения нет или их бесконечно много.",
     "Linear systems: each row holds the coefficients of x, y (z) and the right-hand side. A zero determinant means no solution or infinitely many.",
     {{.result = "x = 3, y = 2", .kind = K::eqn, .n = 2, .coef = {"1", "1", "5", "1", "-1", "1"}},
      {.result = "x = 5, y = 3, z = −2", .kind = K::eqn, .n = 3,
       .coef = {"1", "1", "1", "6", "0", "2", "5", "-4", "2", "5", "-1", "27"}}}},
  }});

  return t;
}

bool isSpace(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }

bool containsCi(const std::string &hayLower, const std::string &needleLower) {
  return hayLower.find(needleLower) != std::string::npos;
}

}  // namespace

const std::vector<SciHelpSection> kSciHelp = makeTable();

std::string SciHelpItem::brief(bool ru_) const {
  const std::string &s = ru_ ? ru : en;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if ((c == '.' || c == '!' || c == '?') && (i + 1 == s.size() || isSpace(s[i + 1]))) return s.substr(0, i + 1);
  }
  return s;
}

std::string SciHelpEx::press(bool ru) const {
  const std::optional<std::string> &k = ru ? keys : (keysEn ? keysEn : keys);
  if (k) return sciHelpLocal(*k, ru);
  if (kind != SciHelpKind::eqn) return sciHelpLocal(expr, ru) + " =";
  std::string out;
  for (size_t i = 0; i < coef.size(); ++i) {
    if (i) out += "  ";
    out += sciHelpLocal(coef[i], ru);
  }
  return out;
}

std::string SciHelpEx::shownResult(bool ru) const { return sciHelpLocal(result, ru); }

std::string sciHelpLocal(std::string_view text, bool ru) {
  std::string s(text);
  if (ru) return s;
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  std::string out;
  size_t used = 0;  // matches do not overlap: a digit that closed one cannot open the next
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == ',' && i > used && digit(s[i - 1]) && i + 1 < s.size() && digit(s[i + 1])) {
      out += '.';
      out += s[i + 1];
      used = i + 2;
      ++i;
      continue;
    }
    out += s[i];
  }
  std::replace(out.begin(), out.end(), ';', ',');
  return out;
}

std::string sciHelpLower(std::string_view text) {
  std::u32string u;
  for (size_t i = 0; i < text.size();) u += base::nextCodePoint(text, i);
  std::string out;
  for (char32_t c : u) {
    if (c >= U'A' && c <= U'Z') c += 32;
    else if (c >= U'А' && c <= U'Я') c += 32;
    else if (c == U'Ё') c = U'ё';
    base::appendUtf8(out, c);
  }
  return out;
}

const SciHelpItem *sciHelpFor(std::string_view key, bool baseMode) {
  auto scan = [&](int pass) -> const SciHelpItem * {
    for (const auto &sec : kSciHelp) {
      if (pass == 1 && !sec.base) continue;
      if (pass == 2 && sec.base) continue;
      for (const auto &it : sec.items)
        if (std::find(it.keys.begin(), it.keys.end(), key) != it.keys.end()) return &it;
    }
    return nullptr;
  };
  if (baseMode) {
    if (auto *it = scan(1)) return it;
    return scan(2);
  }
  return scan(0);
}

std::vector<SciHelpSection> sciHelpSearch(std::string_view query, bool ru) {
  std::string q = sciHelpLower(query);
  size_t b = 0, e = q.size();
  while (b < e && isSpace(q[b])) ++b;
  while (e > b && isSpace(q[e - 1])) --e;
  q = q.substr(b, e - b);
  if (q.empty()) return kSciHelp;
  std::vector<SciHelpSection> out;
  for (const auto &sec : kSciHelp) {
    if (containsCi(sciHelpLower(ru ? sec.ru : sec.en), q)) {
      out.push_back(sec);
      continue;
    }
    SciHelpSection part{sec.ru, sec.en, sec.base, {}};
    for (const auto &it : sec.items) {
      bool hit = containsCi(sciHelpLower(it.heading(ru)), q) || containsCi(sciHelpLower(ru ? it.ru : it.en), q);
      for (const auto &k : it.keys)
        if (sciHelpLower(k) == q) hit = true;
      if (hit) part.items.push_back(it);
    }
    if (!part.items.empty()) out.push_back(std::move(part));
  }
  return out;
}
