#pragma once
// The panels that set up a race's drivers, for the slide-out manager's panel factory: the
// workshop (index 6), the pre-race pods (9) and driver information (10); null for any other
// index.
#include <memory>

class CSlideOut;
class CSlideOutMan;

std::unique_ptr<CSlideOut> MakeDriverPanel(int index, int dataId, CSlideOutMan* manager, bool hasHelpPanel);
