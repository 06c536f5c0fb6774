/*
 * Relays frequency table progress to the registered host, if there is one: a start call stores the
 * total from which later step calls work out their percentage, and every call returns the abort
 * flag.
 */
#include "render/FreqTableProgress.h"

#include <atomic>
#include <cmath>

#include "render/RenderHost.h"
#include "services/WaitFlags.h"

namespace nesk {
namespace {

std::atomic<RenderHost*> g_host{nullptr};
std::atomic<int32_t> g_total{0};

}  // namespace

void SetFreqTableProgressHost(RenderHost* host) { g_host = host; }
RenderHost* FreqTableProgressHost() { return g_host; }
int32_t FreqTableProgressTotal() { return g_total; }

std::string FreqTableLabel(int32_t value, int32_t total) {
  if (total == 0) return {};
  // Halves round up: 1 of 8 is 12.5, shown as 13%.
  const double percent = std::floor(static_cast<double>(value) / total * 100.0 + 0.5);
  return "周波数表(" + std::to_string(static_cast<int64_t>(percent)) + "%)";
}

int32_t FreqTableProgress(int32_t kind, int32_t value) {
  // One read, so the null check and the calls below use the same pointer even if the host is
  // replaced meanwhile.
  RenderHost* host = g_host;
  if (host) {
    try {
      if (kind == kProgressStart) {
        if (!host->ProgressShown()) {
          host->SetProgressShown(true);
          host->SetProgressValue(0);
          host->ShowProgressPanel();
          host->EnableMainWindow(false);
        }
        host->SetProgressMax(value);
        g_total = value;
        host->SetProgressLabel("周波数表(0%)");
      } else if (kind == kProgressStep) {
        host->SetProgressValue(value);
        const std::string label = FreqTableLabel(value, g_total);
        if (!label.empty()) host->SetProgressLabel(label);
      }
    } catch (...) {
      // The library must go on whatever the panel does.
    }
    try {
      host->LetEventsThrough();
    } catch (...) {
    }
  }
  // Read after the events have run, so an abort they raise is returned by this same call.
  return AbortRequested.load();
}

}  // namespace nesk
