#pragma once

#include <QString>

namespace lumacard {

// The row-1 cell that follows the n-th field of a header row (n from 1): "B1" for 1,
// "Z1" for 25, "AA1" for 26, "AZ1" for 51, "BA1" for 52, up to "ZZ1" for 701.
// Empty for n outside 0 .. 701: there is no column after ZZ.
QString nextColumnCell(int n);

} // namespace lumacard
