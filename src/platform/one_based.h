// Arrays indexed from 1, as the model numbers its sources (1..3), buffer
// slots (1..4) and sweep steps (1..20). A plain aggregate: zero-filled when
// its owner is, copied bit for bit.
#pragma once

#include <cassert>

template <class T, int N>
struct OneBased {
  T items[N];

  static constexpr int size() { return N; }
  T& operator[](int i) {
    assert(i >= 1 && i <= N);
    return items[i - 1];
  }
  const T& operator[](int i) const {
    assert(i >= 1 && i <= N);
    return items[i - 1];
  }
};
