// The text layer as windows use it, in the dialog font: a list of file names as a file dialog
// paints it, a long path cut with an ellipsis as an edit or a label shows it, and a message
// box's text measured with word breaks; each with Windows-1252 text alone and with names that
// hold letters the code page lacks (Cyrillic, Greek, Japanese, an emoji), which are carried.

#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "platform/base/CodePage1252.h"
#include "platform/gdi/CDC.h"
#include "platform/gdi/WinGdi.h"

namespace {

constexpr int kWidth = 480;
constexpr int kHeight = 400;

// UTF-8 as the disk gives it, to the program's held form.
std::string Held(const std::string& utf8)
{
  std::string out;
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.c_str());
  while (*p) {
    char32_t code = *p;
    int extra = code < 0x80 ? 0 : code < 0xE0 ? 1 : code < 0xF0 ? 2 : 3;
    code &= extra == 0 ? 0x7F : extra == 1 ? 0x1F : extra == 2 ? 0x0F : 0x07;
    ++p;
    for (int i = 0; i < extra; ++i, ++p)
      code = (code << 6) | (*p & 0x3F);
    const int byte = code <= 0xFFFF ? unicode_to_cp1252(char16_t(code)) : -1;
    if (byte >= 0 && !cp1252_is_carrier_byte(static_cast<unsigned char>(byte)))
      out.push_back(char(byte));
    else
      cp1252_append_carried(out, code);
  }
  return out;
}

struct Canvas {
  CDC dc;
  CBitmap bitmap;
  CFont font;
  CBitmap* oldBitmap { nullptr };
  CFont* oldFont { nullptr };
  Canvas()
  {
    dc.CreateCompatibleDC(nullptr);
    bitmap.CreateCompatibleBitmap(&dc, kWidth, kHeight);
    oldBitmap = dc.SelectObject(&bitmap);
    font.CreateFont(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, ANTIALIASED_QUALITY, 0, "MS Sans Serif");
    oldFont = dc.SelectObject(&font);
    dc.SetBkMode(TRANSPARENT);
  }
  ~Canvas()
  {
    dc.SelectObject(oldFont);
    dc.SelectObject(oldBitmap);
  }
};

std::vector<std::string> Names(bool carried)
{
  const std::vector<std::string> plain = { "[..]", "[Archiv]", "[Musik]", "[Sommer 2024]", "Schöne Show.nzq",
    "Œuvre – final.nzq", "gala-1.nzq", "show10.nzq", "show2.nzq", "Zugabe (Ende).nzq" };
  const std::vector<std::string> other = { "[..]", "[Видео]", "[Ελληνικά]", "[日本語]", "[🎬]", "Фильм.nzq",
    "Новогоднее шоу.nzq", "gala-1.nzq", "Σόου 2.nzq", "ショー.nzq" };
  std::vector<std::string> out;
  for (int copy = 0; copy < 3; ++copy)
    for (const std::string& n : carried ? other : plain)
      out.push_back(Held(n));
  return out;
}

std::string LongPath(bool carried)
{
  if (carried)
    return Held("/home/Иван/Документы/Лазерные шоу/Новогоднее шоу/Ελληνικά/日本語/🎬/"
                "Финал 2024 – вторая версия.nzq");
  return Held("/home/ivan/Dokumente/Lasershows/Neujahrsshow/Griechisch/Japanisch/Film/"
              "Finale 2024 – zweite Fassung.nzq");
}

// One paint of a file list: a row for each name.
void BM_FileList(benchmark::State& state)
{
  Canvas c;
  const std::vector<std::string> names = Names(state.range(0) != 0);
  for (auto _ : state) {
    int y = 0;
    for (const std::string& n : names) {
      RECT r { 2, y, kWidth - 2, y + 13 };
      c.dc.DrawText(n.c_str(), int(n.size()), &r, DT_SINGLELINE | DT_NOPREFIX | DT_VCENTER);
      y += 13;
    }
  }
  state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(names.size()));
}
BENCHMARK(BM_FileList)->ArgName("carried")->Arg(0)->Arg(1);

// A path cut to a field's width with an ellipsis.
void BM_PathEllipsis(benchmark::State& state)
{
  Canvas c;
  const std::string path = LongPath(state.range(0) != 0);
  for (auto _ : state) {
    RECT r { 2, 2, 300, 16 };
    c.dc.DrawText(path.c_str(), int(path.size()), &r, DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
  }
}
BENCHMARK(BM_PathEllipsis)->ArgName("carried")->Arg(0)->Arg(1);

// A message box's text measured as it lays itself out: lines broken at words.
void BM_MessageBoxText(benchmark::State& state)
{
  Canvas c;
  const std::string path = LongPath(state.range(0) != 0);
  const std::string text = path +
                           "\r\n\r\nThe file could not be written: there is no room left on the disk. Free some room, "
                           "or choose another folder, and try again. " +
                           path;
  for (auto _ : state) {
    RECT r { 0, 0, 350, 0 };
    const UINT format = DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS;
    benchmark::DoNotOptimize(c.dc.DrawText(text.c_str(), int(text.size()), &r, format));
  }
}
BENCHMARK(BM_MessageBoxText)->ArgName("carried")->Arg(0)->Arg(1);

} // namespace
