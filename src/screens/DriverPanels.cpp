/*
 * Builds the panel that belongs to a slide-out index and hands its ownership to the caller. An
 * index without a case gives null, so the result needs a test.
 */
#include "screens/DriverPanels.h"

#include "screens/DriverInfoPanel.h"
#include "screens/PreRacePanel.h"
#include "screens/WorkshopPanel.h"

std::unique_ptr<CSlideOut> MakeDriverPanel(int index, int dataId, CSlideOutMan* manager, bool hasHelpPanel) {
    switch (index) {
    case 6: return std::make_unique<CWorkshopSlideOut>(dataId, manager, hasHelpPanel);
    case 9: return std::make_unique<CPreRaceSlideOut>(dataId, manager, hasHelpPanel);
    case 10: return std::make_unique<CDriverInfoSlideOut>(dataId, manager, hasHelpPanel);
    default: return nullptr;
    }
}
