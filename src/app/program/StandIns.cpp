/*
 * A named manager that only keeps the started flag and traces its creation and start; starting and
 * stopping both return 0.
 */
#include "app/program/StandIns.h"

#include "app/program/Trace.h"

CStandInManager::CStandInManager(std::string name) : m_name(std::move(name)) {
    TraceManagers("create " + m_name);
}

CStandInManager::~CStandInManager() = default;

int CStandInManager::StartManager() {
    m_bStarted = true;
    TraceManagers("start " + m_name);
    return 0;
}

int CStandInManager::StopManager() {
    m_bStarted = false;
    return 0;
}
