/*
 * Tracks the lowest and highest weight of a sliding time window using two monotonic deques beside
 * the deque of samples, so add and isStable cost amortised constant time per frame.
 */
#include "core/indicator/weightreading.h"

using namespace Qt::Literals::StringLiterals;

QString WeightReading::idleText()
{
    return u"00000"_s;
}

void StabilityWindow::setRule(StabilityRule rule)
{
    m_rule = rule;
    // A new rule can change the window's length, so old samples are dropped rather than judged by
    // it.
    clear();
}

void StabilityWindow::clear()
{
    m_samples.clear();
    m_lows.clear();
    m_highs.clear();
}

void StabilityWindow::add(int64_t ms, double kg)
{
    // index ties a sample to its copies in m_lows and m_highs, so expire pops a front there only
    // when it is the same sample.
    const Sample sample{ms, kg, m_next++};
    m_samples.push_back(sample);
    // Drops every earlier low that is not lighter: with weights 10, 12, 11, m_lows goes 10, then
    // 10,12, then 10,11, so its front is always the window's minimum.
    while (!m_lows.empty() && m_lows.back().kg >= kg)
        m_lows.pop_back();
    m_lows.push_back(sample);
    while (!m_highs.empty() && m_highs.back().kg <= kg)
        m_highs.pop_back();
    m_highs.push_back(sample);
    expire(ms);
}

void StabilityWindow::expire(int64_t ms)
{
    // A frame exactly windowMs old still counts: "in the last windowMs".
    while (!m_samples.empty() && ms - m_samples.front().ms > m_rule.windowMs) {
        // Samples leave in arrival order, so the expiring one can only sit at the front of m_lows
        // or m_highs.
        const uint64_t gone = m_samples.front().index;
        m_samples.pop_front();
        if (!m_lows.empty() && m_lows.front().index == gone)
            m_lows.pop_front();
        if (!m_highs.empty() && m_highs.front().index == gone)
            m_highs.pop_front();
    }
}

bool StabilityWindow::isStable(int64_t ms)
{
    expire(ms);
    if (int(m_samples.size()) < m_rule.minimumFrames)
        return false;
    // Each monotonic deque's front is the window's extreme; with a lowest of 100, a highest of 115
    // and a band of 20, the spread of 15 counts as stable.
    return m_highs.front().kg - m_lows.front().kg <= m_rule.band;
}
