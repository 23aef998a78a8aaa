// The live screen of a running realization: the top band with the title (or
// the start prompt), and three panels, one per source, in which the running
// refusal probability is plotted one point per four requests, with the two
// precision measures the stopping rule watches in a box at the top right.
#include "display/realization_screen.h"

#include <emmintrin.h>

#include <cstring>
#include <string>

#include "platform/cp866.h"
#include "platform/framebuffer.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "platform/number_text.h"

namespace {

constexpr int kWhite = 15;
constexpr int kTextRow = 3;   // title and prompts in the top band
constexpr int kTitleColumn = 185;

// Panel k spans rows 150k − 130 to 150k: frame from (20, 150k − 130) to
// (620, 150k), points counted up from the base row 150k − 1, labels at rows
// 150k − 125 to 150k − 105 in the box of columns 550 to 619.
constexpr int kFrameLeft = 20;
constexpr int kFrameRight = 620;
constexpr int panelBottom(int k) { return 150 * k; }
constexpr int panelTop(int k) { return 150 * k - 130; }
constexpr int baseRow(int k) { return 150 * k - 1; }
constexpr int labelRow(int k) { return 150 * k - 125; }
constexpr int kLabelLeft = 550;
constexpr int kLabelRight = 619;
constexpr int kLabelHeight = 20;
constexpr int kPointColor[4] = {0, 11, 12, 13};  // light cyan, light red, light magenta

const std::string& startPrompt() {
  static const std::string text = toCp866("Нажмите ВВОД для начала моделирования");
  return text;
}

}  // namespace

void clearPlotCounters(PlotState& plot) {
  for (int k = 1; k <= 3; ++k) plot.pointCount[k] = 0;
}

void drawRealizationScreen(Real deviceRate, PlotState& plot) {
  static const std::string title = toCp866("Реализация с лямбда(прибора) =");
  static const std::string axisLabels[6] = {"", "400", "800", "1200", "1600", "2000"};
  static const std::string panelNames[4] = {"", "P1", "P2", "P3"};

  // 20 gives " 20.00"; 1234.5 keeps its first six characters, "1234.5".
  const NumberText rateText = formatFixed(deviceRate, 6, 2, 6);

  SetLineStyle(kSolidLine, 0, kNormalWidth);
  ClearDevice();
  SetColor(kWhite);
  for (int k = 1; k <= 3; ++k) Rectangle(kFrameLeft, panelTop(k), kFrameRight, panelBottom(k));
  SetTextStyle(0, 0, 1);
  if (plot.awaitStart) OutTextXY(kTitleColumn, kTextRow, startPrompt());

  // x marks every 100 columns (400 requests) across the bottom edge of each frame.
  for (int k = 1; k <= 3; ++k) {
    for (int j = 1; j <= 5; ++j) Line(100 * j + 20, 150 * k - 5, 100 * j + 20, 150 * k + 5);
  }
  // y marks at a quarter, half and three quarters of the 130 rows of a panel:
  // rows 52, 85, 118 in panel 1 (52.5 goes to 52 and 117.5 to 118).
  for (int q = 1; q <= 3; ++q) {
    for (int p = 0; p <= 2; ++p) {
      const int y = static_cast<int>(roundHalfEven(150.0L * p + 20.0L + 130.0L * q / 4.0L));
      Line(17, y, 23, y);
    }
  }
  for (int k = 1; k <= 3; ++k) {
    for (int j = 1; j <= 5; ++j) OutTextXY(100 * j + 10, 150 * k + 8, axisLabels[j]);
    OutTextXY(10, panelTop(k), "1");
    OutTextXY(25, panelTop(k) + 5, panelNames[k]);
  }

  // Only Enter starts the first realization of a sweep; Esc is ignored here.
  if (plot.awaitStart) {
    while (ReadKey() != kKeyEnter) {
    }
  }
  plot.awaitStart = 0;

  // The prompt goes by being drawn again in the background colour, whether it
  // was shown or not; the title takes its place.
  SetColor(0);
  OutTextXY(kTitleColumn, kTextRow, startPrompt());
  SetColor(kWhite);
  std::string line = title;
  line.append(rateText.view());
  OutTextXY(kTitleColumn, kTextRow, line);
}

namespace {

// The two labels of a panel as last drawn. A point is drawn every fourth
// arrival of a source, and its labels mostly read as they did the time
// before (relErrP stays 10 until the first refusal, and the measures move
// slowly against their third decimal), so redrawing them would set the very
// pixels already there. This keeps the texts with the ranges of values known
// to give them, and the pixels of the label area as the drawing left them;
// the drawing is skipped only when the texts are the same and the area still
// holds exactly those pixels, so the screen always ends up as erasing and
// drawing would have left it, whatever was drawn in between.
struct PanelLabels {
  // The label area: the box, and the columns right of it that a nine-character
  // label reaches (550 + 9 × 8 − 1 = 621), which the erasing does not cover.
  static constexpr int kWidth = 9 * 8;
  static constexpr int kHeight = kLabelHeight + 1;
  static constexpr int kWords = kWidth / 8;

  bool formatted = false;  // the two texts below are set
  FixedText errP{}, errM{};
  bool drawn = false;      // `pixels` holds the area as drawing these texts left it
  std::uint64_t pixels[kHeight][kWords];

  // The whole area in one pass, sixteen pixels at a time (the last eight of
  // each row as a word), without stopping at the first difference: it is
  // almost always the same.
  bool areaUnchanged(const Framebuffer& frame, int m) const {
    __m128i difference = _mm_setzero_si128();
    std::uint64_t tail = 0;
    for (int y = 0; y < kHeight; ++y) {
      const std::uint8_t* row = &frame.pixels[m + y][kLabelLeft];
      const std::uint8_t* kept = reinterpret_cast<const std::uint8_t*>(pixels[y]);
      for (int i = 0; i < 64; i += 16) {
        const __m128i now = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
        const __m128i then = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kept + i));
        difference = _mm_or_si128(difference, _mm_xor_si128(now, then));
      }
      std::uint64_t word;
      std::memcpy(&word, row + 64, 8);
      tail |= word ^ pixels[y][kWords - 1];
    }
    return tail == 0 && _mm_movemask_epi8(_mm_cmpeq_epi8(difference, _mm_setzero_si128())) == 0xffff;
  }
  void keepArea(const Framebuffer& frame, int m) {
    for (int y = 0; y < kHeight; ++y) std::memcpy(pixels[y], &frame.pixels[m + y][kLabelLeft], kWidth);
  }
};

PanelLabels gLabels[4];  // panels 1..3

bool sameText(const NumberText& a, const NumberText& b) { return a.view() == b.view(); }

// The label text of a measure, 3 decimals in a field of 4, at most 6
// characters, with the range of values that give it. A value inside the
// range of the text shown the time before gets that text without being
// formatted again.
const FixedText& labelText(Real value, bool known, FixedText& last, FixedText& fresh) {
  const double x = value.value();
  if (known && last.low <= x && x <= last.high) return last;
  fresh = formatFixedWithRange(x, 4, 3, 6);
  return fresh;
}

// Erases the box of panel k to the background colour and writes both labels.
void drawLabels(int m, const NumberText& errPText, const NumberText& errMText) {
  static const std::string labelP = toCp866("бP=");
  static const std::string labelM = toCp866("бM=");
  Bar(kLabelLeft, m, kLabelRight, m + kLabelHeight);
  char text[16];
  const auto compose = [&](const std::string& label, const NumberText& value) {
    int length = 0;
    for (char c : label) text[length++] = c;
    for (char c : value.view()) text[length++] = c;
    return std::string_view(text, static_cast<std::size_t>(length));
  };
  OutTextXY(kLabelLeft, m, compose(labelP, errPText));
  OutTextXY(kLabelLeft, m + 10, compose(labelM, errMText));
}

}  // namespace

// The point column is 20 + n. Points past the last screen column (639, point
// 619) are not drawn: the column is not wrapped back to the left edge, where
// it would run over the axis labels and the earlier points.
void plotRealizationPoint(std::int16_t k, Real p, Real errM, Real errP, PlotState& plot) {
  PanelLabels& labels = gLabels[k];
  SetColor(kWhite);
  // 0.05 gives "0.050", 10 gives "10.000", 123.4567 keeps "123.45".
  const bool known = labels.formatted;
  FixedText freshM, freshP;
  const FixedText& errMLabel = labelText(errM, known, labels.errM, freshM);
  const FixedText& errPLabel = labelText(errP, known, labels.errP, freshP);
  const NumberText& errMText = errMLabel.text;
  const NumberText& errPText = errPLabel.text;

  plot.pointCount[k] = plot.pointCount[k] + 1;
  const std::int64_t n = plot.pointCount[k];

  const int m = labelRow(k);
  SetFillStyle(kEmptyFill, 0);
  const Framebuffer& frame = screen();
  // A text reused from the time before is the same text; only a fresh one
  // needs comparing.
  const bool sameTexts = (&errPLabel == &labels.errP || sameText(errPText, labels.errP.text)) &&
                         (&errMLabel == &labels.errM || sameText(errMText, labels.errM.text));
  const bool alreadyThere = labels.drawn && !frame.discardDrawing && sameTexts && labels.areaUnchanged(frame, m);
  if (!alreadyThere) {
    drawLabels(m, errPText, errMText);
    labels.drawn = !frame.discardDrawing;
    if (labels.drawn) labels.keepArea(frame, m);
  }
  labels.formatted = true;
  if (&errPLabel != &labels.errP) labels.errP = errPLabel;
  if (&errMLabel != &labels.errM) labels.errM = errMLabel;

  if (n <= kScreenWidth - 1 - kFrameLeft) {
    const int row = baseRow(k) - static_cast<int>(roundHalfEven(130.0L * p));
    PutPixel(kFrameLeft + n, row, kPointColor[k]);
  }
}
