#pragma once
// Sample data that targets and the seed writer share: DSP images with every kind of command the
// image codec knows, and codec tables trained on them.

#include "showfile/LDspImage.h"
#include "showfile/LDspImageCodec.h"

// A varied image: timed header, header, channel, moves with and without colour, colour and
// hold words, a blanking-mode word and a bitmap word, values spread by seed.
void FuzzSampleImage(int seed, LDspImage& image);

// Trains the codec at the given quality on sample images 0 to count - 1 and builds its tables;
// false when that fails.
bool FuzzTrainCodec(LDspImageCodec& codec, int quality, int count);
