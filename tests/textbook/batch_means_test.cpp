// The textbook engine's stopping rule: the batches and their doubling, the ratio estimates with their half-widths, and the
// precision test.
#include "textbook/batch_means.h"

#include <gtest/gtest.h>

#include <cmath>

#include "stats/student_t.h"

namespace {

// Source 1 on, sources 2 and 3 off.
const SourcesOn kOnlyFirst{{true, false, false}};

// A batch of source 1 only: `arrivals`, `refusals`, `waiting`.
TotalsBySource batchOf(std::int64_t arrivals, std::int64_t refusals, double waiting) {
  TotalsBySource totals{};
  totals[1] = SourceTotals{arrivals, refusals, waiting};
  return totals;
}

// Running totals fed batch by batch.
struct Feed {
  BatchMeans means;
  TotalsBySource running{};
  std::int64_t renewals = 0;
  std::uint64_t events = 0;
  Feed() { startBatchMeans(means); }
  void close(const TotalsBySource& batch, std::int64_t batchRenewals = 1) {
    renewals += batchRenewals;
    for (int k = 1; k <= 3; ++k) {
      running[k].arrivals += batch[k].arrivals;
      running[k].refusals += batch[k].refusals;
      running[k].waiting += batch[k].waiting;
    }
    events = means.nextBatchEnd;
    closeBatch(running, renewals, events, means);
  }
};

TEST(BatchMeansTest, BatchesAreDifferencesOfTheRunningTotalsAndDoubleWhenFull) {
  Feed feed;
  EXPECT_EQ(feed.means.nextBatchEnd, kFirstBatchEvents);
  for (int j = 0; j < kMaxBatches - 1; ++j) feed.close(batchOf(10 + j, j, 0.5 * j));
  EXPECT_EQ(feed.means.count, kMaxBatches - 1);
  EXPECT_EQ(feed.means.batch[5][1].arrivals, 15);
  EXPECT_EQ(feed.means.batch[5][1].refusals, 5);
  EXPECT_DOUBLE_EQ(feed.means.batch[5][1].waiting, 2.5);
  EXPECT_EQ(feed.means.nextBatchEnd, kMaxBatches * kFirstBatchEvents);

  feed.close(batchOf(10 + kMaxBatches - 1, kMaxBatches - 1, 0.5 * (kMaxBatches - 1)));
  ASSERT_EQ(feed.means.count, kMinBatches);
  EXPECT_EQ(feed.means.batchEvents, 2 * kFirstBatchEvents);
  EXPECT_EQ(feed.means.nextBatchEnd, (kMaxBatches + 2) * kFirstBatchEvents);
  for (int j = 0; j < kMinBatches; ++j) {
    EXPECT_EQ(feed.means.batch[j][1].arrivals, (10 + 2 * j) + (11 + 2 * j));
    EXPECT_EQ(feed.means.batch[j][1].refusals, 4 * j + 1);
    EXPECT_DOUBLE_EQ(feed.means.batch[j][1].waiting, 0.5 * (4 * j + 1));
  }
  // The next batch, of the doubled size, lands after the merged ones.
  feed.close(batchOf(7, 1, 0));
  EXPECT_EQ(feed.means.count, kMinBatches + 1);
  EXPECT_EQ(feed.means.batch[kMinBatches][1].arrivals, 7);
}

// 20 batches of 10 arrivals with 1 and 3 refusals in turn: R = 0.2, the
// residuals are -1 and +1, s^2 = 20 / 19, and the half-width is
// t(19) sqrt(s^2 / 20) / 10. The waiting times 2 and 6 give M = 0.4 with
// twice that half-width.
TEST(BatchMeansTest, RatioEstimatesAndTheirHalfWidths) {
  Feed feed;
  for (int j = 0; j < kMinBatches - 1; ++j) feed.close(batchOf(10, j % 2 ? 3 : 1, j % 2 ? 6.0 : 2.0));
  EstimatesBySource estimates{};
  EXPECT_FALSE(batchEstimates(feed.means, kOnlyFirst, true, estimates));  // one batch short
  feed.close(batchOf(10, 3, 6.0));
  ASSERT_TRUE(batchEstimates(feed.means, kOnlyFirst, true, estimates));

  const double halfWidth = studentQuantile975(19) * std::sqrt(20.0 / 19 / 20) / 10;
  EXPECT_DOUBLE_EQ(estimates[1].P, 0.2);
  EXPECT_NEAR(estimates[1].halfWidthP, halfWidth, 1e-15);
  EXPECT_NEAR(estimates[1].relErrP, halfWidth / 0.2, 1e-14);
  EXPECT_DOUBLE_EQ(estimates[1].M, 0.4);
  EXPECT_NEAR(estimates[1].halfWidthM, 2 * halfWidth, 1e-15);
  // Sources 2 and 3 are off: nothing to estimate, nothing to wait for.
  EXPECT_EQ(estimates[2].relErrP, 0.0);
  EXPECT_EQ(estimates[3].relErrM, 0.0);

  EXPECT_TRUE(precisionReached(estimates, 0.3));   // 0.240 and 0.240
  EXPECT_FALSE(precisionReached(estimates, 0.2));
}

// With lifo, M gets an interval only when every batch saw the buffer empty:
// one batch without leaves M's measure at 10 (P keeps its interval), and the
// renewals add up when batches merge.
TEST(BatchMeansTest, LifoNeedsEveryBatchToSeeTheBufferEmpty) {
  Feed feed;
  for (int j = 0; j < kMinBatches; ++j) feed.close(batchOf(10, j % 2 ? 3 : 1, j % 2 ? 6.0 : 2.0), j == 7 ? 0 : 2);
  EstimatesBySource lifo{}, fifo{};
  ASSERT_TRUE(batchEstimates(feed.means, kOnlyFirst, true, lifo));
  ASSERT_TRUE(batchEstimates(feed.means, kOnlyFirst, false, fifo));
  EXPECT_EQ(lifo[1].relErrM, kUnformedRelErr);
  EXPECT_DOUBLE_EQ(lifo[1].M, 0.4);
  EXPECT_EQ(lifo[1].relErrP, fifo[1].relErrP);
  EXPECT_LT(fifo[1].relErrM, 1.0);

  for (int j = kMinBatches; j < kMaxBatches; ++j) feed.close(batchOf(10, 2, 4.0), 1);
  ASSERT_EQ(feed.means.count, kMinBatches);
  EXPECT_EQ(feed.means.renewals[3], 0 + 2);  // batches 6 and 7
  EXPECT_EQ(feed.means.renewals[0], 4);
  EXPECT_EQ(feed.means.renewals[15], 2);
  ASSERT_TRUE(batchEstimates(feed.means, kOnlyFirst, true, lifo));
  EXPECT_LT(lifo[1].relErrM, 1.0);  // every merged batch has seen one now
}

// A source that has arrivals but no refusal (or no waiting) has no interval
// relative to 0, so the rule cannot be met: its measure is 10.
TEST(BatchMeansTest, ValuesOfZeroLeaveTheRuleUnmet) {
  Feed feed;
  for (int j = 0; j < kMinBatches; ++j) feed.close(batchOf(10, 0, 0.0));
  EstimatesBySource estimates{};
  ASSERT_TRUE(batchEstimates(feed.means, kOnlyFirst, true, estimates));
  EXPECT_EQ(estimates[1].P, 0.0);
  EXPECT_EQ(estimates[1].relErrP, kUnformedRelErr);
  EXPECT_EQ(estimates[1].relErrM, kUnformedRelErr);
  EXPECT_FALSE(precisionReached(estimates, 1.0));
}

// A source that is on but sent nothing, or whose requests have not reached
// every batch, has no interval yet: its measures are 10 and the rule is not
// met, however precise the other sources are (a 0 ± 0 would pass it).
TEST(BatchMeansTest, ASourceWithTooFewArrivalsHasNoIntervalAndHoldsTheRuleBack) {
  const SourcesOn allOn{{true, true, true}};
  struct Case {
    const char* what;
    std::int64_t arrivalsOfSecond;  // in every batch but the one below
    int emptyBatch;                 // the batch without any; -1: none
    bool formed;
  } cases[] = {
      {"no request at all", 0, -1, false},
      {"requests in all batches but one", 4, 11, false},
      {"requests in every batch", 4, -1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Feed feed;
    for (int j = 0; j < kMinBatches; ++j) {
      TotalsBySource batch = batchOf(10, j % 2 ? 3 : 1, j % 2 ? 6.0 : 2.0);
      batch[3] = batch[1];
      const std::int64_t n = j == c.emptyBatch ? 0 : c.arrivalsOfSecond;
      batch[2] = SourceTotals{n, j % 2 ? n / 2 : n / 4, 0.1 * static_cast<double>(n)};
      feed.close(batch);
    }
    EstimatesBySource estimates{};
    ASSERT_TRUE(batchEstimates(feed.means, allOn, false, estimates));
    EXPECT_LT(estimates[1].relErrP, 0.3);
    EXPECT_LT(estimates[3].relErrM, 0.3);
    if (c.formed) {
      EXPECT_LT(estimates[2].relErrP, 1.0);
      EXPECT_LT(estimates[2].relErrM, 1.0);
    } else {
      EXPECT_EQ(estimates[2].relErrP, kUnformedRelErr);
      EXPECT_EQ(estimates[2].relErrM, kUnformedRelErr);
      EXPECT_FALSE(precisionReached(estimates, 1.0));
      // The values are the ratios over what the source did send (0 before its first request).
      if (c.arrivalsOfSecond != 0) {
        // Of 19 batches of 4 requests, 9 with 2 refusals and 10 with 1: 28 / 76.
        EXPECT_DOUBLE_EQ(estimates[2].P, 28.0 / 76.0);
        EXPECT_DOUBLE_EQ(estimates[2].M, 0.1);
      } else {
        EXPECT_EQ(estimates[2].P, 0.0);
        EXPECT_EQ(estimates[2].M, 0.0);
      }
    }
  }
}

}  // namespace
