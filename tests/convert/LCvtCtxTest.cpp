#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "convert/LCvtCtx.h"
#include "convert/LCvtDataBlock.h"
#include "convert/LPic.h"
#include "system/modules/hmem/LHMemHandle.h"

namespace {

// A converter that takes what its filter lets through and records what reaches its outputs;
// the pictures are copied as they arrive (the context destroys its own copies afterwards).
class RecordingConverter : public LCvtCtx {
public:
  bool AcceptPicture(std::int32_t index) override { return index != refusedIndex; }
  bool AcceptData(std::int32_t index) override { return index != refusedIndex; }
  void OutPicture(std::int32_t index, LPic* picture) override
  {
    pictureIndices.push_back(index);
    received.push_back(picture);
    pictures.push_back(std::make_unique<LPic>(*picture, 0));
  }
  void OutData(std::int32_t index, std::intptr_t data) override
  {
    dataIndices.push_back(index);
    data_.push_back(data);
  }

  std::int32_t refusedIndex { -1 };
  std::vector<std::int32_t> pictureIndices;
  std::vector<LPic*> received;
  std::vector<std::unique_ptr<LPic>> pictures;
  std::vector<std::int32_t> dataIndices;
  std::vector<std::intptr_t> data_;
};

// A block that holds memory-manager bytes.
class BytesBlock : public LCvtDataBlock {
public:
  LHMemPtr LockContents(bool bytes) const override
  {
    lastBytesFlag = bytes;
    return LHMemPtr(handle);
  }
  LHMemHandle handle;
  mutable bool lastBytesFlag { false };
};

// Points with components at and just above the threshold level, and two saturated colours.
void MakePicture(LPic& pic)
{
  const LPicColor colours[] = { LPicColor(30, 20, 10), LPicColor(32, 32, 32), LPicColor(33, 0, 0), LPicColor(128, 0, 0),
                                LPicColor(0, 100, 200) };
  ASSERT_TRUE(pic.Init(5, 0));
  for (int i = 0; i < 5; ++i)
    pic.GetPoints()[i].Set(0.1 * i, 0.0, 0.0, colours[i], 0, 0, 0);
}

} // namespace

TEST(LCvtCtx, DefaultFiltersRefuseButLimitsStillCount)
{
  LCvtCtx ctx;
  EXPECT_FALSE(ctx.IsStopped());
  EXPECT_EQ(ctx.PictureLimit(), 0);
  ctx.PictureLimit() = 5;
  LPic pic;
  MakePicture(pic);
  ctx.InPicture(4, &pic);
  EXPECT_FALSE(ctx.IsStopped());
  ctx.InPicture(5, &pic);
  EXPECT_TRUE(ctx.IsStopped());
  ctx.Reset();
  EXPECT_FALSE(ctx.IsStopped());
  EXPECT_FALSE(ctx.GetError().IsError());
}

TEST(LCvtCtx, PictureLimitStopsEveryInput)
{
  RecordingConverter cvt;
  cvt.PictureLimit() = 5;
  cvt.refusedIndex = 5; // refused pictures count all the same
  LPic pic;
  MakePicture(pic);
  for (int index : { 0, 2, 4, 5, 6, 1 })
    cvt.InPicture(index, &pic);
  EXPECT_EQ(cvt.pictureIndices, (std::vector<std::int32_t> { 0, 2, 4 }));
  EXPECT_TRUE(cvt.IsStopped());
  cvt.InData(0, 42);
  EXPECT_TRUE(cvt.dataIndices.empty());

  // Reset takes inputs again; limit 0 means none.
  cvt.Reset();
  cvt.PictureLimit() = 0;
  cvt.InPicture(1000, &pic);
  EXPECT_FALSE(cvt.IsStopped());
  EXPECT_EQ(cvt.pictureIndices.back(), 1000);
}

TEST(LCvtCtx, DataInputsAndTheirLimit)
{
  RecordingConverter cvt;
  cvt.DataLimit() = 3;
  cvt.InData(1, 11);
  cvt.InData(3, 33);
  cvt.InData(2, 22);
  EXPECT_EQ(cvt.dataIndices, (std::vector<std::int32_t> { 1, 3 }));
  EXPECT_EQ(cvt.data_, (std::vector<std::intptr_t> { 11, 33 }));
  EXPECT_TRUE(cvt.IsStopped());

  // A data block whose contents cannot be locked passes nothing on but counts; one that holds
  // bytes passes its locked address, the byte flag handed to the block.
  cvt.Reset();
  LCvtDataBlock empty;
  cvt.InDataBlock(0, &empty, true, true);
  cvt.InDataBlock(1, nullptr, false, false);
  EXPECT_EQ(cvt.dataIndices.size(), 2u);
  BytesBlock block;
  LHMemPtr bytes;
  void* data = bytes.AllocBytes(16, 0);
  ASSERT_NE(data, nullptr);
  block.handle.AssignFromPtr(bytes);
  cvt.InDataBlock(2, &block, false, true);
  ASSERT_EQ(cvt.dataIndices.size(), 3u);
  EXPECT_EQ(cvt.dataIndices.back(), 2);
  EXPECT_EQ(cvt.data_.back(), reinterpret_cast<std::intptr_t>(data));
  EXPECT_TRUE(block.lastBytesFlag);
  EXPECT_FALSE(cvt.IsStopped());
  cvt.InDataBlock(3, &block, true, false);
  EXPECT_TRUE(cvt.IsStopped());
}

TEST(LCvtCtx, IndexThreeArrivesUncopied)
{
  RecordingConverter cvt;
  LPic pic;
  MakePicture(pic);
  cvt.InPicture(3, &pic);
  cvt.InPicture(2, &pic);
  ASSERT_EQ(cvt.received.size(), 2u);
  EXPECT_EQ(cvt.received[0], &pic);
  EXPECT_NE(cvt.received[1], &pic);
  // The caller's picture was neither recoloured nor given indices; the copy was.
  EXPECT_EQ(pic.GetPoints()[0].color, LPicColor(30, 20, 10, 0));
  EXPECT_EQ(cvt.pictures[0]->GetPoints()[0].color, LPicColor(30, 20, 10, 0));
  EXPECT_EQ(cvt.pictures[1]->GetPoints()[0].color, LPicColor(255, 255, 255, 0));
}

// With the default options: points whose components are all at most 32 turn white, every point
// gets its 64-colour index (refined over the levels), and the colours stay as they are.
TEST(LCvtCtx, DefaultColourOptions)
{
  RecordingConverter cvt;
  LPic pic;
  MakePicture(pic);
  pic.GetPoints()[3].color.SetIndex(99);
  cvt.InPicture(0, &pic);
  ASSERT_EQ(cvt.pictures.size(), 1u);
  const LPicPoint* points = cvt.pictures[0]->GetPoints();
  EXPECT_EQ(points[0].color, LPicColor(255, 255, 255, 0));
  EXPECT_EQ(points[1].color, LPicColor(255, 255, 255, 0));
  EXPECT_EQ(points[2].color, LPicColor(33, 0, 0, 52));
  EXPECT_EQ(points[3].color, LPicColor(128, 0, 0, 36));
  EXPECT_EQ(points[4].color.Red(), 0);
  EXPECT_EQ(points[4].color.Green(), 100);
  EXPECT_EQ(points[4].color.Blue(), 200);
  EXPECT_EQ(points[4].x, 0.4);
}

TEST(LCvtCtx, ColourOptionsChooseTheMapping)
{
  struct Case {
    const char* name;
    void (*set)(LCvtCtx&);
    LPicColor expected; // of the point (128, 0, 0)
  };
  const Case cases[] = {
    { "white", [](LCvtCtx& c) { c.ColorWhite() = 1; }, LPicColor(255, 255, 255, 0) },
    { "white and apply", [](LCvtCtx& c) { c.ColorWhite() = 1; c.ColorApply() = 1; }, LPicColor(255, 255, 255, 0) },
    { "apply", [](LCvtCtx& c) { c.ColorApply() = 1; }, LPicColor(127, 0, 0, 36) },
    { "lookup mode", [](LCvtCtx& c) { c.ColorLookupMode() = 1; }, LPicColor(128, 0, 0, 4) },
    { "256", [](LCvtCtx& c) { c.ColorUsePalette256() = 1; }, LPicColor(128, 0, 0, 140) },
    { "third", [](LCvtCtx& c) { c.ColorUseThirdPalette() = 1; }, LPicColor(128, 0, 0, 0) },
    { "hue", [](LCvtCtx& c) { c.ColorByHue() = 1; }, LPicColor(128, 0, 0, 16) },
    { "hue and apply", [](LCvtCtx& c) { c.ColorByHue() = 1; c.ColorApply() = 1; c.ColorThreshold() = 0; }, LPicColor(128, 0, 0, 16) },
    { "hue, lookup mode, apply", [](LCvtCtx& c) { c.ColorByHue() = 1; c.ColorLookupMode() = 1; c.ColorApply() = 1; }, LPicColor(127, 0, 0, 4) },
    { "hue, third, apply", [](LCvtCtx& c) { c.ColorByHue() = 1; c.ColorUseThirdPalette() = 1; c.ColorApply() = 1; }, LPicColor(127, 0, 0, 0) },
    { "hue, 256", [](LCvtCtx& c) { c.ColorByHue() = 1; c.ColorUsePalette256() = 1; }, LPicColor(128, 0, 0, 140) },
  };
  for (const Case& c : cases) {
    RecordingConverter cvt;
    c.set(cvt);
    LPic pic;
    MakePicture(pic);
    cvt.InPicture(1, &pic);
    ASSERT_EQ(cvt.pictures.size(), 1u) << c.name;
    EXPECT_EQ(cvt.pictures[0]->GetPoints()[3].color, c.expected) << c.name;
    if (cvt.ColorWhite()) {
      for (int i = 0; i < 5; ++i)
        EXPECT_EQ(cvt.pictures[0]->GetPoints()[i].color, LPicColor(255, 255, 255, 0)) << c.name << " point " << i;
    }
  }
}

TEST(LCvtCtx, NullPicturesAndTheHook)
{
  RecordingConverter cvt;
  cvt.PictureLimit() = 2;
  cvt.InPicture(0, nullptr);
  cvt.InPicture(3, nullptr);
  EXPECT_TRUE(cvt.pictureIndices.empty());
  EXPECT_TRUE(cvt.IsStopped());
  std::array<std::uint32_t, LCvtCtx::kHookWords> words {};
  cvt.Hook(words);
}
