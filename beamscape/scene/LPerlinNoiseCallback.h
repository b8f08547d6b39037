#pragma once
// The cancel question a fog-noise computation asks once per slice of every step.

class LPerlinNoiseCallback {
public:
  virtual ~LPerlinNoiseCallback() = default;
  // True stops the computation. Asked on the thread that runs Generate, never on a worker.
  virtual bool IsCancelled() = 0;
};
