/*
 * Numbers new messages from one shared counter and carries their parameters as raw double storage,
 * which GetParamInt turns back into 32-bit integers.
 */
#include "app/Message.h"

#include <cstring>

int CMessage::s_iNextSerial = 0;

CMessage::CMessage() : m_iSerial(s_iNextSerial++) {}

CMessage::CMessage(int id, double p0, double p1, double p2, double p3)
    : m_iId(id), m_iSerial(s_iNextSerial++), m_dParams{p0, p1, p2, p3} {}

CMessage::CMessage(int id, const uint32_t words[8]) : m_iId(id), m_iSerial(s_iNextSerial++) {
    static_assert(sizeof(m_dParams) == 8 * sizeof(uint32_t));
    std::memcpy(m_dParams, words, sizeof(m_dParams));
}

CMessage::CMessage(const CMessage& other) { Copy(other); }

CMessage& CMessage::operator=(const CMessage& other) {
    Copy(other);
    return *this;
}

CMessage::~CMessage() {
    for (double& p : m_dParams) p = 0.0;
}

void CMessage::Copy(const CMessage& other) {
    m_iId = other.m_iId;
    m_iSerial = other.m_iSerial;
    std::memcpy(m_dParams, other.m_dParams, sizeof(m_dParams));
}

double CMessage::GetParam(int index) const { return (index >= 0 && index < 4) ? m_dParams[index] : 0.0; }

int CMessage::GetParamInt(int index) const {
    double d = GetParam(index);
    // Written as a negation so that NaN also gives 0. The way through int64_t and uint32_t accepts
    // signed and unsigned values alike: -5.0 gives -5 and 4294967295.0 gives -1.
    if (!(d >= -2147483648.0 && d <= 4294967295.0)) return 0;
    return static_cast<int>(static_cast<uint32_t>(static_cast<int64_t>(d)));
}
