// The default settings of the textbook model and the model of one
// realization.
#include "textbook/settings.h"

TextbookSettings defaultTextbookSettings() {
  return TextbookSettings{3, 4, QueueOrder::lifo, 0.1, false, 0, kTextbookWindowCap};
}

TextbookModel textbookModelOf(const TextbookSettings& settings, double deviceRate,
                              const OneBased<double, 3>& sourceRate) {
  TextbookModel model{};
  for (int k = 1; k <= 3; ++k) model.sourceRate[k] = sourceRate[k];
  model.deviceRate = deviceRate;
  model.shape = settings.shape;
  model.capacity = settings.capacity;
  model.order = settings.order;
  return model;
}
