// P on a log axis: ticks at powers of ten, a decade the same height
// wherever it lies, chosen when the values plotted span more than two
// decades (or always with --log-p), the linear axis kept for narrow ranges.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>

#include "batch/report/chart.h"
#include "batch/report/ticks.h"

namespace {

ReportData withP(std::initializer_list<double> values, ReportData::PAxis axis) {
  ReportData data;
  data.pAxis = axis;
  double rate = 50;
  for (const double p : values) {
    ReportRow row;
    row.rate = rate;
    rate += 10;
    for (int k = 1; k <= 3; ++k) {
      row.P[k].value = p;
      row.M[k].value = 0.01;
    }
    data.rows.push_back(row);
  }
  return data;
}

ChartLayout layoutOf(const ReportData& data, ReportQuantity quantity) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 10, 10);
  cairo_t* cr = cairo_create(surface);
  ChartLayout layout;
  layoutReportChart(cr, data, quantity, layout);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return layout;
}

TEST(LogAxis, TicksArePowersOfTenWithSuperscriptLabels) {
  AxisTicks ticks;
  chooseLogTicks(3e-6, 0.8, 10, ticks);
  EXPECT_TRUE(ticks.logarithmic);
  EXPECT_DOUBLE_EQ(ticks.lo, 1e-6);
  EXPECT_DOUBLE_EQ(ticks.hi, 1);
  ASSERT_EQ(ticks.values.size(), 7u);
  EXPECT_EQ(tickLabel(ticks, ticks.values[0]), "10⁻⁶");
  EXPECT_EQ(tickLabel(ticks, ticks.values[5]), "10⁻¹");
  EXPECT_EQ(tickLabel(ticks, ticks.values[6]), "1");
  // Thirty decades in at most 10 ticks: every fifth power.
  chooseLogTicks(1e-30, 0.5, 10, ticks);
  EXPECT_LE(ticks.values.size(), 10u);
  EXPECT_DOUBLE_EQ(ticks.values[1] / ticks.values[0], 1e5);
}

TEST(LogAxis, ChosenWhenPSpansMoreThanTwoDecades) {
  const ChartLayout wide = layoutOf(withP({0.5, 1e-3, 2e-5}, ReportData::PAxis::logIfWide), ReportQuantity::P);
  ASSERT_TRUE(wide.y.logarithmic);
  // Every decade the same height: 1e-4 lies as far below 1e-3 as 1e-3 below 1e-2.
  EXPECT_NEAR(chartY(wide, 1e-4) - chartY(wide, 1e-3), chartY(wide, 1e-3) - chartY(wide, 1e-2), 1e-9);
  EXPECT_GT(chartY(wide, 2e-5) - chartY(wide, 1e-4), 1.0) << "the smallest value does not sit on the bottom";

  EXPECT_FALSE(layoutOf(withP({0.5, 0.2, 0.05}, ReportData::PAxis::logIfWide), ReportQuantity::P).y.logarithmic)
      << "one decade: linear";
  EXPECT_FALSE(layoutOf(withP({0.5, 1e-3, 2e-5}, ReportData::PAxis::linear), ReportQuantity::P).y.logarithmic)
      << "the program's model keeps its linear axis";
  EXPECT_TRUE(layoutOf(withP({0.5, 0.2}, ReportData::PAxis::log), ReportQuantity::P).y.logarithmic) << "--log-p";
  EXPECT_FALSE(layoutOf(withP({0.5, 1e-3, 2e-5}, ReportData::PAxis::log), ReportQuantity::M).y.logarithmic)
      << "M stays linear";
}

}  // namespace
