/*
 * Merges three hand-written tables into one row per conversion option, all during compilation.
 * Runs supply the group, defaults the kind and values, and ranges the limits, step and display
 * digits. TablesAgree checks the three against each other, then BuildRows merges them, and
 * DefaultsInRange checks the merged rows. Both checks sit in static_asserts, so an edit that
 * breaks one of these rules stops the build. The arrays defined at the end are constant data and
 * need no code at start-up.
 */
#include "convert/CvtOptionTable.h"

namespace {

using K = CvtOptionKind;

// One option's default as the table below writes it.
struct Default {
  // Decides which of the other fields count: numbers for flags, integers and doubles, text for
  // text options.
  CvtOptionKind kind;
  double value;
  // Equal to value except where IM writes two numbers, which it does for options 293 to 298.
  double mode1Value;
  // Null for every kind but text; BuildRows replaces the null with an empty string.
  const char* text;
};

// Flags share the numeric fields, with 0.0 for off and 1.0 for on, so DefaultsInRange can test
// them like numbers.
constexpr Default F0 { K::Flag, 0.0, 0.0, nullptr };
constexpr Default F1 { K::Flag, 1.0, 1.0, nullptr };
// Integers are held as doubles so that one row layout serves every numeric kind; a double
// represents each 32-bit int exactly.
constexpr Default I(int value) { return Default { K::Int, double(value), double(value), nullptr }; }
// An integer whose default differs with mode 1 of SetDefaults.
constexpr Default IM(int mode0, int mode1) { return Default { K::Int, double(mode0), double(mode1), nullptr }; }
constexpr Default D(double value) { return Default { K::Double, value, value, nullptr }; }
constexpr Default T(const char* text = "") { return Default { K::Text, 0.0, 0.0, text }; }

// The runs of options of one group, in option order.
constexpr std::array<LCvtOptionRun, kCvtRunCount> kRuns = { {
  { 0, 10, 0x20010 }, { 11, 11, 0x21000 }, { 12, 23, 0x10 }, { 24, 42, 0x1000 }, { 43, 47, 0x1 },
  { 48, 53, 0x21000 }, { 54, 66, 0x1 }, { 67, 80, 0x10001 }, { 81, 89, 0x1 }, { 90, 122, 0x10001 },
  { 123, 127, 0x1 }, { 128, 128, 0x10001 }, { 129, 155, 0x1 }, { 156, 156, 0x10001 }, { 157, 223, 0x1 },
  { 224, 239, 0x1000 }, { 240, 303, 0x1 }, { 304, 317, 0x1000 }, { 318, 355, 0x21000 },
} };

// Every option's default, in option order, run by run.
constexpr Default kDefaults[kCvtOptionCount] = {
  // 0-10
  F0, F0, F1, F1, F1, F1, F0, F0, F0, F1, F0,
  // 11
  F0,
  // 12-23
  F0, D(10.0), D(300.0), F0, F1, F0, F0, F0, D(1.0), D(0.0), F1, F1,
  // 24-42
  D(0.0001), D(1e-6), D(1e-6), D(1e-5), D(1e-6), D(0.1), D(1e-8), D(1.0), F0, F0, F0, D(0.0), D(0.0), D(0.0),
  F1, F0, F0, D(0.5), F0,
  // 43-47
  F0, F0, F0, I(0), I(0),
  // 48-53
  F0, F0, F0, I(0), I(0), I(0),
  // 54-66
  F0, D(1.0), F0, F0, D(-1.0), D(1.0), D(-1.0), D(1.0), F0, D(10.0), F0, D(4.0), D(3.0),
  // 67-80
  F1, F1, F0, F0, F0, F0, F0, F1, F1, D(1e-5), D(0.0), F1, F1, D(0.003),
  // 81-89
  F0, F1, F1, I(32), F0, F0, F0, F0, F0,
  // 90-122
  F1, D(0.5), I(170), F1, F1, F1, I(-1), F1, I(-1), F1, I(-1), I(0), F0, D(1.0), F0, I(1), F1, F0, F1, F0,
  I(10), I(200), F0, F0, F0, I(32), I(16), I(8), I(16), I(16), I(32), I(3), F0,
  // 123-127
  D(0.0001), F0, F1, D(0.003), I(3),
  // 128
  I(0),
  // 129-155
  F1, D(0.0001), D(135.0), F0, I(16), F1, F1, F0, I(16), F1, F0, D(0.0001), D(0.003), D(0.0031), D(0.02), F1,
  D(0.0031), D(0.0), F1, D(0.0001), D(0.0), F1, D(0.0031), D(0.0), F0, I(16), F1,
  // 156
  F1,
  // 157-223
  F0, D(0.01), D(1.3), D(0.001), D(0.0001), F0, I(16), F1, F1, F0, I(16), F1, D(0.005), D(0.005), F0, F0, F1,
  D(0.01), F1, I(16), F1, F0, D(0.01), F1, D(0.001), F0, D(0.001), F0, I(16), D(0.01), F1, F0, I(1), F1, F0,
  I(1), F1, F0, D(0.01), F0, D(175.0), D(0.0), I(0), F0, F1, D(90.0), I(4), F1, D(0.015), F1, D(140.0),
  D(0.015), I(4), F1, D(145.0), D(0.015), I(3), F1, D(150.0), D(0.015), I(2), F0, D(155.0), D(0.015), I(1),
  F1, I(4),
  // 224-239
  D(1.0), D(0.008), D(2.005), I(4), D(10.0), D(0.015), D(2.015), I(4), I(1), I(5), I(5), I(3), D(30.0),
  D(0.07), I(5), I(6),
  // 240-303
  F1, I(3), D(-2.0), D(10.0), D(-2.0), F1, F1, D(0.99), I(2), I(6000), I(1000), F1, D(-2.0), D(10.0),
  D(-2.0), F0, F1, D(-2.0), D(10.0), D(-2.0), F1, F1, F0, D(0.03), I(10), D(0.5), D(0.07), D(0.05), D(0.1),
  F1, D(0.4), I(5), I(0), D(0.4), I(5), I(0), D(0.015), I(1), I(3), F1, F1, D(0.06), F1, D(0.12), D(0.02),
  I(2), F1, D(0.0125), I(3), F1, D(30.0), D(0.08), D(0.08), IM(20, 20), IM(5, 2), IM(0, 3), IM(6, 4),
  IM(0, 2), IM(0, 3), D(0.1), D(0.1), I(0), F0, I(600),
  // 304-317
  F0, D(0.003), D(0.0031), D(0.0), F1, F1, D(0.03), I(4), D(0.0), I(0), D(0.0), I(0), D(0.02), I(4),
  // 318-355
  T(), F1, F0, F1, I(0), F0, F0, F0, F0, F0, F0, F0, F0, F0, F0, T(), T(), F0, T(R"(C:\AutoSave\morVask)"),
  T(R"(morVask)"), T(), F0, F1, F1, D(0.02), F1, F0, T(), F0, T(), I(0), I(0), F1, F0, F0, I(4000), T(), T(),
};

// Range, step and display digits of the integer and double options; flags all range over 0 to 1
// in steps of 0.1. The options are a list of numbers and ranges.
struct RangeRow {
  // Has to equal the kind of every option in the list, or TablesAgree fails.
  CvtOptionKind kind;
  double min;
  double max;
  double step;
  int intDigits;
  int decimals;
  // Option numbers and inclusive ranges separated by commas or spaces, read by ForEachListed. An
  // option may be named only once across all rows.
  const char* options;
};

// The order of rows does not affect the result, because options are found by number and each
// numeric one is listed once. The lower bound of -1 for options 96, 98 and 100 admits their
// default of -1.
constexpr RangeRow kRanges[] = {
  { K::Int, 0.0, 100.0, 0.01, 0, 0, "46-47, 271, 274" },
  { K::Int, 0.0, 999999.0, 0.01, 0, 0, "51-53, 322" },
  { K::Int, 0.0, 255.0, 0.01, 0, 0, "84, 92, 110-111" },
  { K::Int, -1.0, 10000.0, 0.01, 0, 0, "96, 98" },
  { K::Int, -1.0, 1000.0, 0.01, 0, 0, "100" },
  { K::Int, 0.0, 15.0, 0.01, 0, 0, "101, 199, 203, 209, 213, 217, 221, 223, 227, 231, 235, 238-239, "
                                    "241, 272, 275, 277-278, 288, 294-297, 311, 313, 315, 317" },
  { K::Int, 0.0, 99.0, 0.01, 0, 0, "105" },
  { K::Int, 0.0, 512.0, 0.01, 0, 0, "115-121, 133, 137, 154, 163, 167, 176, 185" },
  { K::Int, 0.0, 10.0, 0.01, 0, 0, "127-128" },
  { K::Int, 0.0, 50.0, 0.01, 0, 0, "189, 192, 233-234, 293" },
  { K::Int, 1.0, 64.0, 0.01, 0, 0, "232" },
  { K::Int, 0.0, 9999.0, 0.1, 0, 0, "248" },
  { K::Int, 0.0, 60000.0, 1.0, 0, 0, "249-250" },
  { K::Int, 0.0, 9999.0, 0.01, 0, 0, "264" },
  { K::Int, 1.0, 15.0, 0.01, 0, 0, "285" },
  { K::Int, 0.0, 32.0, 0.01, 0, 0, "298" },
  { K::Int, 0.0, 4096.0, 0.01, 0, 0, "301" },
  { K::Int, 0.0, 4096.0, 2.0, 0, 0, "303" },
  { K::Int, 0.0, 32767.0, 0.01, 0, 0, "348-349" },
  { K::Int, 0.0, 99999.0, 0.01, 0, 0, "353" },
  { K::Double, -1000000.0, 1000000.0, 0.001, 4, 4, "13" },
  { K::Double, 1e-6, 1000000.0, 0.001, 4, 4, "14" },
  { K::Double, -1000000.0, 1000000.0, 0.001, 3, 4, "20-21" },
  { K::Double, -1.0, 1.0, 1e-6, 1, 9, "24" },
  { K::Double, -1.0, 1.0, 1e-8, 1, 9, "25-26, 28" },
  { K::Double, -1.0, 1.0, 1e-7, 1, 9, "27" },
  { K::Double, -1.0, 1.0, 0.0001, 1, 9, "29" },
  { K::Double, -1.0, 1.0, 1e-10, 1, 9, "30" },
  { K::Double, -1.0, 1000000.0, 0.001, 1, 4, "31" },
  { K::Double, -1e+99, 1e+99, 0.0001, 4, 6, "35-37" },
  { K::Double, 0.0, 1.0, 0.001, 1, 4, "41" },
  { K::Double, -1000000.0, 1000000.0, 0.0001, 1, 4, "55, 58-61" },
  { K::Double, 0.01, 1000.0, 0.001, 4, 2, "63" },
  { K::Double, -9999.99, 9999.99, 0.0001, 4, 2, "65-66" },
  { K::Double, 0.0, 1.0, 1e-7, 1, 6, "76-77" },
  { K::Double, 0.0, 1.0, 1e-5, 1, 4, "80, 126, 130, 141-142, 145, 151, 169-170, "
                                       "174, 195, 305-306" },
  { K::Double, 0.0, 9.9, 0.001, 1, 4, "91" },
  { K::Double, 0.0, 9.0, 0.01, 3, 1, "103" },
  { K::Double, 0.0, 1.0, 1e-6, 1, 4, "123, 140, 148, 161, 181, 183" },
  { K::Double, 0.0, 180.0, 0.1, 3, 1, "131, 146, 149, 152, 307" },
  { K::Double, 0.0, 1.0, 0.0001, 1, 4, "143, 158, 179, 198, 208, 212, 216, 220, 225, 229, "
                                         "263, 265-268, 270, 273, 299-300, 310, 312, 314, 316, 342" },
  { K::Double, 0.0, 10.0, 0.001, 1, 3, "159" },
  { K::Double, 0.0, 1.0, 1e-5, 1, 3, "160" },
  { K::Double, 0.0, 1.0, 5e-5, 1, 4, "186, 205, 276" },
  { K::Double, 0.0, 180.0, 0.01, 3, 1, "197, 202, 207, 211, 215, 219" },
  { K::Double, 0.0, 100.0, 0.01, 3, 1, "224, 228" },
  { K::Double, 0.0, 4.0, 0.0001, 1, 4, "226, 230" },
  { K::Double, 5.0, 200.0, 0.001, 3, 1, "236, 290" },
  { K::Double, 0.01, 1.0, 0.0001, 1, 4, "237" },
  { K::Double, -100.0, 100.0, 0.01, 3, 1, "242-244" },
  { K::Double, 0.0, 1.0, 0.1, 1, 4, "247" },
  { K::Double, -100.0, 100.0, 0.1, 3, 1, "252-254, 257-259" },
  { K::Double, 0.005, 1.0, 5e-5, 1, 4, "281, 283-284" },
  { K::Double, 0.0001, 1.0, 5e-5, 1, 4, "287" },
  { K::Double, 0.01, 2.0, 1e-5, 1, 4, "291-292" },
};

constexpr int kRangeCount = int(sizeof(kRanges) / sizeof(kRanges[0]));

// Calls f(option) for every option named by a list such as "46-47, 271, 274".
template <typename F> constexpr void ForEachListed(const char* list, F f)
{
  // Walks the text once without allocating, so it can run in a constant expression. The list may
  // hold only digits, spaces, commas and hyphens, as no other character is stepped over. For
  // "46-47, 271" it calls f with 46, 47 and 271.
  const char* p = list;
  while (*p) {
    while (*p == ' ' || *p == ',')
      ++p;
    // Separators at the end of a list would otherwise be read as option 0.
    if (!*p)
      break;
    int first = 0;
    while (*p >= '0' && *p <= '9')
      first = first * 10 + (*p++ - '0');
    // A single number is treated as a range of one; a hyphen after it replaces the end.
    int last = first;
    if (*p == '-') {
      ++p;
      last = 0;
      while (*p >= '0' && *p <= '9')
        last = last * 10 + (*p++ - '0');
    }
    // The end is included. A reversed range such as 9-3 calls f for nothing, which leaves those
    // options without a range for TablesAgree to notice.
    for (int n = first; n <= last; ++n)
      f(n);
  }
}

using Rows = std::array<LCvtOptionRow, kCvtOptionCount>;

// Works in two passes: the first fills each row from its run and default, the second writes the
// limits of integer and double options over it. It indexes by the listed numbers without a check
// of its own and relies on TablesAgree for their validity.
constexpr Rows BuildRows()
{
  Rows rows {};
  // One counter per kind, indexed by the enum's numeric value, so the kinds must be numbered 0 to
  // 3.
  int slots[4] = { 0, 0, 0, 0 };
  for (const LCvtOptionRun& run : kRuns)
    for (int n = run.first; n <= run.last; ++n) {
      const Default& d = kDefaults[n];
      LCvtOptionRow& row = rows[std::size_t(n)];
      row.kind = d.kind;
      row.group = run.group;
      // The slot is the option's position among options of its own kind. Options 0 to 12 are flags
      // with slots 0 to 12, 13 and 14 are doubles with slots 0 and 1, and 15 is flag slot 13.
      // Inserting an option or changing its kind therefore renumbers the later slots of the kinds
      // involved.
      row.slot = slots[int(d.kind)]++;
      row.defaultValue = d.value;
      row.mode1Value = d.mode1Value;
      row.text = d.kind == K::Text ? d.text : "";
      if (d.kind == K::Flag) {
        row.max = 1.0;
        row.step = 0.1;
      } else if (d.kind == K::Text) {
        // For text options the maximum is a length, not a value, which is why DefaultsInRange
        // leaves them out.
        row.max = kCvtTextMaxLength;
      }
    }
  for (const RangeRow& range : kRanges)
    ForEachListed(range.options, [&rows, &range](int n) {
      // Overwrites the limits only; kind, group, slot and defaults from the first pass stay as
      // they are.
      LCvtOptionRow& row = rows[std::size_t(n)];
      row.min = range.min;
      row.max = range.max;
      row.step = range.step;
      row.intDigits = range.intDigits;
      row.decimals = range.decimals;
    });
  return rows;
}

// The tables agree with each other: the runs cover the options once each in order, the kinds
// have their counts, and every integer and double option has exactly one range of its kind
// (and no flag or text option has one).
constexpr bool TablesAgree()
{
  // The option number at which the next run has to start. After the run 0 to 10 it is 11, so a
  // gap, an overlap or a run out of order fails the comparison.
  int next = 0;
  for (const LCvtOptionRun& run : kRuns) {
    if (run.first != next || run.last < run.first)
      return false;
    next = run.last + 1;
  }
  // Catches runs that stop early or go too far: the last one ends at 355, so next must come out as
  // 356.
  if (next != kCvtOptionCount)
    return false;
  int kinds[4] = { 0, 0, 0, 0 };
  // Catches more than a mistyped kind: if an integer default were dropped, the array would be
  // padded at its end with an entry of kind 0, and two of the counts would be off.
  for (const Default& d : kDefaults)
    ++kinds[int(d.kind)];
  if (kinds[0] != kCvtFlagCount || kinds[1] != kCvtIntCount || kinds[2] != kCvtDoubleCount || kinds[3] != kCvtTextCount)
    return false;
  // Counts how often each option is listed, so a duplicate shows up as 2 and an omission as 0.
  int ranges[kCvtOptionCount] {};
  // A return inside the lambda leaves only the lambda, so the failure is carried out through this
  // variable.
  bool kindsMatch = true;
  for (const RangeRow& range : kRanges)
    ForEachListed(range.options, [&](int n) {
      // The bounds are tested first, so a number outside the table is rejected before it is used
      // as an index.
      if (n < 0 || n >= kCvtOptionCount || kDefaults[n].kind != range.kind) {
        kindsMatch = false;
        return;
      }
      ++ranges[n];
    });
  if (!kindsMatch)
    return false;
  for (int n = 0; n < kCvtOptionCount; ++n) {
    // Flags and text options get their limits in BuildRows, so for them the expected count is 0.
    const bool numeric = kDefaults[n].kind == K::Int || kDefaults[n].kind == K::Double;
    if (ranges[n] != (numeric ? 1 : 0))
      return false;
  }
  return true;
}

// Placed ahead of kRows so that a mismatch is reported here before the rows are built from the
// tables.
static_assert(TablesAgree(), "the option tables disagree");

constexpr Rows kRows = BuildRows();

// Every default of mode 0 and mode 1 lies in its option's range.
constexpr bool DefaultsInRange()
{
  // Both modes are tested against the same limits: option 294 has defaults 5 and 2, and both lie
  // within 0 to 15.
  for (const LCvtOptionRow& row : kRows)
    if (row.kind != K::Text
        && (row.defaultValue < row.min || row.defaultValue > row.max || row.mode1Value < row.min || row.mode1Value > row.max))
      return false;
  return true;
}

static_assert(DefaultsInRange(), "an option's default lies outside its range");

} // namespace

// Declared extern in the header, so these constant-initialised definitions have external linkage.
constexpr std::array<LCvtOptionRow, kCvtOptionCount> CvtOptionRows = kRows;
constexpr std::array<LCvtOptionRun, kCvtRunCount> CvtOptionRuns = kRuns;
