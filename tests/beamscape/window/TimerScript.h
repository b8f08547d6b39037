#pragma once
// Steps of a flow test, run one at a time from a window's timer while the flow's own loops pump
// messages: each step waits for its condition, then acts. A run that overruns its bound calls
// the time-out action, which ends the flow's loops (closing the flow's window, say).

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class TimerScript {
public:
  struct Step {
    Step(std::function<bool()> ready, std::function<void()> act) : ready(std::move(ready)), act(std::move(act)) {}
    Step(std::string what, std::function<bool()> ready, std::function<void()> act)
      : what(std::move(what)), ready(std::move(ready)), act(std::move(act))
    {
    }
    std::string what;
    std::function<bool()> ready;
    std::function<void()> act;
  };

  TimerScript(std::chrono::steady_clock::duration bound, std::function<void()> onTimeout)
    : m_bound(bound), m_onTimeout(std::move(onTimeout))
  {
  }

  void Set(std::vector<Step> steps)
  {
    m_steps = std::move(steps);
    m_next = 0;
    m_timedOut = false;
    m_start = std::chrono::steady_clock::now();
  }
  void Tick()
  {
    if (m_inStep)
      return;
    m_inStep = true;
    if (m_next < m_steps.size() && (!m_steps[m_next].ready || m_steps[m_next].ready())) {
      const Step& step = m_steps[m_next++];
      if (step.act)
        step.act();
    }
    if (!m_timedOut && std::chrono::steady_clock::now() - m_start > m_bound) {
      m_timedOut = true;
      m_stuckAt = m_next < m_steps.size() ? m_steps[m_next].what : "after the last step";
      if (m_onTimeout)
        m_onTimeout();
    }
    m_inStep = false;
  }
  // Every step ran in time; otherwise where it stuck.
  std::string Outcome() const
  {
    if (m_timedOut)
      return "timed out waiting for: " + m_stuckAt;
    if (m_next < m_steps.size())
      return "not reached: " + m_steps[m_next].what;
    return "done";
  }
  bool TimedOut() const { return m_timedOut; }
  bool Finished() const { return !m_timedOut && m_next == m_steps.size(); }
  std::size_t Reached() const { return m_next; }

private:
  std::chrono::steady_clock::duration m_bound;
  std::function<void()> m_onTimeout;
  std::vector<Step> m_steps;
  std::size_t m_next { 0 };
  bool m_timedOut { false };
  bool m_inStep { false };
  std::string m_stuckAt;
  std::chrono::steady_clock::time_point m_start;
};
