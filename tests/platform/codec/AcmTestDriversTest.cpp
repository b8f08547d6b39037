/*
 * Installs a fake sound codec driver for the length of a scope and checks it through the ordinary
 * acm calls. One scope adds it to the built-in drivers, the next hides them, and after both the
 * first count must be back. The same driver object serves both scopes, which lets the test compare
 * its identifiers.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/codec/AcmTestDrivers.h"
#include "platform/codec/MsAcm.h"
#include "tests/platform/codec/FakeAcmDriver.h"

namespace {

std::vector<HACMDRIVERID> DriverIds()
{
  std::vector<HACMDRIVERID> ids;
  // The lambda captures nothing, so the vector travels as the instance value; returning TRUE
  // continues the enumeration.
  acmDriverEnum(
    [](HACMDRIVERID id, DWORD_PTR instance, DWORD) -> BOOL {
      reinterpret_cast<std::vector<HACMDRIVERID>*>(instance)->push_back(id);
      return TRUE;
    },
    DWORD_PTR(&ids), 0);
  return ids;
}

// Gives "" when the manager refuses the identifier, which the last check relies on.
std::string ShortName(HACMDRIVERID id)
{
  ACMDRIVERDETAILSA details;
  details.cbStruct = sizeof(details);
  return acmDriverDetailsA(id, &details, 0) == MMSYSERR_NOERROR ? details.szShortName : "";
}

} // namespace

TEST(AcmTestDrivers, InstalledDriversFollowOrHideTheBuiltInOnesAndGoAway)
{
  const std::size_t builtIn = DriverIds().size();
  auto fake = std::make_shared<FakeAcmDriver>(
    "Fake", "Fake Test Codec", ACMDRIVERDETAILS_SUPPORTF_CODEC,
    std::vector<FakeAcmDriver::Tag> { { 0x11, "Fake ADPCM", { FakeAcmDriver::Other(0x11, 22050, 1, 4, 11100) } } });
  HACMDRIVERID fakeId = nullptr;
  {
    AcmTestDriverScope scope({ { fake }, false });
    const auto ids = DriverIds();
    ASSERT_EQ(ids.size(), builtIn + 1);
    // Installed drivers are enumerated after the built-in ones, so the fake is last.
    fakeId = ids.back();
    EXPECT_EQ(ShortName(fakeId), "Fake");
    // The installed driver is a driver like the others: opened, measured, enumerated.
    HACMDRIVER driver = nullptr;
    ASSERT_EQ(acmDriverOpen(&driver, fakeId, 0), MMSYSERR_NOERROR);
    DWORD size = 0;
    EXPECT_EQ(acmMetrics(reinterpret_cast<HACMOBJ>(driver), ACM_METRIC_MAX_SIZE_FORMAT, &size), MMSYSERR_NOERROR);
    EXPECT_EQ(size, 20u);
    EXPECT_EQ(acmDriverClose(driver, 0), MMSYSERR_NOERROR);
  }
  {
    AcmTestDriverScope scope({ { fake }, true });
    const auto ids = DriverIds();
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(ids[0], fakeId); // one identifier per driver object
  }
  // The fake object itself is still alive here; leaving the scope is what removed it.
  EXPECT_EQ(DriverIds().size(), builtIn);
  // The identifier of a removed driver is refused, not followed.
  HACMDRIVER driver = nullptr;
  EXPECT_EQ(acmDriverOpen(&driver, fakeId, 0), MMSYSERR_INVALHANDLE);
  EXPECT_EQ(ShortName(fakeId), "");
}
