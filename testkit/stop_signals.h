// For the peers that run as programs of their own until SIGTERM or SIGINT. Header only.
#pragma once

#include <pthread.h>

#include <csignal>

namespace testkit {

// Blocks the two signals, to be waited for with sigwait() or sigtimedwait(). Must come before any thread starts, so
// that none of them takes the signals.
inline sigset_t blockStopSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  return signals;
}

}  // namespace testkit
