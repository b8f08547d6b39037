#include "system/defines/amem/AMem.h"
#include <gtest/gtest.h>
TEST(AMem, Placeholder) { AMem<int> a; EXPECT_FALSE(a); }
