// The guides of a report chart (ReportData::guides): a target drawn as a
// dashed horizontal line at its level, an answer as a dashed vertical line
// at its device rate, each labelled, so a design question's chart shows
// where the curves cross the target and where the answer lies.
#pragma once

#include <cairo.h>

#include "batch/report/chart_layout.h"
#include "batch/report/report_data.h"

// The highest level a guide of `quantity` needs the vertical axis to reach
// (-inf when none).
double highestGuide(const ReportData& data, ReportQuantity quantity);
// Draws the guides of `quantity` inside the plot area of `layout`.
void drawGuides(cairo_t* cr, const ReportData& data, ReportQuantity quantity, const ChartLayout& layout);
