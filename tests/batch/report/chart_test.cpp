// The report chart drawn into a cairo image: markers, hollow capped
// points, bars and the exact line where the layout puts them, and a legend
// that names what the chart shows.
#include "batch/report/chart.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Three rates; source 1 falls from 0.6 to 0.2 with bars and exact values
// below its points, sources 2 and 3 stay far above and below it, so what
// lies between source 1's points is source 1's alone. The middle rate's
// realization was capped.
ReportData fixture() {
  ReportData data;
  data.title = "Sources 100, 101, 92 · the program's model";
  data.barMeaning = "95% interval";
  const double rates[3] = {20, 25, 30};
  for (int i = 0; i < 3; ++i) {
    ReportRow row;
    row.rate = rates[i];
    row.replications = 4;
    row.capped = i == 1 ? 1 : 0;
    row.P[1] = {0.6 - 0.2 * i, 0.05, 0.55 - 0.2 * i};
    row.P[2] = {0.95, 0.01, NAN};
    row.P[3] = {0.02, 0.01, NAN};
    row.M[1] = {0.30 - 0.1 * i, NAN, NAN};
    row.M[2] = {0.45, NAN, NAN};
    row.M[3] = {0.02, NAN, NAN};
    data.rows.push_back(row);
  }
  return data;
}

// The chart at scale 1 with its layout.
struct Picture {
  cairo_surface_t* surface = nullptr;
  ChartLayout layout{};

  Picture(const ReportData& data, ReportQuantity quantity) {
    surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(kChartWidth),
                                         static_cast<int>(kChartHeight));
    cairo_t* cr = cairo_create(surface);
    drawReportChart(cr, data, quantity);
    layoutReportChart(cr, data, quantity, layout);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
  }
  ~Picture() { cairo_surface_destroy(surface); }

  unsigned pixel(int x, int y) const {
    EXPECT_TRUE(x >= 0 && x < kChartWidth && y >= 0 && y < kChartHeight) << "(" << x << ", " << y << ") is off the chart";
    x = std::clamp(x, 0, static_cast<int>(kChartWidth) - 1);
    y = std::clamp(y, 0, static_cast<int>(kChartHeight) - 1);
    const unsigned char* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
    return reinterpret_cast<const std::uint32_t*>(row)[x] & 0xFFFFFF;
  }
  // Whether a pixel within `radius` of (x, y) has `rgb` to within `tolerance` per channel.
  bool near(double x, double y, unsigned rgb, int radius = 1, int tolerance = 60) const {
    for (int dy = -radius; dy <= radius; ++dy) {
      for (int dx = -radius; dx <= radius; ++dx) {
        const unsigned p = pixel(static_cast<int>(std::floor(x)) + dx, static_cast<int>(std::floor(y)) + dy);
        bool close = true;
        for (const int shift : {0, 8, 16}) {
          close &= std::abs(static_cast<int>((p >> shift) & 0xFF) - static_cast<int>((rgb >> shift) & 0xFF)) <=
                   tolerance;
        }
        if (close) return true;
      }
    }
    return false;
  }
};

constexpr unsigned kWhite = 0xFFFFFF;

TEST(ReportChart, MarkersFilledAndCappedHollow) {
  const ReportData data = fixture();
  const Picture p(data, ReportQuantity::P);
  EXPECT_EQ(p.pixel(2, 2), kWhite) << "white background";
  const unsigned blue = sourceColour(1);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE("rate " + std::to_string(data.rows[i].rate));
    const double x = chartX(p.layout, data.rows[i].rate, 1);
    const double y = chartY(p.layout, data.rows[i].P[1].value);
    if (data.rows[i].capped) {
      EXPECT_TRUE(p.near(x, y, kWhite, 0, 8)) << "a capped point is hollow";
      EXPECT_TRUE(p.near(x + 4.5, y, blue, 1, 40)) << "its ring";
      EXPECT_TRUE(p.near(x - 4.5, y, blue, 1, 40));
    } else {
      EXPECT_TRUE(p.near(x, y, blue, 0, 8)) << "a converged point is filled";
    }
  }
  for (const int k : {2, 3}) {
    const double x = chartX(p.layout, 25, k);
    EXPECT_TRUE(p.near(x, chartY(p.layout, data.rows[1].P[k].value), kWhite, 0, 8)) << "source " << k;
  }
}

TEST(ReportChart, BarsOnlyWhereThereIsAnInterval) {
  const ReportData data = fixture();
  const unsigned blue = sourceColour(1);
  const Picture p(data, ReportQuantity::P);
  const ReportRow& first = data.rows[0];
  const double x = chartX(p.layout, first.rate, 1);
  EXPECT_TRUE(p.near(x, chartY(p.layout, first.P[1].value + 0.8 * first.P[1].halfWidth), blue, 1, 110));
  EXPECT_TRUE(p.near(x, chartY(p.layout, first.P[1].value - 0.8 * first.P[1].halfWidth), blue, 1, 110));
  // The same height above an M point, which has no bar: nothing drawn there.
  const Picture m(data, ReportQuantity::M);
  const double mx = chartX(m.layout, first.rate, 1);
  const double my = chartY(m.layout, first.M[1].value);
  EXPECT_TRUE(m.near(mx, my, blue, 0, 8));
  EXPECT_FALSE(m.near(mx, my - 12, blue, 1, 110));
}

TEST(ReportChart, ExactValuesJoinedByALine) {
  ReportData data = fixture();
  const unsigned blue = sourceColour(1);
  const double middle = (data.rows[0].P[1].exact + data.rows[1].P[1].exact) / 2;
  {
    const Picture p(data, ReportQuantity::P);
    EXPECT_TRUE(p.near(chartX(p.layout, 22.5, 2), chartY(p.layout, middle), blue, 1, 70));
  }
  for (ReportRow& row : data.rows) row.P[1].exact = NAN;
  const Picture p(data, ReportQuantity::P);
  EXPECT_FALSE(p.near(chartX(p.layout, 22.5, 2), chartY(p.layout, middle), blue, 2, 90));
}

TEST(ReportChart, AxesHoldEveryValueBarAndExactValue) {
  const ReportData data = fixture();
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 8, 8);
  cairo_t* cr = cairo_create(surface);
  ChartLayout layout;
  layoutReportChart(cr, data, ReportQuantity::P, layout);
  EXPECT_LE(layout.y.lo, 0.0);
  EXPECT_GE(layout.y.hi, 0.95 + 0.01);
  EXPECT_LT(layout.x.lo, 20.0);
  EXPECT_GT(layout.x.hi, 30.0);
  for (const ReportRow& row : data.rows) {
    const double x = chartX(layout, row.rate, 2);
    EXPECT_GT(x, layout.plotLeft + 4);
    EXPECT_LT(x, layout.plotRight - 4);
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

// Whatever the rates, the chart has at least two round x ticks whose labels
// fit side by side, and every point inside the plot area.
TEST(ReportChart, ReadableRateAxisForAnySweep) {
  struct Sweep {
    const char* what;
    double from, step;
    int count;
  };
  const Sweep sweeps[] = {
      {"the default", 20, 1, 11},      {"one rate", 25, 1, 1},           {"20 rates", 20, 1, 20},
      {"descending", 30, -0.5, 20},    {"tiny", 1e-9, 1e-10, 20},        {"huge", 1e30, 3e29, 20},
      {"close together", 1000, 1e-3, 20}, {"wide", 0.5, 5000, 20},
  };
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(kChartWidth),
                                                        static_cast<int>(kChartHeight));
  cairo_t* cr = cairo_create(surface);
  for (const Sweep& sweep : sweeps) {
    SCOPED_TRACE(sweep.what);
    ReportData data;
    for (int i = 0; i < sweep.count; ++i) {
      ReportRow row;
      row.rate = sweep.from + i * sweep.step;
      row.replications = 1;
      for (int k = 1; k <= 3; ++k) row.P[k] = {0.5, 0.05, NAN};
      data.rows.push_back(row);
    }
    drawReportChart(cr, data, ReportQuantity::P);
    ASSERT_EQ(cairo_status(cr), CAIRO_STATUS_SUCCESS);
    ChartLayout layout;
    layoutReportChart(cr, data, ReportQuantity::P, layout);
    ASSERT_GE(layout.x.values.size(), 2u);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 11);
    double previousRight = -1e9;
    for (const double v : layout.x.values) {
      cairo_text_extents_t extents;
      cairo_text_extents(cr, tickLabel(layout.x, v).c_str(), &extents);
      const double centre = chartX(layout, v, 2);
      EXPECT_GT(centre - extents.x_advance / 2, previousRight + 4) << "label " << tickLabel(layout.x, v) << " overlaps";
      previousRight = centre + extents.x_advance / 2;
      EXPECT_GE(centre, layout.plotLeft);
      EXPECT_LE(centre, layout.plotRight);
    }
    for (const ReportRow& row : data.rows) {
      for (int k = 1; k <= 3; ++k) {
        EXPECT_GT(chartX(layout, row.rate, k), layout.plotLeft);
        EXPECT_LT(chartX(layout, row.rate, k), layout.plotRight);
      }
    }
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

TEST(ReportChart, NothingToShowStillDraws) {
  ReportData data;
  ReportRow absent;  // a rate and values all NaN
  data.rows.push_back(absent);
  for (const ReportData& d : {ReportData{}, data}) {
    const Picture p(d, ReportQuantity::M);
    EXPECT_EQ(p.pixel(2, 2), kWhite);
    EXPECT_LT(p.layout.x.lo, p.layout.x.hi);
    EXPECT_LT(p.layout.y.lo, p.layout.y.hi);
  }
}

TEST(ReportChart, LegendNamesWhatIsShown) {
  auto texts = [](const ReportData& data, ReportQuantity quantity) {
    std::vector<LegendEntry> entries;
    chartLegend(data, quantity, entries);
    std::string all;
    for (const LegendEntry& e : entries) all += e.text + "|";
    return all;
  };
  ReportData data = fixture();
  EXPECT_EQ(texts(data, ReportQuantity::P),
            "Source 1|Source 2|Source 3|hollow: capped, ended at the event cap|bar: 95% interval|line: exact value|");
  // M has neither bars nor exact values here.
  EXPECT_EQ(texts(data, ReportQuantity::M), "Source 1|Source 2|Source 3|hollow: capped, ended at the event cap|");
  data.rows[1].capped = 0;
  EXPECT_EQ(texts(data, ReportQuantity::M), "Source 1|Source 2|Source 3|");
}

TEST(ReportChart, ExactValuesOnlyDrawLinesAndNoMarkers) {
  ReportData data = fixture();
  data.simulated = false;
  const Picture p(data, ReportQuantity::P);
  // Source 3 has no exact value: its simulated point is not drawn.
  EXPECT_FALSE(p.near(chartX(p.layout, 25, 3), chartY(p.layout, 0.02), sourceColour(3), 2, 60));
  EXPECT_TRUE(p.near(chartX(p.layout, 22.5, 2), chartY(p.layout, (0.55 + 0.35) / 2), sourceColour(1), 1, 70));
}

// A model file's 16 sources at two rates, each at a level of its own: every
// marker in its source's colour where the layout puts it, inside the plot,
// the sources spread about the rate; eight colours (taken twice, with
// other markers) and a legend naming all sixteen.
TEST(ReportChart, SixteenSourcesStayApart) {
  ReportData data;
  data.sources = 16;
  for (const double rate : {1.0, 2.0}) {
    ReportRow row;
    row.rate = rate;
    row.replications = 1;
    for (int k = 1; k <= 16; ++k) row.P[k] = {0.05 * k, NAN, NAN};
    data.rows.push_back(row);
  }
  const Picture p(data, ReportQuantity::P);
  std::vector<unsigned> colours;
  for (int k = 1; k <= 16; ++k) {
    SCOPED_TRACE("source " + std::to_string(k));
    colours.push_back(sourceColour(k));
    for (const ReportRow& row : data.rows) {
      const double x = chartX(p.layout, row.rate, k);
      EXPECT_GT(x, p.layout.plotLeft);
      EXPECT_LT(x, p.layout.plotRight);
      EXPECT_TRUE(p.near(x, chartY(p.layout, row.P[k].value), sourceColour(k), 0, 8));
    }
  }
  EXPECT_LT(chartX(p.layout, 1, 1), chartRateX(p.layout, 1));
  EXPECT_GT(chartX(p.layout, 1, 16), chartRateX(p.layout, 1));
  EXPECT_EQ(chartX(p.layout, 1, 8) + chartX(p.layout, 1, 9), 2 * chartRateX(p.layout, 1)) << "centred on the rate";
  std::sort(colours.begin(), colours.end());
  EXPECT_EQ(std::unique(colours.begin(), colours.end()) - colours.begin(), 8);
  std::vector<LegendEntry> entries;
  chartLegend(data, ReportQuantity::P, entries);
  ASSERT_EQ(entries.size(), 16u);
  EXPECT_EQ(entries.back().text, "Source 16");
}

}  // namespace
