#pragma once

#include <functional>

// The KVException code a call throws, or -1 when it throws none.
int kvErrorCodeOf(const std::function<void()>& call);
