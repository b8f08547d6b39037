#pragma once
// LBeamscapeImageQueue: the DSP images of one frame, waiting to be drawn. The frame hands its
// images over one by one (each is copied: the show frame reads every slot into the same image);
// Build then runs the scanner simulation and the vertex lists of the images side by side on a
// task pool, a few images at a time, and hands each image's passes back in the order the images
// came, so that the frame is drawn exactly as if they had been drawn one after the other.
//
// Each image in flight has a slot of its own: a builder with the window's view, the buffers of
// the simulation and the vertex lists. Slots, copies and lists are kept from frame to frame.
//
// Thread: Add and Build on the user-interface thread; the jobs of Build touch only their slot
// and read the copied image, its table and the parameters.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "beamscape/scene/LBeamscapeSceneBuilder.h"
#include "system/modules/LSysTaskPool.h"

class LBeamscapeImageQueue {
public:
  // Receives one image's passes; trackTime as the image was queued with.
  using Deliver = void (*)(void* context, const LBeamscapeSceneBuilder::ImagePasses& passes, bool trackTime);

  LBeamscapeImageQueue() = default;
  ~LBeamscapeImageQueue() = default;
  LBeamscapeImageQueue(const LBeamscapeImageQueue&) = delete;
  LBeamscapeImageQueue& operator=(const LBeamscapeImageQueue&) = delete;

  // Queues a copy of the image; the table is not copied and must live until Build. False (and
  // nothing queued) when memory for the copy runs out.
  bool Add(const LDspImage& image, const LChannelParamsTable& table, bool trackTime);
  int Count() const { return m_count; }

  // Builds every queued image with builders that take the view of `view`, on pool, and calls
  // deliver for each in queue order on the calling thread; the queue is empty afterwards.
  void Build(const LBeamscapeSceneBuilder& view, LSysTaskPool& pool, Deliver deliver, void* context);

  // Gives back the copies, the slots and their lists, which keep the room of the largest images
  // they held: a show that has closed does not keep its memory. Not while Build runs.
  void Release();

  // The simulation buffer of slot 0 (null before the first image): it stays the same from
  // frame to frame.
  const LScanPoint* FirstPointBuffer() const;

private:
  struct Entry {
    LDspImage image;
    const LChannelParamsTable* table { nullptr };
    bool trackTime { false };
  };
  struct Slot {
    LBeamscapeSceneBuilder builder;
    LBeamscapeSceneBuilder::ImagePasses passes;
    const Entry* entry { nullptr };
    // While the slot's image is built; a batch runs once, so each image gets a new one.
    std::optional<LSysTaskPool::Batch> batch;
  };

  static void BuildJob(void* context, std::int32_t index);

  std::vector<std::unique_ptr<Entry>> m_entries;
  int m_count { 0 };
  std::vector<std::unique_ptr<Slot>> m_slots;
};
