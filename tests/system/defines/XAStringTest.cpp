#include "system/defines/HArray.h"
#include "system/defines/GNodeList.h"
#include "system/defines/LList.h"
#include "system/defines/StrFunctions.h"
#include <gtest/gtest.h>
