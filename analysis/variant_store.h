// Writing a third-order variant into the element set.
#pragma once

#include "analysis/element_set.h"
#include "synthesis/third_order.h"

namespace nk {

// Writes exactly the members of the variant's row into the element set
// (1: C3, L2, RL2; 2: also L4, RL4; 3: also C5; 4: also L6, RL6); every other element keeps
// its value. A design whose variant is outside 1 to 4 writes nothing.
void store_variant(const VariantDesign& design, ElementSet& elements);

}  // namespace nk
